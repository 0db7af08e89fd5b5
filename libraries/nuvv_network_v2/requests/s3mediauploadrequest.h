#pragma once

#include "requests/abstracthttprequest.h"
#include "requests/s3mediametadata.h"

// Posts a file to cloud storage with a presigned form. Cloud storage is not the
// service: the post carries no "Authorization".
class S3UploadMediaRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit S3UploadMediaRequest(SessionManager* session);

    QString filePath() const;
    void setFilePath(const QString& filePath);
    S3MediaMetaData metaData() const;
    void setMetaData(const S3MediaMetaData& metaData);

signals:
    void uploadProgress(qlonglong bytesSent, qlonglong bytesTotal);

public slots:
    void sendRequest() override;

private:
    QString m_filePath;
    S3MediaMetaData m_metaData;
};
