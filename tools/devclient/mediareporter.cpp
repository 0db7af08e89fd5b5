/*
 * Turns the signals of the media engine, its calls and its transfers, and the file rows of a chat,
 * into JSON lines. An engine signal brings just an id: the follow methods look up the object,
 * connect to its signals and give a first line, and later signals build the whole line anew from
 * the object's present state. State lines pass through write(), which drops repeats by key. Chat
 * offers and live transfers share the key "file/" plus id, so both tell one continuous story of a
 * file.
 */
#include "mediareporter.h"

#include "jsonlines.h"
#include "modelreporter.h"

#include "filetransfer/filetransfer.h"
#include "filetransfer/filetransfercloud.h"
#include "filetransfer/filetransferp2p.h"
#include "models/chatmessagesmodel.h"
#include "talk/callinstance.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/recordtype.h"

#include "nuvv/types.h"

#include <QFileInfo>

namespace {

using JsonLines::enumName;

// A value without a name is given as digits, so a reader still sees it: 0 comes out as "0".
QString statusName(int status)
{
    // 0 before the transfer starts, which the enumeration leaves out.
    const QString name = enumName<FileTransfer::Status>(status);
    return name.isEmpty() ? QString::number(status) : name;
}

// Offers and transfers both build their line here, so they have the same members and write() can
// compare one with the other.
QJsonObject fileLine(const QString& id, const QString& with, const QString& name, qint64 size, bool incoming,
                     bool cloud, FileTransfer::TransferState state, int status, qint64 progress)
{
    return {{QStringLiteral("event"), QStringLiteral("file")},
            {QStringLiteral("id"), id},
            {QStringLiteral("with"), with},
            {QStringLiteral("name"), name},
            {QStringLiteral("size"), size},
            {QStringLiteral("incoming"), incoming},
            {QStringLiteral("cloud"), cloud},
            {QStringLiteral("state"), enumName<FileTransfer::TransferState>(int(state))},
            {QStringLiteral("status"), statusName(status)},
            {QStringLiteral("progress"), progress}};
}

// The file as it lies on disk.
void addFileOnDisk(QJsonObject& line, const QString& path)
{
    line.insert(QStringLiteral("path"), path);
    // Callers add this for a completed transfer or a received offer, since the digest describes
    // the bytes of a whole file.
    line.insert(QStringLiteral("md5"), QString::fromLatin1(FileTransfer::fileHashsum(path)));
}

} // namespace

MediaReporter::MediaReporter(talk::MediaEngine* media, ChatMessagesModel* chat, QObject* parent)
    : QObject(parent)
    , m_media(media)
    , m_chat(chat)
    , m_offers(new ModelReporter(chat, QStringLiteral("file"), [this](const QModelIndex& row) { return offerLine(row); },
                                 this))
{
    // The offers go through write() too, so an offer equal to the last line of its file is not
    // given again.
    connect(m_offers, &ModelReporter::lineWritten, this, [this](const QJsonObject& line) {
        write(QStringLiteral("file/") + line.value(QStringLiteral("id")).toString(), line);
    });
    // Without an engine the chat offers are still reported.
    if (!media)
        return;
    connect(media, &talk::MediaEngine::callInitiated, this, &MediaReporter::followCall);
    connect(media, &talk::MediaEngine::fileTransferStarted, this, &MediaReporter::followTransfer);
}

MediaReporter::~MediaReporter() = default;

// The reason is the index into the list: 4 gives "notReachable". A number outside the list comes
// back as digits, so 14 gives "14" and -1 gives "-1".
QString MediaReporter::hangupReasonName(int reason)
{
    // In the order of nuvv::HANGUP_REASON.
    static const QStringList names{
        QStringLiteral("normal"),        QStringLiteral("rejected"),          QStringLiteral("busy"),
        QStringLiteral("failed"),        QStringLiteral("notReachable"),      QStringLiteral("noAnswer"),
        QStringLiteral("canceled"),      QStringLiteral("connectionLost"),    QStringLiteral("mediaFailed"),
        QStringLiteral("unknown"),       QStringLiteral("answeredElsewhere"), QStringLiteral("forwarded"),
        QStringLiteral("insufficientFunds"), QStringLiteral("incompatibleVersion"),
    };
    // Ties the list to the enumeration's last value: 0 to 13 need fourteen names. A new reason
    // needs its name at the matching place and a new number here.
    static_assert(nuvv::HANGUP_INCOMPATIBLE_VERSION == 13, "a name for each reason");
    return reason >= 0 && reason < names.size() ? names.at(reason) : QString::number(reason);
}

// The type is checked before the event is read as a cloud file event. Files the user sent are left
// out by the incoming check.
std::optional<EventStorage::CloudFileEvent> MediaReporter::cloudOffer(const ChatMessagesModel* chat,
                                                                      const QModelIndex& row)
{
    if (row.data(ChatMessagesModel::TypeRole).toInt() != talk::CloudFileEventRecord)
        return std::nullopt;
    const EventStorage::CloudFileEvent event(chat->eventAt(row));
    if (!event.isIncoming())
        return std::nullopt;
    return event;
}

void MediaReporter::followCall(const QString& jid)
{
    const QPointer<talk::CallInstance> call = m_media ? m_media->callInstance(jid) : nullptr;
    if (!call)
        return;
    // The pointer is captured as a QPointer, which turns null if the call is deleted. Following a
    // call twice does no harm, as write() drops the second, equal line.
    connect(call, &talk::CallInstance::stateChanged, this, [this, call] {
        if (call)
            reportCall(call);
    });
    // The signal tells of later changes, so the present state is given here.
    reportCall(call);
}

void MediaReporter::reportCall(const talk::CallInstance* call)
{
    QJsonObject line{{QStringLiteral("event"), QStringLiteral("call")},
                     {QStringLiteral("with"), talk::userJid(call->jid())},
                     {QStringLiteral("id"), call->id()},
                     {QStringLiteral("incoming"), call->isIncoming()},
                     {QStringLiteral("state"), enumName<talk::CallInstance::State>(call->state())}};
    // The reason is added at the end, so a reader can take its presence as the mark of an ended
    // call.
    if (call->isEnded())
        line.insert(QStringLiteral("reason"), hangupReasonName(call->lastHangupReason()));
    // Keyed by call id, so two calls running at once do not push each other's last line out of the
    // comparison.
    write(QStringLiteral("call/") + call->id(), line);
}

void MediaReporter::followTransfer(const QString& id)
{
    const QPointer<FileTransfer> transfer = m_media ? m_media->fileTransfer(id) : nullptr;
    if (!transfer)
        return;
    // A transfer that starts again under the same id must not show the bytes of the earlier
    // attempt: with no entry, the first line says 0.
    m_progress.remove(id);
    m_progressStep.remove(id);
    // An ending transfer reports its end once, with the file, when it finishes.
    connect(transfer, &FileTransfer::transferStateChanged, this, [this, transfer] {
        if (transfer && transfer->isActive())
            reportTransfer(transfer, false);
    });
    connect(transfer, &FileTransfer::updateProgressChanged, this, [this, transfer](qlonglong progress, qlonglong total) {
        if (transfer)
            onProgress(transfer, progress, total);
    });
    connect(transfer, &FileTransfer::finished, this, [this, transfer] {
        if (transfer)
            reportTransfer(transfer, true);
    });
    connect(transfer, &FileTransfer::errorOccurred, this, [this, transfer](const QString& title, const QString& text) {
        if (!transfer)
            return;
        // Sent past write() on purpose: kept under the file's key, a message would replace the
        // last state line, and the same error happening twice would be given once.
        emit lineWritten({{QStringLiteral("event"), QStringLiteral("file")},
                          {QStringLiteral("id"), transfer->id()},
                          {QStringLiteral("message"), title + QStringLiteral(": ") + text}});
    });
    reportTransfer(transfer, false);
}

void MediaReporter::onProgress(FileTransfer* transfer, qint64 progress, qint64 total)
{
    const QString id = transfer->id();
    // Multiplying before dividing keeps the fraction: 350 of 1000 gives 3, where 350 / 1000 would
    // give 0. The bound holds the step within 0 to 10, and an unknown total counts as step 0.
    const int step = total > 0 ? int(qBound<qint64>(0, progress * 10 / total, 10)) : 0;
    // The contains() test lets the first update through even in step 0, because value() would also
    // give 0 for an id not yet known.
    if (m_progressStep.contains(id) && m_progressStep.value(id) == step)
        return;
    m_progressStep.insert(id, step);
    // Stored with a new step and not on every update. After a line with 350 bytes, a state change
    // at 390 still says 350.
    m_progress.insert(id, progress);
    reportTransfer(transfer, false);
}

void MediaReporter::reportTransfer(FileTransfer* transfer, bool finished)
{
    const QString id = transfer->id();
    const int status = transfer->status();
    const bool incoming = transfer->isIncoming();
    // The two kinds of transfer translate a status into a state by their own rules, so the kind
    // has to be known first.
    auto* cloud = qobject_cast<FileTransferCloud*>(transfer);
    const FileTransfer::TransferState state = cloud ? FileTransferCloud::transferState(status, incoming)
                                                    : FileTransferP2P::transferState(status, incoming);
    // A transfer also finishes when it fails or is cancelled; then the line has no path or digest.
    const bool completed = finished && status == FileTransfer::Completed;
    // A completed file counts as wholly moved, whatever the last progress step said.
    QJsonObject line = fileLine(id, transfer->conversationJid(), transfer->fileName(), transfer->size(), incoming,
                                cloud != nullptr, state, status, completed ? transfer->size() : m_progress.value(id));
    if (completed) {
        // A cloud download learns its place on disk from the downloader, kept in the event.
        const QString path = cloud ? EventStorage::CloudFileEvent(*transfer->event()).localFile() : transfer->filePath();
        addFileOnDisk(line, path);
    }
    // Dropped after the line is built, because the line of an unsuccessful end still shows the
    // bytes moved.
    if (finished) {
        m_progress.remove(id);
        m_progressStep.remove(id);
    }
    write(QStringLiteral("file/") + id, line);
}

// An empty object tells ModelReporter to write nothing for the row.
QJsonObject MediaReporter::offerLine(const QModelIndex& row) const
{
    const std::optional<EventStorage::CloudFileEvent> offer = cloudOffer(m_chat, row);
    // A transfer of the file reports for itself.
    if (!offer || (m_media && m_media->fileTransfer(offer->id())))
        return {};
    const EventStorage::CloudFileEvent& event = *offer;
    // As the chat item shows it: a received file is there once its local copy is.
    const bool onDisk = !event.localFile().isEmpty() && QFileInfo::exists(event.localFile());
    // A Completed event without its local copy still waits to be downloaded. Other statuses are
    // translated as for a live cloud transfer, with incoming true because cloudOffer() passes
    // received files alone.
    const FileTransfer::TransferState state = event.status() == FileTransfer::Completed
        ? (onDisk ? FileTransfer::TransferState::Received : FileTransfer::TransferState::WaitingIncoming)
        : FileTransferCloud::transferState(event.status(), true);
    const bool received = state == FileTransfer::TransferState::Received;
    QJsonObject line = fileLine(event.id(), talk::userJid(event.conversationId()), event.name(), event.size(), true, true,
                                state, event.status(), received ? event.size() : 0);
    if (received)
        addFileOnDisk(line, event.localFile());
    // ModelReporter puts the event name in itself, after its own comparison.
    line.remove(QStringLiteral("event"));
    return line;
}

// An unknown key yields an empty object, which no line equals, so the first line of a key is
// always written.
void MediaReporter::write(const QString& key, const QJsonObject& line)
{
    if (m_written.value(key) == line)
        return;
    m_written.insert(key, line);
    emit lineWritten(line);
}
