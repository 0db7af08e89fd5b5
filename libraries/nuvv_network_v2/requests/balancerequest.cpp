/*
 * Gets the wallet balance of one account, which is fixed at construction because its id is part of
 * the path. sendRequest() starts a GET, asynchronousParse() stores the amount, and walletBalance()
 * reads it under the same mutex.
 */
#include "requests/balancerequest.h"

#include "backendserverenvironment.h"
#include "requests/amounttext.h"
#include "requests/requestpath.h"

#include <QJsonObject>
#include <QMutexLocker>

BalanceRequest::BalanceRequest(const QString& accountId, SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Wallet,
                          QStringLiteral("/accounts/%0/balance").arg(RequestPath::segment(accountId)), Balance)
{
}

double BalanceRequest::walletBalance() const
{
    QMutexLocker locker(mutex());
    return m_walletBalance;
}

void BalanceRequest::sendRequest()
{
    sendJson(HttpMethod::Get);
}

void BalanceRequest::asynchronousParse(const QByteArray& data)
{
    const double balance = AmountText::toAmount(dataToJson(data).object().value(QLatin1String("walletBalance")));
    // Taken after parsing, so that readers wait for the assignment alone.
    QMutexLocker locker(mutex());
    m_walletBalance = balance;
}
