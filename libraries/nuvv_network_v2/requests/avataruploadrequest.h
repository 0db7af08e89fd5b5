#pragma once

#include "requests/abstracthttprequest.h"

// Uploads a new profile picture of the signed-in user as a multipart form. A file that
// cannot be read, is empty or is too large fails at once, without traffic; a failed
// upload leaves the no-connection text in errorMessage.
class AvatarUploadRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit AvatarUploadRequest(SessionManager* session);

    // The largest picture the service takes is one byte less.
    static constexpr qint64 sizeLimit = 10 * 1024 * 1024;

    QString filePath() const;

public slots:
    // A JPEG picture.
    void setFilePath(const QString& filePath);
    void sendRequest() override;

protected:
    void handleReplyError() override;

private:
    QString m_filePath;
};
