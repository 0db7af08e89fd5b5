#pragma once

#include "storage/event.h"
#include "talk/conversation.h"
#include "talk/device.h"
#include "talk/subscription.h"
#include "util/clock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

class AccountsController;
class AudioPlayer;
class NotificationsWidget;
class Settings;

// One desktop notification as the centre builds it; an empty id is never shown.
struct NotificationCenterItem
{
    QString id;
    // Empty for account and device notifications.
    QString conversationJid;
    QString title;
    // The author in group conversations.
    QString subtitle;
    QString message;
    QPixmap pixmap;
    int type = 15;
    QDateTime time = Clock::nowUtc();
};

Q_DECLARE_METATYPE(NotificationCenterItem)

// Turns session events (messages and files, contact requests, credit, earnings and
// network growth, new media devices) into rows of the notification pop-up, with the
// alert sound of each kind. The sound plays even while the pop-ups are off (Busy).
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    // Types that the settings' notification mask and the clicks name.
    enum Type {
        MessageReceived = 1,
        OwnFile = 2,
        FileReceived = 3,
        CreditAdded = 4,
        FriendRequest = 5,
        Earnings = 6,
        Network = 7,
        MediaDevice = 8,
        SharedContact = 9,
        Sticker = 12,
        Gif = 13,
        VoiceMessage = 14,
        OtherEvent = 15,
    };
    Q_ENUM(Type)

    NotificationCenter(AccountsController* accounts, Settings* settings, AudioPlayer* player,
                       QObject* parent = nullptr);
    ~NotificationCenter() override;

    // The notification type of a chat event, by its direction and kind.
    static int notificationTypeOf(const EventStorage::Event& event);

    bool isEnabled() const { return m_enabled; }
    // Off while the user is Busy: items are dropped, sounds still play.
    void setEnabled(bool enabled);
    // The type's alert, when the user's sound settings allow it.
    void playNotificationSound(int type);

    NotificationsWidget* notificationsWidget() const { return m_widget; }

signals:
    void notificationClicked(QString conversationJid, int notificationType);
    // Declared for the main window's reply handler; the centre never emits it.
    void reply(QString conversationJid, QString text);

public slots:
    void addNotification(NotificationCenterItem item);
    // That conversation's rows; an empty JID clears every row.
    void removeNotifications(QString conversationJid);
    void removeNotifications();
    void earningsNotification(double additionallyEarned);
    void networkNotification(int additionallyEarned);
    void onlineSubscriptionNotification(talk::Subscription subscription);
    void onlineConversationNotification(talk::Conversation conversation, bool isPrivate);
    void deviceListChangedNotification(QList<talk::Device> devices, talk::Device selectedDevice);
    void balanceChangedNotification(double balanceDelta);

private:
    void accountsChanged(const QStringList& jids);
    void conversationNotification(const talk::Conversation& conversation, bool isPrivate);
    NotificationCenterItem conversationItem(const talk::Conversation& conversation, bool isPrivate) const;
    // Whether the user lets notifications of this type show.
    bool isTypeAllowed(int type) const;
    // An account notification: the own user name as id, no conversation.
    NotificationCenterItem accountItem(int type) const;
    QPixmap avatarPixmap(const QString& jid, const QString& displayName) const;
    int earningsInterval() const;

    QPointer<AccountsController> m_accounts;
    QPointer<Settings> m_settings;
    QPointer<AudioPlayer> m_player;
    NotificationsWidget* m_widget;
    // Shared-contact cards waiting for their contact's profile, by contact JID.
    QHash<QString, talk::Conversation> m_pendingSharedContacts;
    // The conversations last told, with whether privately, by JID: their rows are told
    // again when a person they name gets a profile or a new name.
    QHash<QString, QPair<talk::Conversation, bool>> m_told;
    bool m_enabled = true;
};
