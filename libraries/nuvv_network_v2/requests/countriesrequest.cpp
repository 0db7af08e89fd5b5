/*
 * Gets the country list with a GET and turns the array into a table keyed by each record's code.
 * The parse and countries() share the table through the mutex.
 */
#include "requests/countriesrequest.h"

#include "backendserverenvironment.h"
#include "requests/recordparse.h"

#include <QMutexLocker>

CountriesRequest::CountriesRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Registration, QStringLiteral("/countries2"), Countries)
{
}

QHash<QString, Backend::CountryInfo> CountriesRequest::countries() const
{
    QMutexLocker locker(mutex());
    return m_countries;
}

void CountriesRequest::sendRequest()
{
    sendJson(HttpMethod::Get);
}

void CountriesRequest::asynchronousParse(const QByteArray& data)
{
    // A missing or wrongly typed countryList counts as an empty array, and the result replaces the
    // previous table.
    const auto countries = RecordParse::recordsByKey<Backend::CountryInfo>(
        dataToJson(data).object().value(QLatin1String("countryList")).toArray(),
        [](const Backend::CountryInfo& country) { return country.code(); });
    QMutexLocker locker(mutex());
    m_countries = countries;
}
