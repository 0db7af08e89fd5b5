/*
 * Posts the profile object set by the owner to the analytics service as compact JSON. setProfile()
 * replaces the whole object and merges nothing; if it was never called, an empty object is sent.
 */
#include "requests/analyticspersonalprofileeventrequest.h"

#include "backendserverenvironment.h"

AnalyticsPersonalProfileEventRequest::AnalyticsPersonalProfileEventRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Analytics, QStringLiteral("/ppe"),
                          AnalyticsPersonalProfileEvent)
{
}

void AnalyticsPersonalProfileEventRequest::setProfile(const QJsonObject& profile)
{
    m_profile = profile;
}

QJsonObject AnalyticsPersonalProfileEventRequest::profile() const
{
    return m_profile;
}

void AnalyticsPersonalProfileEventRequest::sendRequest()
{
    sendJson(HttpMethod::Post, QJsonDocument(m_profile).toJson(QJsonDocument::Compact));
}
