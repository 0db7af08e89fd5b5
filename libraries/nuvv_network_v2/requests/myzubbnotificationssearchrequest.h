#pragma once

#include "backend/myzubbnotification.h"
#include "requests/myzubbnotificationsfilterrequest.h"

// One page of the account's notification feed that matches the filter. Filter members
// at their neutral values are not sent.
class MyZubbNotificationsSearchRequest : public MyZubbNotificationsFilterRequest
{
    Q_OBJECT

public:
    MyZubbNotificationsSearchRequest(const QString& accountId, SessionManager* session);

    void setPageNumber(int pageNumber);
    void setPageSize(int pageSize);
    // True keeps the service from marking the returned notifications as viewed.
    void setSkipMarkViewed(bool skip);

    // An empty page before a reply and after one that is not JSON.
    Backend::MyZubbNotification notification() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    Backend::MyZubbNotification m_notification;
    int m_pageNumber = 0;
    int m_pageSize = 0;
    bool m_skipMarkViewed = false;
};
