/*
 * Connects one file row to the media engine. follow() remembers the event id and passes on the
 * engine's reports for it, attach() takes hold of one live transfer and forwards its state and
 * progress, and the row redraws from those signals. cloudFill() only decides and changes nothing;
 * the caller attaches, downloads or shows the state it returns. The transfer and the file watcher
 * are held by guarded pointers that turn null when the object is deleted.
 */
#include "chat_v2/graphicsitems/filetransferlink.h"

#include "factory.h"
#include "filetransfer/filetransfercloud.h"
#include "storage/cloudfileevent.h"
#include "storage/privatesessionevent.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "widgets/messagebox.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>

FileTransferLink::FileTransferLink(QObject* parent)
    : QObject(parent)
{
}

bool FileTransferLink::attach(FileTransfer* transfer)
{
    // The guard clears itself when a transfer is deleted, so a later one can be attached.
    if (!transfer || m_transfer)
        return false;
    m_transfer = transfer;
    connect(transfer, &FileTransfer::errorOccurred, this, [](const QString& title, const QString& text) {
        MessageBox::warning(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
    });
    connect(transfer, &FileTransfer::transferStateChanged, this, &FileTransferLink::stateChanged);
    connect(transfer, &FileTransfer::updateProgressChanged, this, &FileTransferLink::progressChanged);
    return true;
}

FileTransfer* FileTransferLink::follow(const QString& id)
{
    m_id = id;
    Factory* factory = Factory::instance();
    talk::MediaEngine* media = factory ? factory->mediaEngine() : nullptr;
    if (!media)
        return nullptr;
    // m_id has changed already, and the handlers compare against it: after a refill from event A
    // to event B, reports for A are dropped without a new connection.
    if (m_following)
        return media->fileTransfer(id);
    m_following = true;
    connect(media, &talk::MediaEngine::fileTransferStarted, this, [this, media](const QString& id) {
        if (id == m_id)
            emit started(media->fileTransfer(id));
    });
    connect(media, &talk::MediaEngine::fileTransferFinished, this, [this](const QString& id) {
        if (id == m_id && m_transfer)
            emit finished(m_transfer.data());
    });
    return media->fileTransfer(id);
}

FileTransferLink::CloudFill FileTransferLink::cloudFill(const EventStorage::CloudFileEvent& event, FileTransfer* live,
                                                      bool autoDownload)
{
    using State = FileTransfer::TransferState;
    CloudFill fill;
    if (!event.isIncoming()) {
        // The voice row checks attach before state, so with a live transfer the state chosen below
        // goes unused there.
        fill.attach = live;
        if (event.status() == FileTransfer::Completed)
            fill.state = State::Sent;
        else if (!live && event.status() <= FileTransfer::Transferring)
            // Stored under way by a run that ended before the upload did: nothing moves it now.
            fill.state = State::Failed;
        else
            fill.state = FileTransferCloud::transferState(event.status(), false);
    } else if (event.status() != FileTransfer::Completed) {
        fill.state = FileTransferCloud::transferState(event.status(), true);
    } else if (QFile::exists(event.localFile())) {
        // Tested before the automatic download, so a file already on disk is not fetched again.
        fill.state = State::Received;
    } else if (autoDownload) {
        fill.download = true;
    } else {
        // A transfer of the event runs elsewhere: shown, not taken over.
        fill.state = live ? FileTransferCloud::transferState(live->status(), live->isIncoming()) : State::WaitingIncoming;
    }
    return fill;
}

FileTransfer* FileTransferLink::registerCloudDownload(const QString& conversationId,
                                                    const EventStorage::CloudFileEvent& event)
{
    Factory* factory = Factory::instance();
    talk::MediaEngine* media = factory ? factory->mediaEngine() : nullptr;
    // One transfer per row: a second press while the first download lives registers nothing.
    if (m_transfer || !media)
        return nullptr;
    media->addCloudFileTransfer(factory->sessionManager(), conversationId, event);
    return media->fileTransfer(event.id());
}

void FileTransferLink::cancel()
{
    if (m_transfer)
        m_transfer->cancel();
}

void FileTransferLink::decline()
{
    if (m_transfer)
        m_transfer->decline();
}

void FileTransferLink::cancelOrDecline()
{
    if (m_transfer)
        m_transfer->cancelOrDecline();
}

void FileTransferLink::watchFile(const QString& path, const std::function<void()>& gone)
{
    stopWatching();
    auto* watcher = new QFileSystemWatcher(this);
    // addPath fails when the file is not there; then no watch is kept and gone does not run.
    if (!watcher->addPath(path)) {
        watcher->deleteLater();
        return;
    }
    m_watcher = watcher;
    connect(watcher, &QFileSystemWatcher::fileChanged, this, [this, gone](const QString& changed) {
        // The signal also reports changed contents; only a missing file counts.
        if (QFile::exists(changed))
            return;
        // The watch ends before gone() runs, because gone() may call watchFile again; in the other
        // order the new watch would be removed.
        stopWatching();
        gone();
    });
}

void FileTransferLink::stopWatching()
{
    if (m_watcher) {
        m_watcher->disconnect(this);
        // Deleted later, since this may run inside the watcher's own signal.
        m_watcher->deleteLater();
    }
    m_watcher = nullptr;
}

QString FileTransferLink::savePath(const QString& conversationId, const QString& fileName)
{
    Factory* factory = Factory::instance();
    talk::Talk* talk = factory ? factory->talk() : nullptr;
    const EventStorage::PrivateSessionEvent session =
        talk ? talk->privateSession(conversationId) : EventStorage::PrivateSessionEvent();
    const QString folder = session.usesPrivateStorage() ? Util::temporaryPath(session.conversationId(), Util::Temp)
                                                        : Util::appPath(Util::AppDownloads);
    if (folder.isEmpty())
        return QString();
    // The escape leaves no separator and fits the file system; a name of dots alone would
    // still name a folder. A name the escape refuses is not saved.
    QString name = FileTransfer::escapeFileName(fileName);
    if (name.isEmpty() && !fileName.isEmpty())
        return QString();
    // Each dot becomes %2E and a suffix follows: .. gives %2E%2Efile, and an empty name gives
    // file. A name like a.ogg has one dot in five characters and stays as it is.
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
        name = QStringLiteral("%2E").repeated(name.size()) + QStringLiteral("file");
    return folder + QDir::separator() + name;
}
