#pragma once

#include "requests/abstracthttprequest.h"

#include <QJsonArray>

// Client events for the analytics service, as the owner fills them.
class AnalyticsClientEventRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit AnalyticsClientEventRequest(SessionManager* session);

    // One object per event, sent as the top-level array.
    void setEvents(const QJsonArray& events);
    QJsonArray events() const;

public slots:
    void sendRequest() override;

private:
    QJsonArray m_events;
};
