#pragma once

#include "backend/ownaccount.h"
#include "requests/abstracthttprequest.h"

// Exchanges the user's credentials for the own account and its token, or for a new
// token alone. Refusals come as their own signals and are never retried.
class AuthenticationRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit AuthenticationRequest(SessionManager* session);

    void setCredentials(const QString& username, const QString& password, const QString& country);
    // Asks the service for a new token only ("x-token-only").
    void setTokenOnly(bool tokenOnly);

    Backend::OwnAccount ownAccount() const;

signals:
    // 401 or 403.
    void invalidCredentials();
    // 400 or 417.
    void phoneNumberLoginFailed();
    // 409.
    void phoneNumberLoginPartiallyMatched();

public slots:
    void sendRequest() override;

protected:
    void handleReplyError() override;
    void asynchronousParse(const QByteArray& data) override;

private:
    QString m_username;
    QString m_password;
    QString m_country;
    Backend::OwnAccount m_ownAccount;
    bool m_tokenOnly = false;
};
