/*
 * Gets the charity state with a GET; the parse stores it and doGood() copies it out under the same
 * mutex.
 */
#include "requests/dogoodstatusrequest.h"

#include "backendserverenvironment.h"

#include <QJsonObject>
#include <QMutexLocker>

DoGoodStatusRequest::DoGoodStatusRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::DoGood, QStringLiteral("/status"), DoGoodStatus)
{
}

Backend::DoGood DoGoodStatusRequest::doGood() const
{
    QMutexLocker locker(mutex());
    return m_doGood;
}

void DoGoodStatusRequest::sendRequest()
{
    sendJson(HttpMethod::Get);
}

void DoGoodStatusRequest::asynchronousParse(const QByteArray& data)
{
    // Filled from a new object each time, so nothing of an earlier reply is carried over.
    Backend::DoGood doGood;
    doGood.fromJson(dataToJson(data).object());
    QMutexLocker locker(mutex());
    m_doGood = doGood;
}
