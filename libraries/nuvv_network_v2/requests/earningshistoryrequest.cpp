/*
 * Posts a query for one page of an account's earnings and keeps the parsed answer for readers. The
 * account id is used twice, through RequestPath::segment() in the path and unchanged in the body.
 * The stored page is guarded by the base class's mutex, which both history() and the parse take.
 */
#include "requests/earningshistoryrequest.h"

#include "backendserverenvironment.h"
#include "requests/requestpath.h"

#include <QJsonObject>
#include <QMutexLocker>

EarningsHistoryRequest::EarningsHistoryRequest(const QString& accountId, SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Wallet,
                          QStringLiteral("/accounts/%0/earnings/search").arg(RequestPath::segment(accountId)),
                          EarningsHistory)
    , m_accountId(accountId)
{
}

void EarningsHistoryRequest::setPage(int pageNumber, int pageSize)
{
    m_pageNumber = pageNumber;
    m_pageSize = pageSize;
}

Backend::EarningsHistory EarningsHistoryRequest::history() const
{
    QMutexLocker locker(mutex());
    return m_history;
}

void EarningsHistoryRequest::sendRequest()
{
    // The service takes the paging numbers as texts.
    const QJsonObject body{{QStringLiteral("accountId"), m_accountId},
                           {QStringLiteral("pageNumber"), QString::number(m_pageNumber)},
                           {QStringLiteral("pageSize"), QString::number(m_pageSize)}};
    // Without a setPage() call the body carries "pageNumber":"-1" and "pageSize":"200".
    sendJson(HttpMethod::Post, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void EarningsHistoryRequest::asynchronousParse(const QByteArray& data)
{
    // Parsing fills a local first, so a reader waits only for the assignment and not for the JSON
    // work.
    Backend::EarningsHistory history;
    history.fromJson(dataToJson(data).object());
    QMutexLocker locker(mutex());
    m_history = history;
}
