/*
 * Gets the earnings balance of one account, its delta and the amount on hold with a single GET.
 * The account id is part of the path, so another account needs another request object. The three
 * getters give results of the same parse.
 */
#include "requests/earningsbalancerequest.h"

#include "backendserverenvironment.h"
#include "requests/amounttext.h"
#include "requests/requestpath.h"

#include <QJsonObject>
#include <QMutexLocker>

EarningsBalanceRequest::EarningsBalanceRequest(const QString& accountId, SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Wallet,
                          QStringLiteral("/accounts/%0/earnings/balance").arg(RequestPath::segment(accountId)),
                          EarningsBalance)
{
}

double EarningsBalanceRequest::balance() const
{
    QMutexLocker locker(mutex());
    return m_balance;
}

double EarningsBalanceRequest::delta() const
{
    QMutexLocker locker(mutex());
    return m_delta;
}

double EarningsBalanceRequest::onHoldBalance() const
{
    QMutexLocker locker(mutex());
    return m_onHoldBalance;
}

void EarningsBalanceRequest::sendRequest()
{
    sendJson(HttpMethod::Get);
}

void EarningsBalanceRequest::asynchronousParse(const QByteArray& data)
{
    const QJsonObject root = dataToJson(data).object();
    const double balance = AmountText::toAmount(root.value(QLatin1String("balance")));
    const double delta = AmountText::toAmount(root.value(QLatin1String("delta")));
    const double onHold = AmountText::toAmount(root.value(QLatin1String("onHoldBalance")));
    // One lock covers all three assignments, so they change together. Each getter locks for
    // itself, however: values from separate calls belong together only if no reply is parsed in
    // between.
    QMutexLocker locker(mutex());
    m_balance = balance;
    m_delta = delta;
    m_onHoldBalance = onHold;
}
