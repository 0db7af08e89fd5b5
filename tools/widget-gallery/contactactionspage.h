#pragma once

#include <QPointer>
#include <QWidget>

class NotificationsWidget;

// Buttons that open the contact menu, the contact dialogs, the group and phone-book
// pop-ups and the notification window, until the pages that host them exist.
class ContactActionsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ContactActionsPage(QWidget* parent = nullptr);
    ~ContactActionsPage() override;

private:
    void showNotifications();

    QPointer<NotificationsWidget> m_notifications;
};
