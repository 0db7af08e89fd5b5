#include "requests/dogoodhistoryrequest.h"

#include "backend/dogood.h"
#include "backendserverenvironment.h"

#include <QJsonObject>
#include <QMutexLocker>

DoGoodHistoryRequest::DoGoodHistoryRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::DoGood, QStringLiteral("/history"), DoGoodHistory)
{
}

void DoGoodHistoryRequest::setOlderThanId(const QString& olderThanId)
{
    m_olderThanId = olderThanId;
}

QString DoGoodHistoryRequest::olderThanId() const
{
    return m_olderThanId;
}

QList<Backend::DoGoodItem> DoGoodHistoryRequest::items() const
{
    QMutexLocker locker(mutex());
    return m_items;
}

void DoGoodHistoryRequest::sendRequest()
{
    // A null text would go out as JSON null; the service expects a text, empty or not.
    const QString olderThan = m_olderThanId.isNull() ? QStringLiteral("") : m_olderThanId;
    const QJsonObject body{{QStringLiteral("olderThanId"), olderThan}};
    sendJson(HttpMethod::Post, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void DoGoodHistoryRequest::asynchronousParse(const QByteArray& data)
{
    // The history page has the form of a charity state; only its items count.
    Backend::DoGood page;
    page.fromJson(dataToJson(data).object());
    const QList<Backend::DoGoodItem> items = page.items();
    QMutexLocker locker(mutex());
    m_items = items;
}
