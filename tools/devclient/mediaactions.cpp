/*
 * Carries out call and file actions for a chat's JID or a file's id, each returning an empty
 * string once the request is handed on, or a text saying what stopped it. Nothing is remembered
 * between actions: the engine, the call and the transfer are looked up anew each time. File
 * actions find their target through transfer(), which can turn a cloud offer in the open chat into
 * a live transfer, and accepting or declining then needs waitingProblem() to find nothing wrong.
 */
#include "mediaactions.h"

#include "jsonlines.h"
#include "mediareporter.h"

#include "factory.h"
#include "filetransfer/filetransfer.h"
#include "models/chatmessagesmodel.h"
#include "sessionmanager.h"
#include "talk/callinstance.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"

#include <QFileInfo>

namespace {

QString callStateName(const talk::CallInstance* call)
{
    return JsonLines::enumName<talk::CallInstance::State>(call->state());
}

} // namespace

MediaActions::MediaActions(Factory* factory, ChatMessagesModel* chat, QObject* parent)
    : QObject(parent)
    , m_factory(factory)
    , m_chat(chat)
{
}

QString MediaActions::call(const QString& jid, bool video)
{
    talk::MediaEngine* media = m_factory->mediaEngine();
    // The lookup and the new call use the same user JID, so a call already on with that user is
    // found whichever form the caller passed.
    const QString user = talk::userJid(jid);
    if (!media)
        return tr("there is no media engine");
    if (media->callInstance(user))
        return tr("a call with %1 is on already").arg(user);
    if (!media->placeCall(user, video))
        return tr("the client did not place the call to %1").arg(user);
    return QString();
}

QString MediaActions::answer(const QString& jid, bool video)
{
    talk::MediaEngine* media = m_factory->mediaEngine();
    // A missing engine and a missing call end in the same answer below.
    talk::CallInstance* call = media ? media->callInstance(talk::userJid(jid)) : nullptr;
    if (!call)
        return tr("no call with %1").arg(jid);
    // Only an incoming call that is still starting, ringing or connecting can be accepted; an
    // outgoing or established one is turned down with its state's name.
    if (!call->isIncoming() || !(call->isInitiating() || call->isRingingOrConnecting()))
        return tr("the call with %1 is not ringing here (%2)").arg(jid, callStateName(call));
    if (!call->accept(video))
        return tr("the engine did not answer the call with %1").arg(jid);
    return QString();
}

QString MediaActions::hangup(const QString& jid)
{
    talk::MediaEngine* media = m_factory->mediaEngine();
    talk::CallInstance* call = media ? media->callInstance(talk::userJid(jid)) : nullptr;
    if (!call)
        return tr("no call with %1").arg(jid);
    // endCall() serves both for rejecting a ringing call and for ending a running one, and its
    // result tells whether the call's state allowed it.
    if (!call->endCall())
        return tr("the call with %1 cannot be ended now (%2)").arg(jid, callStateName(call));
    return QString();
}

QString MediaActions::sendFile(const QString& to, const QString& path, bool cloud)
{
    talk::MediaEngine* media = m_factory->mediaEngine();
    const QFileInfo file(path);
    if (!media)
        return tr("there is no media engine");
    if (!file.isFile() || !file.isReadable())
        return tr("cannot read %1").arg(path);
    // The limit depends on the route, so a file too large for one may pass for the other. A file
    // of exactly the limit is still sent.
    const qint64 largest = cloud ? talk::MediaEngine::maxFileSize() : talk::MediaEngine::maxP2PFileSize();
    if (file.size() > largest)
        return tr("%1 is larger than %2").arg(path, talk::MediaEngine::fileSizeText(largest));
    const QString user = talk::userJid(to);
    const bool sent = cloud ? media->sendCloudFile(m_factory->sessionManager(), user, file.absoluteFilePath(), 0, false)
                            : media->sendP2PFile(user, file.absoluteFilePath());
    return sent ? QString() : tr("the engine refused to send %1").arg(path);
}

QString MediaActions::acceptFile(const QString& id, const QString& path)
{
    // The target need not exist, but its folder must: for "/tmp/a.txt" that is "/tmp". This comes
    // before transfer(), so that a bad path does not leave a cloud transfer created for nothing.
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (path.isEmpty() || target.isDir() || !folder.isDir() || !folder.isWritable())
        return tr("cannot write %1").arg(path);
    FileTransfer* file = transfer(id, true);
    const QString problem = waitingProblem(id, file);
    if (!problem.isEmpty())
        return problem;
    file->saveFile(target.absoluteFilePath());
    return QString();
}

QString MediaActions::declineFile(const QString& id)
{
    // Asks for live transfers only, because declining must not create one for a cloud offer; such
    // an offer gets its own answer instead.
    FileTransfer* file = transfer(id, false);
    if (!file && offer(id))
        return tr("file %1 waits in the cloud: there is nothing to decline").arg(id);
    const QString problem = waitingProblem(id, file);
    if (!problem.isEmpty())
        return problem;
    file->decline();
    return QString();
}

QString MediaActions::cancelFile(const QString& id)
{
    FileTransfer* file = transfer(id, false);
    if (!file || !file->isActive())
        return tr("no running file %1").arg(id);
    // The engine needs no check here: without one, transfer() would have returned null above.
    m_factory->mediaEngine()->cancelTransfer(id);
    return QString();
}

// A live transfer wins over an offer, so accepting a cloud file twice does not add it twice. Null
// when the id is empty, there is no engine, or nothing matches.
FileTransfer* MediaActions::transfer(const QString& id, bool makeCloud) const
{
    talk::MediaEngine* media = m_factory->mediaEngine();
    if (!media || id.isEmpty())
        return nullptr;
    if (FileTransfer* live = media->fileTransfer(id))
        return live;
    const std::optional<EventStorage::CloudFileEvent> offered = makeCloud ? offer(id) : std::nullopt;
    if (!offered)
        return nullptr;
    media->addCloudFileTransfer(m_factory->sessionManager(), offered->conversationId(), *offered);
    // Looked up again by id, as adding hands nothing back here; the result may be null, which
    // waitingProblem() catches.
    return media->fileTransfer(id);
}

std::optional<EventStorage::CloudFileEvent> MediaActions::offer(const QString& id) const
{
    // Walks the rows the chat model holds; a missing model or an empty id ends the loop before its
    // first step.
    for (int row = 0; m_chat && !id.isEmpty() && row < m_chat->rowCount(); ++row) {
        const std::optional<EventStorage::CloudFileEvent> offered = MediaReporter::cloudOffer(m_chat, m_chat->index(row));
        if (offered && offered->id() == id)
            return offered;
    }
    return std::nullopt;
}

QString MediaActions::waitingProblem(const QString& id, const FileTransfer* file) const
{
    // Must come first, since the checks after it use the pointer. Callers may use the file only
    // when the result is empty.
    if (!file)
        return tr("no file %1").arg(id);
    if (!file->isIncoming())
        return tr("file %1 is not a received one").arg(id);
    if (file->status() != FileTransfer::Waiting)
        return tr("file %1 is not waiting for an answer").arg(id);
    return QString();
}
