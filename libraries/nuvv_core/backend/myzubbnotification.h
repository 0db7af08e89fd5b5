#pragma once

#include "backend/myzubbnotificationitem.h"
#include "talk/shareddata.h"

#include <QList>
#include <QMetaType>

namespace Backend {

// One page of the account's notification feed. Its JSON form is the page object it was
// read from, in which every notification's "content" is replaced by the "userName"
// (and "level") taken out of it.
class MyZubbNotification : public talk::SharedData
{
public:
    MyZubbNotification();

    // -1 until read from the service.
    int pageNumber() const;
    int pageSize() const;
    int globalCount() const;
    int numberOfPages() const;
    QList<MyZubbNotificationItem> notifications() const;
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::MyZubbNotification)
