/*
 * Moves one file through cloud storage and keeps its chat event in step with the transfer.
 * Starting a transfer creates a downloader or an uploader, but moves no bytes: a download waits
 * for saveFile or acceptFile, an upload for sendFile. Progress, success and failure come back as
 * signals from that helper to the handlers here. Each status change passes through
 * onStatusChanged, which copies it into the event before announcing the visible state. Success,
 * failure and cancel set m_finished before the final status, so whichever comes first decides the
 * outcome and later reports are dropped.
 */
#include "filetransfer/filetransfercloud.h"

#include "clientservices.h"
#include "filetransfer/cloudmediadownloader.h"
#include "filetransfer/cloudmediauploader.h"
#include "talk/jid.h"
#include "talk/talk.h"
#include "util/serviceclock.h"
#include "util/filewrite.h"
#include "util/logging.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>

namespace {

talk::Talk* cloudTransferTalk()
{
    return ClientServices::talk();
}

// Without a talk object the result is a default-constructed session event, so callers need no null
// check of their own.
EventStorage::PrivateSessionEvent cloudTransferPrivateSession(const QString& conversationJid)
{
    talk::Talk* talk = cloudTransferTalk();
    return talk ? talk->privateSession(conversationJid) : EventStorage::PrivateSessionEvent();
}

} // namespace

// The event stays unfilled until startUpload, so fileName() has no name of the file to give before
// start().
FileTransferCloud::FileTransferCloud(const QString& conversationUser, const QString& filePath, QObject* requestParent,
                                     qint64 durationMs, bool voiceMessage, QObject* parent)
    : FileTransfer(parent)
    , m_requestParent(requestParent)
    , m_durationMs(durationMs)
    , m_voiceMessage(voiceMessage)
{
    setObjectName(QStringLiteral("FileTransferCloud"));
    setId(QUuid::createUuid().toString());
    setFilePath(filePath);
    setIncoming(false);
    setSize(QFileInfo(filePath).size());
    setConversationJid(talk::userJid(conversationUser));
}

// The base status stays 0 here; the stored one is found only in m_event, which is why
// startTransfer asks the event and not status().
FileTransferCloud::FileTransferCloud(const QString& conversationUser, const EventStorage::CloudFileEvent& event,
                                     QObject* requestParent, QObject* parent)
    : FileTransfer(parent)
    , m_event(event)
    , m_requestParent(requestParent)
    , m_voiceMessage(event.isVoiceMessage())
{
    setObjectName(QStringLiteral("FileTransferCloud"));
    setId(event.id());
    setFilePath(event.localFile());
    setIncoming(event.isIncoming());
    setSize(event.size());
    setConversationJid(talk::userJid(conversationUser));
}

FileTransferCloud::~FileTransferCloud() = default;

FileTransfer::TransferState FileTransferCloud::transferState(int status, bool incoming)
{
    return commonTransferState(status, incoming,
                               incoming ? TransferState::WaitingIncoming : TransferState::WaitingOutgoing);
}

QString FileTransferCloud::fileName() const
{
    return m_event.name();
}

// The event's status has to be read before either branch runs, as both set Waiting and so
// overwrite a stored Completed.
void FileTransferCloud::startTransfer()
{
    // A file sent earlier and shown again from the history is fetched like a received one.
    if (isIncoming() || m_event.status() == Completed)
        startDownload();
    else
        startUpload();
}

void FileTransferCloud::startDownload()
{
    setStatus(Waiting);
    m_downloader = new CloudMediaDownloader(m_requestParent.data(), this);
    connect(m_downloader, &CloudMediaDownloader::downloadFailed, this, &FileTransferCloud::handleTransferFailed);
    connect(m_downloader, &CloudMediaDownloader::downloadProgress, this,
            &FileTransferCloud::handleUpdateProgressChanged);
    connect(m_downloader, &CloudMediaDownloader::mediaReceived, this, &FileTransferCloud::handleTransferSucceeded);
}

void FileTransferCloud::startUpload()
{
    setStatus(Waiting);
    m_uploader = new CloudMediaUploader(m_requestParent.data(), this);
    connect(m_uploader, &CloudMediaUploader::uploadProgress, this, &FileTransferCloud::handleUpdateProgressChanged);
    connect(m_uploader, &CloudMediaUploader::uploadFailed, this, &FileTransferCloud::handleTransferFailed);
    connect(m_uploader, &CloudMediaUploader::uploadCompleted, this, &FileTransferCloud::handleTransferSucceeded);
    connect(m_uploader, &CloudMediaUploader::thumbnailCreated, this,
            [this](const QString& path) { m_event.setThumbnailLocalFile(path); });

    m_event.setAuthorId(talk::userJid(authorJid()));
    m_event.setTimestamp(ServiceClock::nowUtc());
    m_event.setSize(size());
    m_event.setName(QFileInfo(filePath()).fileName());
    m_event.setMimeType(m_voiceMessage ? EventStorage::CloudFileEvent::voiceMessageMimeType()
                                       : QMimeDatabase().mimeTypeForFile(filePath()).name());
    // Whole seconds, rounded down: 2900 ms is stored as 2.
    m_event.setDuration(m_voiceMessage ? m_durationMs / 1000 : 0);
    // The event carries the transfer's own id, so the stores at the start and at the end concern
    // the same id.
    m_event.setId(id());
    m_event.setConversationId(talk::userJid(conversationJid()));
    m_event.setLocalFile(QFileInfo(filePath()).absoluteFilePath());
    m_event.setStatus(status());

    // Shown in the chat at once, before anything is uploaded.
    if (talk::Talk* talk = cloudTransferTalk())
        talk->storeEvent(m_event);
}

void FileTransferCloud::onStatusChanged(int newStatus)
{
    m_event.setStatus(newStatus);
    emit transferStateChanged(transferState(newStatus, isIncoming()));
}

// Needs start() first, which creates the uploader. Without one the transfer ends as Failed, with
// no failure text and nothing stored.
void FileTransferCloud::sendFile()
{
    if (!m_uploader) {
        handleTransferFailed();
        return;
    }
    m_uploader->upload(conversationJid(), filePath(), cloudTransferPrivateSession(conversationJid()));
    setStatus(Accepted);
}

void FileTransferCloud::saveFile(const QString& localFile)
{
    setStatus(acceptFile(localFile) ? Accepted : Failed);
}

// True means that the download was requested, not that the file has arrived; false means that
// start() has not created a downloader. filePath() keeps its old value until the download
// succeeds.
bool FileTransferCloud::acceptFile(const QString& path)
{
    if (!m_downloader)
        return false;
    m_downloader->downloadMedia(CloudMediaDownloader::Media, m_event.url(), m_event.name(), path, m_event.hash(),
                                cloudTransferPrivateSession(conversationJid()));
    return true;
}

void FileTransferCloud::handleUpdateProgressChanged(qlonglong bytesSent, qlonglong bytesTotal)
{
    // Progress that arrives after the end would otherwise turn a final status back into
    // Transferring.
    if (!isActive() || bytesTotal == 0)
        return;
    setStatus(Transferring);
    // The upload's form carries more than the file; the user is shown the file alone.
    if (size() > 0) {
        // For a file of 1000 bytes in a form of 1200, a report of 1100 of 1200 becomes 1000 of
        // 1000. With an unknown size of 0 the numbers pass unchanged.
        bytesSent = qMin(bytesSent, size());
        bytesTotal = size();
    }
    emit updateProgressChanged(bytesSent, bytesTotal);
}

void FileTransferCloud::cancelFile()
{
    if (!isActive()) {
        qCDebug(lcCore) << "Ignoring cancel, call was too late";
        return;
    }
    if (m_downloader) {
        // Disconnected first: m_finished is still false, so a failure signalled during cancel()
        // would end the transfer as Failed.
        m_downloader->disconnect(this);
        m_downloader->cancel();
    } else if (m_uploader) {
        m_uploader->disconnect(this);
        m_uploader->cancel();
    }
    m_finished = true;
    // Both directions show Canceled.
    setStatus(CanceledIncoming);
    // Must follow setStatus, which writes the status into the event. A canceled upload is
    // therefore stored as CanceledIncoming too, replacing the CanceledOutgoing that cancel() set.
    keepUnsentUpload();
    emitFinished();
}

void FileTransferCloud::handleTransferFailed()
{
    // A transfer ends once, however many failures reach it.
    if (!isActive())
        return;
    qCDebug(lcCore) << "Transfer error";
    // A reason already set is kept. The text is filled in before setStatus, so that receivers of
    // transferStateChanged can read it. A failed upload gets no text here.
    if (m_downloader && failureText().isEmpty()) {
        const Util::WriteFailure failure = m_downloader->writeFailure();
        setFailureText(failure == Util::WriteFailure::None ? tr("Download failed") : Util::writeFailureText(failure));
    }
    m_finished = true;
    setStatus(Failed);
    keepUnsentUpload();
    emitFinished();
}

// Call it after the final status is set, since it stores the event as it stands. Downloads,
// including those of the user's own earlier uploads, have no uploader and are left alone.
void FileTransferCloud::keepUnsentUpload()
{
    // The history keeps how an upload ended, online or not, rather than the start it stored.
    if (isIncoming() || !m_uploader)
        return;
    if (talk::Talk* talk = cloudTransferTalk())
        talk->storeEvent(m_event);
}

// Paths and event fields are filled in before Completed is announced, so receivers of that change
// find them ready. An upload's event is sent to the other party already marked Completed, then
// stored; that stored status later makes startTransfer download it.
void FileTransferCloud::handleTransferSucceeded()
{
    if (!isActive())
        return;
    m_finished = true;
    if (m_downloader) {
        // The name the file took, which another download of its name may have moved on.
        setFilePath(m_downloader->mediaPath());
        m_event.setLocalFile(m_downloader->mediaPath());
        qCDebug(lcCore) << "Downloaded to" << m_downloader->mediaPath();
        setStatus(Completed);
    } else if (m_uploader) {
        fillUploadedEvent();
        setStatus(Completed);
        if (talk::Talk* talk = cloudTransferTalk())
            talk->sendEvent(m_event);
    }
    if (talk::Talk* talk = cloudTransferTalk())
        talk->storeEvent(m_event);
    emitFinished();
}

// Requires a live uploader that has completed. Its results replace the name, size, type and path
// that startUpload took from the chosen file.
void FileTransferCloud::fillUploadedEvent()
{
    const MediaProcessor::LocalMediaMetaData local = m_uploader->localMediaMetaData();
    const S3MediaMetaData media = m_uploader->mediaMetaData();
    const S3MediaMetaData thumbnail = m_uploader->thumbnailMetaData();
    qCDebug(lcCore) << "Share" << id() << "created";
    m_event.setUrl(media.objectUrl);
    m_event.setMimeType(m_voiceMessage ? EventStorage::CloudFileEvent::voiceMessageMimeType() : local.mimeType);
    m_event.setDuration(m_voiceMessage ? m_durationMs / 1000 : 0);
    // URL, name and hash are the event fields that acceptFile hands to the downloader when the
    // file is fetched from such an event.
    m_event.setHash(local.hash);
    // An invalid size, -1 by -1, for a file that is not an image.
    m_event.setWidth(local.imageSize.width());
    m_event.setHeight(local.imageSize.height());
    m_event.setLocalFile(local.sourceFilePath);
    m_event.setSize(local.fileSize);
    m_event.setName(QFileInfo(local.sourceFilePath).fileName());
    m_event.setThumbnailUrl(thumbnail.objectUrl);
    m_event.setShareId(media.key);
}

void FileTransferCloud::emitFinished()
{
    emit finishedInConversation(conversationJid());
    emit finished(id());
}
