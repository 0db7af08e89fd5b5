#pragma once

#include "requests/abstracthttprequest.h"

// Deletes one notification of the account's feed.
class MyZubbDeleteNotificationsRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    // `notificationId` is the notification's 64-bit id as decimal text.
    MyZubbDeleteNotificationsRequest(const QString& accountId, const QString& notificationId,
                                     SessionManager* session);

public slots:
    void sendRequest() override;
};
