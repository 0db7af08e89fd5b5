#pragma once

#include "requests/abstracthttprequest.h"

// Removes the signed-in user's profile picture.
class AvatarDeleteRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit AvatarDeleteRequest(SessionManager* session);

public slots:
    void sendRequest() override;
};
