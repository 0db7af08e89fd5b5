#pragma once

#include "backend/account.h"
#include "requests/abstracthttprequest.h"

#include <QHash>

// Fetches the profiles of every contact of the signed-in user.
class RosterRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit RosterRequest(SessionManager* session);

    // Keyed by the account's JID.
    QHash<QString, Backend::Account> accounts() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    QHash<QString, Backend::Account> m_accounts;
};
