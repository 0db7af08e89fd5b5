#pragma once

#include "requests/abstracthttprequest.h"

#include <QJsonObject>

// The signed-in user's profile attributes for the analytics service, as the owner
// fills them.
class AnalyticsPersonalProfileEventRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit AnalyticsPersonalProfileEventRequest(SessionManager* session);

    // Sent as the top-level object.
    void setProfile(const QJsonObject& profile);
    QJsonObject profile() const;

public slots:
    void sendRequest() override;

private:
    QJsonObject m_profile;
};
