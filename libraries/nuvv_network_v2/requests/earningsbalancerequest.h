#pragma once

#include "requests/abstracthttprequest.h"

// The earnings balance of an account, with its change since the last reset and the
// part held back.
class EarningsBalanceRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    EarningsBalanceRequest(const QString& accountId, SessionManager* session);

    // Each -1.0 before a reply and when the reply holds no readable amount for it.
    double balance() const;
    double delta() const;
    double onHoldBalance() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    double m_balance = -1.0;
    double m_delta = -1.0;
    double m_onHoldBalance = -1.0;
};
