#pragma once

#include "backend/account.h"
#include "requests/abstracthttprequest.h"

// Stores the signed-in user's edited profile on the service.
class UpdateOwnAccountRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit UpdateOwnAccountRequest(SessionManager* session);

    Backend::Account account() const;

public slots:
    void setAccount(const Backend::Account& account);
    void sendRequest() override;

private:
    Backend::Account m_account;
};
