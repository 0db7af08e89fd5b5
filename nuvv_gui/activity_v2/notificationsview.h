#pragma once

#include "activity_v2/notificationswidget.h"

#include <QListView>

class QStandardItemModel;

// The rows of the notification window: at most five, one per conversation, newest first.
class NotificationsView : public QListView
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ConversationJidRole,
        PixmapRole,
        TitleRole,
        SubtitleRole,
        TextRole,
        NotificationTypeRole,
        TimeRole,
    };

    explicit NotificationsView(QWidget* parent = nullptr);

    // Replaces the conversation's row (its JID compared without regard to case) or adds
    // one; the oldest row goes when there are more than five.
    void addNotification(const NotificationsWidget::Notification& notification);
    // Writes the notification again where its row shows it (same conversation and id),
    // in place; false when no row shows it.
    bool updateNotification(const NotificationsWidget::Notification& notification);
    int rowCount() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    static constexpr int maximumRows = 5;

public slots:
    // Removes the conversation's row; an empty JID removes every row.
    void removeNotifications(QString conversationJid = QString());

private:
    QModelIndex rowOf(const QString& conversationJid) const;

    QStandardItemModel* m_model;
};
