#pragma once

#include "requests/myzubbnotificationsfilterrequest.h"

// The number of the account's notifications that match the filter. Every filter member
// is sent, also at its neutral value.
class MyZubbNewNotificationsCountRequest : public MyZubbNotificationsFilterRequest
{
    Q_OBJECT

public:
    MyZubbNewNotificationsCountRequest(const QString& accountId, SessionManager* session);

    // 0 before a reply and when the reply carries no number under "value".
    qint64 count() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    qint64 m_count = 0;
};
