/*
 * Fetches the service's language list and keeps it as a hash by language code, shared between the
 * parse and its readers under the base class's mutex.
 */
#include "requests/languagesrequest.h"

#include "backendserverenvironment.h"
#include "requests/recordparse.h"

#include <QMutexLocker>

LanguagesRequest::LanguagesRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Registration, QStringLiteral("/languages"), Languages)
{
}

QHash<QString, Backend::LanguageInfo> LanguagesRequest::languages() const
{
    QMutexLocker locker(mutex());
    return m_languages;
}

void LanguagesRequest::sendRequest()
{
    sendJson(HttpMethod::Get);
}

void LanguagesRequest::asynchronousParse(const QByteArray& data)
{
    // The hash is built before the lock is taken and replaces the earlier one whole, so languages
    // missing from the new reply disappear.
    const auto languages = RecordParse::recordsByKey<Backend::LanguageInfo>(
        dataToJson(data).object().value(QLatin1String("languageList")).toArray(),
        [](const Backend::LanguageInfo& language) { return language.code(); });
    QMutexLocker locker(mutex());
    m_languages = languages;
}
