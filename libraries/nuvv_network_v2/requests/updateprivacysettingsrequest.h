#pragma once

#include "backend/ownaccount.h"
#include "requests/abstracthttprequest.h"

// Stores who may see which of the signed-in user's profile fields. Only the fields in
// the settings are sent.
class UpdatePrivacySettingsRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    UpdatePrivacySettingsRequest(const QString& accountId, SessionManager* session);

    Backend::OwnAccount::PrivacySettings privacySettings() const;

public slots:
    void setPrivacySettings(const Backend::OwnAccount::PrivacySettings& settings);
    void sendRequest() override;

private:
    Backend::OwnAccount::PrivacySettings m_settings;
    QString m_accountId;
};
