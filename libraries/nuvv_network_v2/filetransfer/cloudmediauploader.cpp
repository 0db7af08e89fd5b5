/*
 * Runs an upload as a chain of asynchronous steps that share the metadata members. upload() has
 * the file prepared, createS3UploadMediaMetaData() fetches a form, and uploadMedia() posts with
 * it. With a thumbnail, its form comes first, and the answer starts both the thumbnail's post and
 * the request for the file's form. Without one, the chain starts at the file's form. The file
 * alone decides between uploadCompleted and a failed post.
 */
#include "filetransfer/cloudmediauploader.h"

#include "requests/s3createmediametadatarequest.h"
#include "requests/s3mediauploadrequest.h"
#include "sessionmanager.h"
#include "util/logging.h"

#include <QFile>
#include <QFileInfo>

CloudMediaUploader::CloudMediaUploader(QObject* requestParent, QObject* parent)
    : QObject(parent)
    , m_requestParent(requestParent)
{
}

CloudMediaUploader::~CloudMediaUploader()
{
    // The requests are created on the session, not as children of this object, so they have to be
    // ended here.
    cancel();
}

void CloudMediaUploader::upload(const QString& conversationJid, const QString& filePath,
                                const EventStorage::PrivateSessionEvent& privateSession)
{
    if (!session() || conversationJid.isEmpty() || filePath.isEmpty()) {
        emit uploadFailed();
        return;
    }
    const bool incognito = privateSession.isActive();
    // Held in a QPointer, so cancel() can delete it while it works and finds null once it is gone.
    m_processor = new MediaProcessor(this);
    connect(m_processor, &MediaProcessor::mediaProcessed, this, [this, conversationJid, incognito] {
        m_localMediaMetaData = m_processor->localMediaMetaData();
        // Deferred, because this runs inside the processor's own signal.
        m_processor->deleteLater();
        m_processor = nullptr;
        // Nothing was prepared: there is nothing to ask a form for.
        if (m_localMediaMetaData.uploadFilePath.isEmpty()) {
            emit uploadFailed();
            return;
        }
        createS3UploadMediaMetaData(conversationJid, m_localMediaMetaData.thumbnailFilePath.isEmpty() ? Media : Thumbnail,
                                    incognito);
    });
    m_processor->processMedia(filePath, privateSession);
}

// Asks for one form and continues the chain from its answer. For a thumbnail the order is
// form(Thumbnail), then form(Media) and post(Thumbnail) side by side, then post(Media).
void CloudMediaUploader::createS3UploadMediaMetaData(const QString& conversationJid, int kind, bool incognito)
{
    SessionManager* manager = session();
    if (!manager) {
        emit uploadFailed();
        return;
    }
    const QString filePath = kind == Thumbnail ? m_localMediaMetaData.thumbnailFilePath
                                               : m_localMediaMetaData.uploadFilePath;
    // An active session that keeps no media apart has no plain copy: its thumbnail is plain.
    const QString shownThumbnail = incognito && !m_localMediaMetaData.plainThumbnailFilePath.isEmpty()
        ? m_localMediaMetaData.plainThumbnailFilePath
        : m_localMediaMetaData.thumbnailFilePath;

    auto* request = new S3CreateMediaMetaDataRequest(manager->ownAccountId(), manager);
    request->setConversationId(conversationJid);
    request->setFileName(QFileInfo(filePath).fileName());
    request->setContentType(m_localMediaMetaData.mimeType);
    request->setIncognito(incognito);
    // Listed before sending: sendOnce can fail before it returns, and its callback must find the
    // entry to remove.
    m_requests.add(request);

    // Both callbacks may still use `request`, since sendOnce deletes it only through deleteLater.
    request->sendOnce(
        this,
        [this, request, conversationJid, kind, incognito, shownThumbnail] {
            const S3MediaMetaData form = request->metaData();
            m_requests.finish(request);
            qCDebug(lcNetwork) << "S3CreateUploadMetadataRequest received";
            if (kind == Media) {
                m_mediaMetaData = form;
            } else {
                // Stored before the signal, so a slot that calls thumbnailMetaData() already sees
                // this form.
                m_thumbnailMetaData = form;
                emit thumbnailCreated(shownThumbnail);
                createS3UploadMediaMetaData(conversationJid, Media, incognito);
            }
            uploadMedia(kind);
        },
        [this, request] {
            m_requests.finish(request);
            qCDebug(lcNetwork) << "S3CreateUploadMetadataRequest retrieval failed";
            // This ends the upload for a thumbnail too, as the file's form is only requested after
            // the thumbnail's has arrived.
            emit uploadFailed();
        });
}

void CloudMediaUploader::uploadMedia(int kind)
{
    SessionManager* manager = session();
    if (!manager) {
        // Without a session, a thumbnail stays silent: the request for the file's form, made just
        // before, has already reported the failure.
        if (kind == Media)
            emit uploadFailed();
        return;
    }
    auto* request = new S3UploadMediaRequest(manager);
    request->setFilePath(kind == Media ? m_localMediaMetaData.uploadFilePath : m_localMediaMetaData.thumbnailFilePath);
    request->setMetaData(kind == Media ? m_mediaMetaData : m_thumbnailMetaData);
    m_requests.add(request);

    // Progress counts the file's bytes only, while a timeout of either post is reported as a
    // stall.
    if (kind == Media)
        connect(request, &S3UploadMediaRequest::uploadProgress, this, &CloudMediaUploader::uploadProgress);
    connect(request, &AbstractHttpRequest::replyTimeout, this, &CloudMediaUploader::uploadStalled);
    request->sendOnce(
        this,
        [this, request, kind] {
            (kind == Media ? m_mediaMetaData : m_thumbnailMetaData) = request->metaData();
            m_requests.finish(request);
            qCDebug(lcNetwork) << "S3FileUploadRequest received. Type: " << kind;
            // The thumbnail's post may still be running here; completion does not wait for it.
            if (kind == Media) {
                // The prepared copy; the user's own file stays.
                QFile::remove(m_localMediaMetaData.uploadFilePath);
                emit uploadCompleted();
            }
        },
        [this, request, kind] {
            m_requests.finish(request);
            qCDebug(lcNetwork) << "S3FileUploadRequest retrieval failed. Type: " << kind;
            // Without its thumbnail the event still carries the thumbnail's object URL.
            if (kind == Media)
                emit uploadFailed();
        });
}

MediaProcessor::LocalMediaMetaData CloudMediaUploader::localMediaMetaData() const
{
    return m_localMediaMetaData;
}

// Holds the service's form until the file is posted, then what the upload request reports.
S3MediaMetaData CloudMediaUploader::mediaMetaData() const
{
    return m_mediaMetaData;
}

S3MediaMetaData CloudMediaUploader::thumbnailMetaData() const
{
    return m_thumbnailMetaData;
}

// Deletes the processor directly, so it cannot signal any more. Passing `this` to abortAll cuts
// the callbacks before the aborts make the requests fail.
void CloudMediaUploader::cancel()
{
    delete m_processor;
    m_requests.abortAll(this);
}

// Null when the parent has been destroyed or is not a SessionManager; callers look it up again at
// each step, because it may vanish between them.
SessionManager* CloudMediaUploader::session() const
{
    return qobject_cast<SessionManager*>(m_requestParent.data());
}
