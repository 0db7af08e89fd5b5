#pragma once

#include "requests/abstracthttprequest.h"

// The connectivity check: proves that the service can be reached through the current
// network and proxy. Sent also while the session is still looking for the service.
class WebPingRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit WebPingRequest(SessionManager* session);

public slots:
    void sendRequest() override;

protected:
    // An unknown host fails at once instead of being retried.
    void handleReplyError() override;
};
