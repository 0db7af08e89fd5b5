/*
 * Gets the combined earnings with a GET and keeps the last usable reply. combinedEarnings()
 * returns a copy made under the mutex that the parse takes to store a new result.
 */
#include "requests/combinedearningsrequest.h"

#include "backendserverenvironment.h"
#include "util/logging.h"

#include <QJsonObject>
#include <QMutexLocker>

CombinedEarningsRequest::CombinedEarningsRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::FiveTabs, QStringLiteral("/combined-earnings"),
                          CombinedEarnings)
{
    setObjectName(QStringLiteral("CombinedEarningsRequest"));
}

Backend::CombinedEarnings CombinedEarningsRequest::combinedEarnings() const
{
    QMutexLocker locker(mutex());
    return m_combinedEarnings;
}

void CombinedEarningsRequest::sendRequest()
{
    sendJson(HttpMethod::Get);
}

void CombinedEarningsRequest::asynchronousParse(const QByteArray& data)
{
    const QJsonObject root = dataToJson(data).object();
    // A reply that is not a JSON object gives an empty object too, so it also ends here, before
    // the stored earnings are touched.
    if (root.isEmpty()) {
        qCDebug(lcBackend) << "JsonObject is empty";
        return;
    }
    Backend::CombinedEarnings earnings;
    earnings.fromJson(root);
    QMutexLocker locker(mutex());
    m_combinedEarnings = earnings;
}
