#pragma once

#include "requests/abstracthttprequest.h"
#include "requests/s3mediametadata.h"

// Asks the media-share service for a presigned upload form for one file of a
// conversation.
class S3CreateMediaMetaDataRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    S3CreateMediaMetaDataRequest(const QString& accountId, SessionManager* session);

    QString conversationId() const;
    void setConversationId(const QString& conversationId);
    QString fileName() const;
    void setFileName(const QString& fileName);
    QString contentType() const;
    void setContentType(const QString& contentType);
    // The conversation's private session is active.
    bool incognito() const;
    void setIncognito(bool incognito);

    // The form of the last reply; empty before one.
    S3MediaMetaData metaData() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    QString m_conversationId;
    QString m_fileName;
    QString m_contentType;
    S3MediaMetaData m_metaData;
    bool m_incognito = false;
};
