#pragma once

#include "requests/abstracthttprequest.h"

// Base of the advertising service's requests. The service throttles with 429, which
// ends the request as ready at once: the advertising view then keeps what it has
// instead of retrying.
class AdvertisingRequest : public AbstractHttpRequest
{
    Q_OBJECT

protected:
    AdvertisingRequest(SessionManager* session, const QString& path, int requestType);

    void handleReplyError() override;
};
