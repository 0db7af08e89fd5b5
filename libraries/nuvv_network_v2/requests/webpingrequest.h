#pragma once

#include "requests/abstracthttprequest.h"

// The connectivity check: proves that the service can be reached through the current
// network and proxy. Sent also while the session is still looking for the service.
// Only 204 No Content is the service's answer; a ping that times out is given up.
class WebPingRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit WebPingRequest(SessionManager* session);

    // The ping failed because its reply did not come in time.
    bool timedOut() const;

signals:
    // Another page answered in the service's place (a captive portal); the ping tries
    // again. `target` is where that page redirects to, empty when it does not.
    void portalAnswered(const QString& target);

public slots:
    void sendRequest() override;

protected:
    bool acceptsStatus(int status) const override;
    // An unknown host fails at once instead of being retried.
    void handleReplyError() override;

private:
    bool m_timedOut = false;
};
