#pragma once

#include <QWidget>

class EventSettingWidget;
class QListWidget;

// The Notifications page of the settings dialog: which kinds of desktop notification
// show, and how often earnings notifications come. The network interval is kept and
// saved but not shown.
class NotificationsSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit NotificationsSettingsWidget(QWidget* parent = nullptr);

    // The stored mask with the offered kinds as the page shows them and kinds 6 and 7
    // set; every other kind keeps its stored bit.
    qulonglong notificationFilter(qulonglong storedMask) const;

public slots:
    void applyEventSetting();
    void loadEventSetting();
    void setNotificationFilter(qulonglong filter);
    void resetEventSetting();
    void resetNotifications();

private:
    QListWidget* m_kindList;
    EventSettingWidget* m_earningsInterval;
    EventSettingWidget* m_networkInterval;
};
