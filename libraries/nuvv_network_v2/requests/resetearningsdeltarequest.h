#pragma once

#include "requests/abstracthttprequest.h"

// Starts the change of an account's earnings balance from zero again.
class ResetEarningsDeltaRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    ResetEarningsDeltaRequest(const QString& accountId, SessionManager* session);

public slots:
    void sendRequest() override;
};
