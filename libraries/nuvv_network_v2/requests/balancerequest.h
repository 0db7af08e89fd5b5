#pragma once

#include "requests/abstracthttprequest.h"

// The wallet balance of an account.
class BalanceRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    BalanceRequest(const QString& accountId, SessionManager* session);

    // -1.0 before a reply and when the reply holds no readable amount.
    double walletBalance() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    double m_walletBalance = -1.0;
};
