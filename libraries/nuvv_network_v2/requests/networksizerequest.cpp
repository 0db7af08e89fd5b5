/*
 * Reads a network's total size and its change with a GET. The two constructors differ in the path,
 * "/<id>/size" or "/size"; sending, parsing and the getters are common to both. Parsing stores the
 * numbers under the mutex that the getters take.
 */
#include "requests/networksizerequest.h"

#include "backendserverenvironment.h"
#include "requests/requestpath.h"
#include "talk/jsonvalue.h"

#include <QJsonObject>
#include <QMutexLocker>

NetworkSizeRequest::NetworkSizeRequest(const QString& accountId, SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Network,
                          QStringLiteral("/%0/size").arg(RequestPath::segment(accountId)), NetworkSize)
{
}

NetworkSizeRequest::NetworkSizeRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Network, QStringLiteral("/size"), NetworkSize)
{
}

int NetworkSizeRequest::delta() const
{
    QMutexLocker locker(mutex());
    return m_delta;
}

int NetworkSizeRequest::totalNumber() const
{
    QMutexLocker locker(mutex());
    return m_totalNumber;
}

void NetworkSizeRequest::sendRequest()
{
    sendJson(HttpMethod::Get);
}

void NetworkSizeRequest::asynchronousParse(const QByteArray& data)
{
    const QJsonObject root = dataToJson(data).object();
    // The fallback -1 keeps a missing number apart from a real 0. It also overwrites an earlier
    // value: after a delta of 3, a reply without "delta" brings delta() back to -1.
    const int delta = talk::json::toInt(root.value(QLatin1String("delta")), -1);
    const int total = talk::json::toInt(root.value(QLatin1String("totalNumber")), -1);
    QMutexLocker locker(mutex());
    m_delta = delta;
    m_totalNumber = total;
}
