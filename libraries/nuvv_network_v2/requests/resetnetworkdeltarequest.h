#pragma once

#include "requests/abstracthttprequest.h"

// Starts the change of the signed-in user's network size from zero again.
class ResetNetworkDeltaRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit ResetNetworkDeltaRequest(SessionManager* session);

public slots:
    void sendRequest() override;
};
