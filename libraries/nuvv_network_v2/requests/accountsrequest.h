#pragma once

#include "backend/account.h"
#include "requests/abstracthttprequest.h"

#include <QHash>
#include <QStringList>

// Fetches the public profiles of the named users.
class AccountsRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit AccountsRequest(SessionManager* session);

    void setUsernames(const QStringList& usernames);
    QStringList usernames() const;
    // Keyed by the account's JID.
    QHash<QString, Backend::Account> accounts() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    QStringList m_usernames;
    QHash<QString, Backend::Account> m_accounts;
};
