/*
 * Gets the call prices with a GET and builds a table with one entry per country.
 * asynchronousParse() fills a local table and swaps it in under the mutex that callRates() takes,
 * so a reader sees the old table or the new one, never a half-filled one.
 */
#include "requests/callratesrequest.h"

#include "backendserverenvironment.h"
#include "talk/jsonvalue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>

CallRatesRequest::CallRatesRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Talk, QStringLiteral("/call-rates"), CallRates)
{
}

QHash<QString, Backend::CallRateInfo> CallRatesRequest::callRates() const
{
    QMutexLocker locker(mutex());
    return m_callRates;
}

void CallRatesRequest::sendRequest()
{
    sendJson(HttpMethod::Get);
}

void CallRatesRequest::asynchronousParse(const QByteArray& data)
{
    // A country the reply lists several times keeps the rates of all its elements.
    QHash<QString, Backend::CallRateInfo> callRates;
    const QJsonArray elements = dataToJson(data).object().value(QLatin1String("rates")).toArray();
    for (const QJsonValue& element : elements) {
        Backend::CallRateInfo rates;
        rates.fromJson(talk::json::toObject(element));
        const auto earlier = callRates.constFind(rates.country());
        // insert() replaces an entry, so the earlier rates are joined in first. They end up behind
        // the new ones: elements with rates A, then B, give B, A.
        if (earlier != callRates.constEnd())
            rates.setRates(rates.rates() + earlier->rates());
        callRates.insert(rates.country(), rates);
    }
    QMutexLocker locker(mutex());
    m_callRates = callRates;
}
