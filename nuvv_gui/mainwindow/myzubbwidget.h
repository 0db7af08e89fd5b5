#pragma once

#include "home/homescreenitemwidget.h"

class MyZubbController;
class MyZubbModel;

// The notification-feed card: the feed list, its unread badge, and what its rows ask for
// (closing a notification, opening a link, a profile or a contact request).
class MyZubbWidget : public HomeScreenItemWidget
{
    Q_OBJECT

public:
    // Uses `model` and `controller` without owning them.
    MyZubbWidget(MyZubbModel* model, MyZubbController* controller, QWidget* parent = nullptr);

signals:
    void showContactDetails(const QString& jid);

private:
    void onAddContactClicked(const QString& jid);
};
