#pragma once

#include "requests/advertisingrequest.h"

// Registers a click on the advertising view.
class AdClickRequest : public AdvertisingRequest
{
    Q_OBJECT

public:
    explicit AdClickRequest(SessionManager* session);

public slots:
    void sendRequest() override;
};
