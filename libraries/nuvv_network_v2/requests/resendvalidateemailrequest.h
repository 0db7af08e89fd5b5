#pragma once

#include "requests/abstracthttprequest.h"

// Asks the service to send the e-mail validation message of an account again.
class ResendValidateEmailRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    ResendValidateEmailRequest(const QString& accountId, SessionManager* session);

public slots:
    void sendRequest() override;
};
