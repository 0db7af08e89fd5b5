#pragma once

#include "util/clock.h"
#include "widgets/roundedrectwidget.h"

#include <QDateTime>
#include <QPixmap>
#include <QString>

class Button;
class NotificationsView;
class QPropertyAnimation;
class QTimer;

// The client's own notification window: a small dark window that slides up into the
// bottom-right corner of the primary screen, lists the latest notifications (one row per
// conversation, newest first), stays ten seconds and fades out. Faded, it waits empty
// just below the work area for the next notification to slide it in again.
class NotificationsWidget : public RoundedRectWidget
{
    Q_OBJECT

public:
    // Filled by the producer; a record without id is ignored.
    struct Notification
    {
        QString id;
        // Key of the row: one row per conversation.
        QString conversationJid;
        QString title;
        QString subtitle;
        QString text;
        QPixmap pixmap;
        // Given back on a click.
        int notificationType = 15;
        // False for contact requests; the window does not read it.
        bool flag = true;
        // Sort key, newest first.
        QDateTime time = Clock::nowUtc();
    };

    explicit NotificationsWidget(QWidget* parent = nullptr);

    void addNotification(const Notification& notification);
    // Rewrites the row that shows this notification, if one does, without showing the
    // window again.
    void updateNotification(const Notification& notification);
    void setIconSize(int size);
    NotificationsView* view() const { return m_view; }

signals:
    void notificationClicked(QString conversationJid, int notificationType);

public slots:
    // The conversation's row goes; the window closes once the list is empty. An empty
    // JID clears the list and closes the window.
    void removeNotifications(QString conversationJid = QString());

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showNotifications();
    void onSlideFinished();
    void onFadeFinished();
    // Brings the window to the corner of the work area, or to just below it.
    void moveToCorner();
    void parkBelowWorkArea();
    void updateViewAllButton();

    QPropertyAnimation* m_slide;
    QPropertyAnimation* m_fade;
    QTimer* m_autoHideTimer;
    NotificationsView* m_view;
    Button* m_viewAllButton;
};
