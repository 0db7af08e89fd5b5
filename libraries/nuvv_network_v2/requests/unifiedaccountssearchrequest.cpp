/*
 * Finds accounts for a typed text, one page at a time. The setters fill plain members,
 * sendRequest() posts them as compact JSON, and asynchronousParse() turns the elements of the
 * reply's array into results. The finished list is stored under the mutex that results() takes to
 * copy it.
 */
#include "requests/unifiedaccountssearchrequest.h"

#include "backendserverenvironment.h"
#include "talk/jid.h"
#include "talk/jsonvalue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>

UnifiedAccountsSearchRequest::UnifiedAccountsSearchRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::RemoteSearch, QStringLiteral("/free-search"),
                          UnifiedAccountsSearch)
{
}

void UnifiedAccountsSearchRequest::setUserInput(const QString& userInput)
{
    m_userInput = userInput;
}

void UnifiedAccountsSearchRequest::setPageSize(int pageSize)
{
    m_pageSize = pageSize;
}

void UnifiedAccountsSearchRequest::setPageNumber(int pageNumber)
{
    m_pageNumber = pageNumber;
}

QString UnifiedAccountsSearchRequest::userInput() const
{
    return m_userInput;
}

int UnifiedAccountsSearchRequest::pageSize() const
{
    return m_pageSize;
}

int UnifiedAccountsSearchRequest::pageNumber() const
{
    return m_pageNumber;
}

QList<UnifiedAccountsSearchRequest::Result> UnifiedAccountsSearchRequest::results() const
{
    QMutexLocker locker(mutex());
    return m_results;
}

void UnifiedAccountsSearchRequest::sendRequest()
{
    // The text is sent as it was set, with no trimming and no check for an empty one.
    const QJsonObject body{{QStringLiteral("userInput"), m_userInput},
                           {QStringLiteral("pageSize"), m_pageSize},
                           {QStringLiteral("pageNumber"), m_pageNumber}};
    sendJson(HttpMethod::Post, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void UnifiedAccountsSearchRequest::asynchronousParse(const QByteArray& data)
{
    using talk::json::toString;
    // Collected in a local list, so the mutex is not held during the conversion. The list replaces
    // the earlier one: once page 1 is parsed, page 0 is gone, and a caller that shows several
    // pages has to keep them itself.
    QList<Result> results;
    const QJsonArray hits = dataToJson(data).array();
    for (const QJsonValue& hit : hits) {
        // An element that is not an object becomes an empty object and still adds a result, so the
        // list is as long as the reply's array.
        const QJsonObject account = hit.toObject();
        Result result;
        // The user name goes through talk::userJid(), while "id" keeps the service's own text, so
        // the two cannot stand in for each other.
        result.username = talk::userJid(toString(account.value(QLatin1String("username"))));
        result.id = toString(account.value(QLatin1String("id")));
        result.city = toString(account.value(QLatin1String("city")));
        result.country = toString(account.value(QLatin1String("country")));
        result.firstName = toString(account.value(QLatin1String("firstName")));
        result.lastName = toString(account.value(QLatin1String("lastName")));
        // The service sends the gender under "sex"; the second argument is the value used when
        // that key is missing.
        result.gender = talk::json::toEnum(account.value(QLatin1String("sex")), Backend::Account::Gender::NOT_DEFINED);
        results.append(result);
    }
    QMutexLocker locker(mutex());
    m_results = results;
}
