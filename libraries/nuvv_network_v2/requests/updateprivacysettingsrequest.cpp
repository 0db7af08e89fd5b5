/*
 * Puts the privacy settings of one account to the registration service; the account id is fixed at
 * construction, while the settings can be replaced between sends.
 */
#include "requests/updateprivacysettingsrequest.h"

#include "backendserverenvironment.h"

#include <QJsonDocument>
#include <QJsonObject>

UpdatePrivacySettingsRequest::UpdatePrivacySettingsRequest(const QString& accountId, SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Registration,
                          QStringLiteral("/accounts/%1/privacy2").arg(accountId), UpdatePrivacySettings)
    , m_accountId(accountId)
{
}

Backend::OwnAccount::PrivacySettings UpdatePrivacySettingsRequest::privacySettings() const
{
    return m_settings;
}

void UpdatePrivacySettingsRequest::setPrivacySettings(const Backend::OwnAccount::PrivacySettings& settings)
{
    m_settings = settings;
}

void UpdatePrivacySettingsRequest::sendRequest()
{
    QJsonObject body = Backend::OwnAccount::privacySettingsToJson(m_settings);
    // Inserted after the settings, so this id replaces an "accountId" the converted settings might
    // hold; body and path name the same account.
    body.insert(QStringLiteral("accountId"), m_accountId);
    sendJson(HttpMethod::Put, QJsonDocument(body).toJson());
}
