#pragma once

#include "backend/ownaccount.h"
#include "requests/abstracthttprequest.h"

// Exchanges the user's credentials for the own account and its token, or for a new
// token alone. A refusal is never retried: the request fails at once and refusal()
// tells which one it was.
class AuthenticationRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit AuthenticationRequest(SessionManager* session);

    void setCredentials(const QString& username, const QString& password, const QString& country);
    // Sends exactly these credentials.
    bool carries(const QString& username, const QString& password, const QString& country) const;
    // Asks the service for a new token only ("x-token-only").
    void setTokenOnly(bool tokenOnly);

    Backend::OwnAccount ownAccount() const;

    enum class Refusal {
        None,
        // 401 or 403.
        InvalidCredentials,
        // 400 or 417.
        PhoneNumberLoginFailed,
        // 409.
        PhoneNumberLoginPartiallyMatched,
    };
    Q_ENUM(Refusal)
    // The service's refusal of the last reply; None for any other end.
    Refusal refusal() const;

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
    Refusal m_refusal = Refusal::None;
};
