#pragma once

#include "filetransfer/mediaprocessor.h"
#include "filetransfer/pendingrequests.h"
#include "requests/s3mediametadata.h"
#include "storage/privatesessionevent.h"

#include <QObject>
#include <QPointer>

class SessionManager;

// Uploads one file to cloud storage: has it prepared, asks the service for upload forms
// for the thumbnail and the file, and posts both.
class CloudMediaUploader : public QObject
{
    Q_OBJECT

public:
    enum UploadKind {
        Thumbnail = 0,
        Media = 1,
    };

    // `requestParent` is the session every request goes through.
    explicit CloudMediaUploader(QObject* requestParent, QObject* parent = nullptr);
    ~CloudMediaUploader() override;

    void upload(const QString& conversationJid, const QString& filePath,
                const EventStorage::PrivateSessionEvent& privateSession);
    void createS3UploadMediaMetaData(const QString& conversationJid, int kind, bool incognito);
    void uploadMedia(int kind);

    MediaProcessor::LocalMediaMetaData localMediaMetaData() const;
    S3MediaMetaData mediaMetaData() const;
    S3MediaMetaData thumbnailMetaData() const;

signals:
    void uploadCompleted();
    void uploadFailed();
    void uploadProgress(qlonglong bytesSent, qlonglong bytesTotal);
    void uploadStalled();
    void thumbnailCreated(const QString& filePath);

public slots:
    // Stops everything; nothing is emitted afterwards.
    void cancel();

private:
    SessionManager* session() const;

    QPointer<QObject> m_requestParent;
    MediaProcessor::LocalMediaMetaData m_localMediaMetaData;
    S3MediaMetaData m_mediaMetaData;
    S3MediaMetaData m_thumbnailMetaData;
    PendingRequests m_requests;
    QPointer<MediaProcessor> m_processor;
};
