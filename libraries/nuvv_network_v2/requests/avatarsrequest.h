#pragma once

#include "backend/avatar.h"
#include "requests/abstracthttprequest.h"

#include <QHash>
#include <QStringList>

// Fetches the pictures of the named users and stores them as JPEG files in the download
// folder. Every requested user is in the result; one without a picture has an avatar
// with an empty path. A reply that is not an object of picture objects fails and
// gives no avatars.
class AvatarsRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit AvatarsRequest(SessionManager* session);

    void setUsernames(const QStringList& usernames);
    QStringList usernames() const;
    void setDownloadPath(const QString& downloadPath);
    QString downloadPath() const;
    // Keyed by JID.
    QHash<QString, Backend::Avatar> avatars() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    QStringList m_usernames;
    QString m_downloadPath;
    QHash<QString, Backend::Avatar> m_avatars;
};
