#pragma once

#include "requests/advertisingrequest.h"

// Counts one impression of the advertising view.
class AdImpressionRequest : public AdvertisingRequest
{
    Q_OBJECT

public:
    explicit AdImpressionRequest(SessionManager* session);

public slots:
    void sendRequest() override;
};
