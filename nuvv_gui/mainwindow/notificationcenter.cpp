/*
 * Decides which session events deserve a notification, plays their sound and hands rows to the
 * pop-up widget. The public slots filter an event, build a NotificationCenterItem and pass it to
 * addNotification, which converts it or drops it while pop-ups are off. Conversations keep state
 * as well: m_told remembers what was last announced, so that accountsChanged can rebuild a row
 * when a name arrives, and m_pendingSharedContacts holds back contact cards until the profile they
 * name is there.
 */
#include "mainwindow/notificationcenter.h"

#include "activity_v2/notificationswidget.h"

#include "accountscontroller.h"
#include "alertsound.h"
#include "audio/audioplayer.h"
#include "factory.h"
#include "models/avatarpixmap.h"
#include "settings/settings.h"
#include "storage/cloudfileevent.h"
#include "storage/sharedcontactevent.h"
#include "storage/stickerevent.h"
#include "talk/jid.h"
#include "talk/recordtype.h"
#include "talk/talk.h"
#include "util/formatting.h"
#include "util/textsanitizing.h"

#include <QHash>
#include <QSet>
#include <QIcon>
#include <QtMath>

#include <algorithm>

namespace {

constexpr int notificationPictureSize = 32;

AlertSound::Type alertOfNotification(int type)
{
    static const QHash<int, AlertSound::Type> alerts = {
        {NotificationCenter::MessageReceived, AlertSound::MessageReceived},
        {NotificationCenter::OwnFile, AlertSound::MessageReceived},
        {NotificationCenter::FileReceived, AlertSound::FileReceived},
        {NotificationCenter::CreditAdded, AlertSound::CreditAdded},
        {NotificationCenter::FriendRequest, AlertSound::FriendRequestReceived},
        {NotificationCenter::Earnings, AlertSound::EarningsReceived},
        {NotificationCenter::Network, AlertSound::NetworkIncreased},
        {NotificationCenter::SharedContact, AlertSound::MessageReceived},
        {NotificationCenter::Sticker, AlertSound::MessageReceived},
        {NotificationCenter::Gif, AlertSound::MessageReceived},
        {NotificationCenter::VoiceMessage, AlertSound::FileReceived},
        {NotificationCenter::OtherEvent, AlertSound::MessageReceived},
    };
    // A type without an entry, such as MediaDevice, falls back to the message sound.
    return alerts.value(type, AlertSound::MessageReceived);
}

QPixmap notificationIcon(const QString& resource)
{
    return QIcon(resource).pixmap(notificationPictureSize, notificationPictureSize);
}

QPixmap devicePixmap(int kind)
{
    switch (kind) {
    case nuvv::MEDIA_DEVICE_MICROPHONE:
        return notificationIcon(QStringLiteral(":/nuvv_gui/settings/resources/mic.svg"));
    case nuvv::MEDIA_DEVICE_SPEAKER:
        return notificationIcon(QStringLiteral(":/nuvv_gui/settings/resources/speaker.svg"));
    case nuvv::MEDIA_DEVICE_CAMERA:
        return notificationIcon(QStringLiteral(":/nuvv_gui/settings/resources/video.svg"));
    default:
        // An unknown kind leaves the row without a picture, though deviceKindLabel still gives it
        // a general word.
        return QPixmap();
    }
}

QString deviceKindLabel(int kind)
{
    switch (kind) {
    case nuvv::MEDIA_DEVICE_MICROPHONE:
        return NotificationCenter::tr("Microphone");
    case nuvv::MEDIA_DEVICE_SPEAKER:
        return NotificationCenter::tr("Speaker");
    case nuvv::MEDIA_DEVICE_CAMERA:
        return NotificationCenter::tr("Webcam");
    default:
        return NotificationCenter::tr("Device");
    }
}

bool isNegligible(double value)
{
    // Sums of doubles that should cancel can leave a tiny rest: 0.3 - 0.1 - 0.2 gives about
    // -3e-17, which must count as zero.
    return qAbs(value) <= 1e-12;
}

NotificationsWidget::Notification toPopupRow(const NotificationCenterItem& item)
{
    NotificationsWidget::Notification row;
    row.id = item.id;
    row.conversationJid = item.conversationJid;
    row.title = item.title;
    row.subtitle = item.subtitle;
    row.text = item.message;
    row.pixmap = item.pixmap;
    row.notificationType = item.type;
    row.flag = item.type != NotificationCenter::FriendRequest;
    row.time = item.time;
    return row;
}

} // namespace

NotificationCenter::NotificationCenter(AccountsController* accounts, Settings* settings, AudioPlayer* player,
                                       QObject* parent)
    : QObject(parent)
    , m_accounts(accounts)
    , m_settings(settings)
    , m_player(player)
    , m_widget(new NotificationsWidget)
{
    // Registration lets the item travel through queued connections, which copy their arguments by
    // meta type.
    qRegisterMetaType<NotificationCenterItem>();
    m_widget->setFixedWidth(240);
    m_widget->setIconSize(notificationPictureSize);
    connect(m_widget, &NotificationsWidget::notificationClicked, this, &NotificationCenter::notificationClicked);
    // Without accounts no profile news arrives. The other methods test the pointer again, because
    // a QPointer turns null when its object is destroyed.
    if (m_accounts)
        connect(m_accounts, &AccountsController::accountsChanged, this, &NotificationCenter::accountsChanged);
}

NotificationCenter::~NotificationCenter()
{
    // A widget cannot have a plain QObject as its parent, so the pop-up is deleted by hand.
    // Whoever got it from notificationsWidget() must neither delete it nor use it after this
    // point.
    delete m_widget;
}

int NotificationCenter::notificationTypeOf(const EventStorage::Event& event)
{
    // Direction is settled first, so an own sticker or message becomes OtherEvent and never
    // Sticker or MessageReceived.
    if (!event.isIncoming()) {
        const bool ownFile = event.type() == talk::FileTransferEventRecord || event.type() == talk::CloudFileEventRecord;
        return ownFile ? OwnFile : OtherEvent;
    }
    switch (event.type()) {
    case talk::MessageEventRecord:
        return MessageReceived;
    case talk::SharedContactEventRecord:
        return SharedContact;
    case talk::FileTransferEventRecord:
        return FileReceived;
    case talk::CloudFileEventRecord:
        // The record type alone cannot tell a voice message from another cloud file, so the event
        // is read as a CloudFileEvent, which is done only once its type is known.
        return EventStorage::CloudFileEvent(event).isVoiceMessage() ? VoiceMessage : FileReceived;
    case talk::StickerEventRecord:
        return EventStorage::StickerEvent(event).stickerType() == EventStorage::StickerEvent::Gif ? Gif : Sticker;
    default:
        return OtherEvent;
    }
}

void NotificationCenter::setEnabled(bool enabled)
{
    // Rows already in the pop-up stay. The flag holds back new rows and the renaming done in
    // accountsChanged.
    m_enabled = enabled;
}

void NotificationCenter::playNotificationSound(int type)
{
    // The global mute wins over the switch of the single alert. Neither the enabled flag nor the
    // notification mask is looked at here; callers that follow the mask test it before they call.
    if (!m_settings || !m_player || m_settings->muteAllSounds())
        return;
    const AlertSound::Type alert = alertOfNotification(type);
    if (m_settings->alert(alert).isEnabled())
        m_player->playAlert(alert);
}

bool NotificationCenter::isTypeAllowed(int type) const
{
    // The range test keeps the shift below within 0 to 63, since shifting a 64-bit value by a
    // negative amount or by 64 and more is undefined. Missing settings allow nothing.
    if (!m_settings || type < 1 || type > 64)
        return false;
    // Types count from 1 and bits from 0: MessageReceived (1) is bit 0, VoiceMessage (14) is bit
    // 13.
    return m_settings->notifications() & (Q_UINT64_C(1) << (type - 1));
}

void NotificationCenter::addNotification(NotificationCenterItem item)
{
    if (m_enabled)
        m_widget->addNotification(toPopupRow(item));
}

void NotificationCenter::removeNotifications(QString conversationJid)
{
    // The remembered conversation goes together with its row; otherwise a profile arriving later
    // would make accountsChanged update a row that has been cleared.
    if (conversationJid.isEmpty())
        m_told.clear();
    else
        m_told.remove(conversationJid);
    m_widget->removeNotifications(conversationJid);
}

void NotificationCenter::removeNotifications()
{
    removeNotifications(QString());
}

NotificationCenterItem NotificationCenter::accountItem(int type) const
{
    NotificationCenterItem item;
    // Account rows have no event or JID of their own to serve as id, so they share the user name.
    // Without accounts the id stays empty.
    if (m_accounts)
        item.id = m_accounts->ownAccount().account().username();
    item.type = type;
    return item;
}

int NotificationCenter::earningsInterval() const
{
    // 0 stands for an unknown interval and makes the messages leave out the period.
    return m_settings ? int(m_settings->earningsNotificationInterval()) : 0;
}

void NotificationCenter::balanceChangedNotification(double balanceDelta)
{
    // A credit that shows as 0.00 is no news.
    if (!isTypeAllowed(CreditAdded) || balanceDelta < 0 || qRound64(balanceDelta * 100) == 0)
        return;
    // What gets here rounds to at least one cent: 0.004 was dropped above, 0.006 goes on.
    playNotificationSound(CreditAdded);
    NotificationCenterItem item = accountItem(CreditAdded);
    item.message = tr("%0 $ has been added to your credit").arg(Util::splitAmount(balanceDelta, 4, 2, QChar()).first);
    item.pixmap = notificationIcon(QStringLiteral(":/nuvv_gui/activity_v2/resources/audio_call_green.svg"));
    addNotification(item);
}

void NotificationCenter::earningsNotification(double additionallyEarned)
{
    if (additionallyEarned < 0 || isNegligible(additionallyEarned))
        return;
    playNotificationSound(Earnings);
    const QString amount = Util::splitAmount(additionallyEarned, 4, 4, QChar()).first;
    // The interval chooses the wording: 0 names no period, 45 gives 45 minutes, and 120 gives 2
    // hours by integer division.
    const int minutes = earningsInterval();
    NotificationCenterItem item = accountItem(Earnings);
    if (minutes < 1)
        item.message = tr("You have earned %0 ZubbCoins!").arg(amount);
    else if (minutes / 60 > 0)
        item.message = tr("In the last %n hour(s) you have earned %0 ZubbCoins!", nullptr, minutes / 60).arg(amount);
    else
        item.message = tr("In the last %n minute(s) you have earned %0 ZubbCoins!", nullptr, minutes).arg(amount);
    item.pixmap = notificationIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/total_earnings_16x16.svg"));
    addNotification(item);
}

void NotificationCenter::networkNotification(int additionallyEarned)
{
    if (additionallyEarned <= 0)
        return;
    playNotificationSound(Network);
    // tr() can bend a sentence for one number only, the %n, and that is the interval here. The
    // member count is therefore passed as finished text through %0.
    const QString count = QString::number(additionallyEarned);
    const int minutes = earningsInterval();
    NotificationCenterItem item = accountItem(Network);
    if (minutes < 1)
        item.message = tr("%0 member(s) were added to your network").arg(count);
    else if (minutes / 60 < 1)
        item.message = tr("In the last %n minute(s) %0 member(s) were added to your network", nullptr, minutes).arg(count);
    else
        item.message =
            tr("In the last %n hour(s) %0 member(s) were added to your network", nullptr, minutes / 60).arg(count);
    item.pixmap = notificationIcon(QStringLiteral(":/nuvv_gui/widgets/resources/network.svg"));
    addNotification(item);
}

void NotificationCenter::deviceListChangedNotification(QList<talk::Device> devices, talk::Device selectedDevice)
{
    // This test is also false without settings, which is why m_settings can be used below without
    // another check.
    if (!isTypeAllowed(MediaDevice))
        return;
    const int kind = selectedDevice.kind();
    // One item serves all the devices. Only its message changes in the loop, and addNotification
    // takes it by value, so each row gets its own text.
    NotificationCenterItem item = accountItem(MediaDevice);
    item.title = tr("Media device attached");
    item.pixmap = devicePixmap(kind);
    const QList<talk::Device> remembered = m_settings->recentDeviceList(nuvv::MEDIA_DEVICE_TYPE(kind));
    // The label and picture come from the selected device's kind, so the list is expected to hold
    // devices of that one kind. Devices the settings already remember are passed over, which
    // leaves the newly attached ones.
    for (const talk::Device& device : qAsConst(devices)) {
        if (remembered.contains(device))
            continue;
        item.message = tr("%0 (%1)").arg(device.dname(), deviceKindLabel(kind));
        addNotification(item);
    }
}

QPixmap NotificationCenter::avatarPixmap(const QString& jid, const QString& displayName) const
{
    AvatarPixmapOptions options(notificationPictureSize);
    // Without accounts the picture has only the display name to go by.
    if (m_accounts) {
        options.account = m_accounts->account(jid);
        options.avatar = m_accounts->avatar(jid);
    }
    options.displayName = displayName;
    options.margins = QMarginsF();
    options.isPresenceHidden = true;
    return makeAvatarPixmap(options);
}

void NotificationCenter::onlineSubscriptionNotification(talk::Subscription subscription)
{
    // Type 1 is a request, the same value MyZubbWidget sends to ask for a contact. Other types,
    // such as the answer 2, are not announced.
    if (subscription.subscriptionType() != 1 || !isTypeAllowed(FriendRequest))
        return;
    playNotificationSound(FriendRequest);
    const QString jid = subscription.jid();
    Factory* factory = Factory::instance();
    // Without a factory the JID itself stands in for the name.
    const QString name = factory ? factory->conversationDisplayName(jid) : jid;
    NotificationCenterItem item;
    item.id = jid;
    item.conversationJid = jid;
    item.title = name;
    item.message = subscription.message();
    item.pixmap = avatarPixmap(jid, name);
    item.type = FriendRequest;
    addNotification(item);
}

void NotificationCenter::onlineConversationNotification(talk::Conversation conversation, bool isPrivate)
{
    // This comes before the filters, so a conversation that has been read loses its rows even if
    // its last event is of a type the user has switched off.
    if (conversation.unreadCount() == 0) {
        removeNotifications(conversation.jid());
        return;
    }
    const EventStorage::Event last = conversation.lastActivity();
    const int type = notificationTypeOf(last);
    // Removing or editing an old event also changes the conversation, but it is not a new message
    // and must not sound again.
    if (last.isSystemEvent() || !isTypeAllowed(type) || last.isRemoved() || last.wasModified())
        return;
    // What a blocked member writes into a shared group stays in its timeline, silently.
    Factory* factory = Factory::instance();
    talk::Talk* talk = factory ? factory->talk() : nullptr;
    if (talk && last.isIncoming() && talk->isBlocked(last.authorId()))
        return;
    // The card's text names the contact, so an unknown one has to wait for its profile. A private
    // notification shows a fixed text instead and needs no name.
    if (type == SharedContact && !isPrivate) {
        const QString contact = EventStorage::SharedContactEvent(last).contactId();
        if (m_accounts && !m_accounts->containsAccount(contact)) {
            // Parked before the download is requested, so that accountsChanged finds the card
            // however soon the profile comes. Until then there is neither a sound nor a row.
            m_pendingSharedContacts.insert(contact, conversation);
            m_accounts->downloadProfiles({contact}, AccountsController::StoringStrategy(AccountsController::StoreInMemory)
                                                        | AccountsController::ForceAccounts);
            return;
        }
    }
    conversationNotification(conversation, isPrivate);
}

void NotificationCenter::accountsChanged(const QStringList& jids)
{
    // A stranger in a group is named by his user name until his profile comes.
    const QSet<QString> changed(jids.cbegin(), jids.cend());
    // Rows already announced are rebuilt and updated in place, without a sound. This runs before
    // the waiting cards are released, because those are built with the new names anyway.
    for (auto told = m_told.cbegin(); told != m_told.cend(); ++told) {
        const talk::Conversation& conversation = told.value().first;
        const QStringList named = conversation.lastActivity().namedJids();
        if (m_enabled
            && std::any_of(named.cbegin(), named.cend(), [&changed](const QString& jid) { return changed.contains(jid); }))
            m_widget->updateNotification(toPopupRow(conversationItem(conversation, told.value().second)));
    }

    for (const QString& jid : jids) {
        const auto pending = m_pendingSharedContacts.find(jid);
        if (pending == m_pendingSharedContacts.end())
            continue;
        // The conversation is copied out before the erase, which would leave a reference into the
        // hash dangling. Erasing before the call also means that a nested accountsChanged cannot
        // announce the same card twice.
        const talk::Conversation conversation = pending.value();
        m_pendingSharedContacts.erase(pending);
        // Only cards that were not private are parked, so false is the right value here.
        conversationNotification(conversation, false);
    }
}

void NotificationCenter::conversationNotification(const talk::Conversation& conversation, bool isPrivate)
{
    const NotificationCenterItem item = conversationItem(conversation, isPrivate);
    playNotificationSound(item.type);
    // Stored before the profiles are requested below, so that the accountsChanged answering them
    // finds this conversation. There is one entry per JID, and a newer event replaces the older
    // one. The entry is made even while pop-ups are off.
    m_told.insert(conversation.jid(), qMakePair(conversation, isPrivate));
    addNotification(item);
    // The profiles of strangers it names are asked for: their arrival renames the row.
    if (m_accounts)
        m_accounts->downloadMissingProfiles(conversation.lastActivity().namedJids());
}

NotificationCenterItem NotificationCenter::conversationItem(const talk::Conversation& conversation,
                                                            bool isPrivate) const
{
    const EventStorage::Event event = conversation.lastActivity();
    Factory* factory = Factory::instance();
    const QString author = event.authorId();
    const QString authorName = factory ? factory->conversationDisplayName(author) : author;

    NotificationCenterItem item;
    item.id = event.id();
    item.conversationJid = conversation.jid();
    item.pixmap = avatarPixmap(author, authorName);
    // A group row is headed by the group with the author beneath it; in a one-to-one chat the
    // author is the heading and the subtitle stays empty.
    if (talk::isConferenceJid(conversation.jid())) {
        item.title = factory ? factory->conversationDisplayName(conversation) : conversation.jid();
        item.subtitle = authorName;
    } else {
        item.title = authorName;
    }
    // Privacy hides only the content: the author's name and picture are still shown.
    if (isPrivate) {
        item.message = tr("sent you a message");
    } else {
        item.message = event.displayText();
        // The description names its author, isolated; the row's title already does.
        const QString namePrefix = Util::isolatedName(authorName);
        // An empty prefix must be ruled out, because startsWith() accepts it and the cut below
        // would eat the first character. The extra 1 skips the separator after the name: with a
        // prefix of 5 characters the message continues at index 6.
        if (!namePrefix.isEmpty() && item.message.startsWith(namePrefix))
            item.message = item.message.mid(namePrefix.size() + 1);
    }
    item.type = notificationTypeOf(event);
    return item;
}
