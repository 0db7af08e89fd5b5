/*
 * Posts the array set by the owner to the analytics service as compact JSON. The array is kept
 * after sending, so another send repeats the same events until setEvents() replaces them.
 */
#include "requests/analyticsclienteventrequest.h"

#include "backendserverenvironment.h"

AnalyticsClientEventRequest::AnalyticsClientEventRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Analytics, QStringLiteral("/ce"), AnalyticsClientEvent)
{
}

void AnalyticsClientEventRequest::setEvents(const QJsonArray& events)
{
    m_events = events;
}

QJsonArray AnalyticsClientEventRequest::events() const
{
    return m_events;
}

void AnalyticsClientEventRequest::sendRequest()
{
    sendJson(HttpMethod::Post, QJsonDocument(m_events).toJson(QJsonDocument::Compact));
}
