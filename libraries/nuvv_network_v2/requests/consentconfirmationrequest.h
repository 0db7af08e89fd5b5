#pragma once

#include "requests/abstracthttprequest.h"

// Confirms that the signed-in user has given the consent the service asked for.
class ConsentConfirmationRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit ConsentConfirmationRequest(SessionManager* session);

    void sendRequest() override;
};
