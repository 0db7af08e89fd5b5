#pragma once

#include "storage/chatstateevent.h"
#include "storage/privatesessionevent.h"
#include "storage/request.h"
#include "storage/seenevent.h"
#include "talk/contactinfo.h"
#include "talk/conversation.h"
#include "talk/keptchangesfile.h"
#include "talk/outbox.h"
#include "talk/participant.h"
#include "talk/presencestore.h"
#include "talk/privacyitem.h"
#include "talk/room.h"
#include "talk/rosteritem.h"
#include "talk/subscription.h"
#include "talk/unconfirmedlistchanges.h"

#include "nuvv/sigslot.h"
#include "nuvv/types.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QString>

#include <functional>

class QNetworkProxy;
class QTimerEvent;
class QXmlStreamReader;

namespace nuvv {
class IConversation;
class IDateTime;
class IHistoryRequest;
class IJid;
class IList;
class IObjectFactory;
class IAddressBookItem;
class IContactInfo;
class IFollowup;
class IOnlineItem;
class IPrivateSessionNotification;
class IRoom;
class IStatus;
class IRosterItem;
class ISubscription;
class IStreamEncryption;
class ITalk;
} // namespace nuvv

namespace EventStorage {
struct Request;
} // namespace EventStorage

namespace talk {

class MediaEngine;
class Status;

// The client's one session of the messaging engine. Without an engine every operation
// does nothing and every question answers empty, false or 0.
//
// Every list the engine sends comes with a 64-bit version. A list whose version equals
// the stored one is ignored; otherwise its version is stored. After each login the
// stored versions go back to the engine with the list requests, so that it sends only
// what changed; they live in memory only and go back to 0 at logout.
class Talk : public QObject, public sigslot::has_slots<sigslot::single_threaded>
{
    Q_OBJECT

public:
    // A change the user makes to a group after it was made.
    enum class GroupChange { PeopleAdded, Renamed, PeopleRemoved, Left };
    Q_ENUM(GroupChange)

    explicit Talk(QObject* parent = nullptr);
    ~Talk() override;

    // Creates the engine session, which writes its own logs into `apiLogFolder`.
    void initialize(const QString& apiLogFolder);

    // Starts a login as `userName` (a user name or a JID); the engine answers later
    // with loggedIn or loginFailed. Nothing while the engine is logged in.
    void login(const QString& userName, const QString& password);
    // Forgets every list and version, then logs the engine out when it is logged in.
    void logout();
    bool isLoggedIn() const;
    // Logged in before and lost the connection: the engine works offline.
    bool isOffline() const;
    // History can be asked for: otherwise fetches are dropped unanswered.
    bool isLoggedInOrOffline() const;

    // The signed-in user's JID, bare and with its resource; empty while the engine has
    // none. Safe to call from any thread.
    QString ownJid() const;
    QString ownFullJid() const;

    void setServer(const QString& domain, int port);
    void setProxy(const QNetworkProxy& proxy);
    // Sends the user's presence and status message to the engine.
    void pushStatus(const Status& status);

    // The engine writes its two API logs, encrypted with `key` when it is not empty,
    // and asks for a rotation (rotateAPILogFiles) when they reach `sizeLimit` bytes.
    void openApiLogs(const QString& firstPath, const QString& secondPath, const QByteArray& key, quint64 sizeLimit);
    void closeApiLogs();

    // The engine's own version of a protocol feature (capability bit).
    int featureVersion(int feature) const;
    QString engineVersion() const;
    // The engine's object factory, for the conversions into engine objects.
    nuvv::IObjectFactory* engineFactory() const;
    MediaEngine* mediaEngine() const;

    // Where the presence the engine reports is kept; null until one is set.
    void setPresenceStore(PresenceStore* store);
    PresenceStore* presenceStore() const;

    // The engine's stream cipher of the private session with `conversationJid` in one
    // direction, for the caller to release; null without an engine. A cipher the
    // engine could not set up is still returned: it fails when used.
    nuvv::IStreamEncryption* createPrivateSessionStreamEncryption(const QString& conversationJid, bool encrypt) const;
    // The conversation's private session as the engine last reported it; an event
    // without session when there is none.
    EventStorage::PrivateSessionEvent privateSession(const QString& conversationJid) const;

    // Shows the event at once (eventsInserted) and sends it when the engine is logged
    // in. Messages, stickers, cloud files, shared contacts and locations are sent; other
    // events are only shown. What is sent waits in the outbox until the service's copy
    // comes back (eventsInserted again, settled), and goes out again at each login until
    // then; outside private sessions it waits across restarts too. An event that cannot
    // go out is shown as not delivered, for a resend. Nothing happens while the
    // conversation's private session is starting.
    void sendEvent(const EventStorage::Event& event);
    // A finished call or transfer: kept in the engine's history (outside private
    // sessions) and shown. Offline it waits in the outbox for the connection, also across
    // restarts, and a transfer's chat shows its end meanwhile. Other events are ignored.
    void storeEvent(const EventStorage::Event& event);
    // Shows an event that is neither sent nor kept yet: a transfer under way, which
    // storeEvent completes once it has ended. Its conversation moves to it as for any
    // live event, unread when it is incoming; a chat opened later finds it in shownEvents.
    // Outside private sessions it outlives the process: one the client did not end (a
    // quit, a kill) is kept as failed at the next login.
    void showEvent(const EventStorage::Event& event);
    // A shown event that ends without being kept leaves its chat (eventsDeleted).
    void withdrawEvent(const EventStorage::Event& event);
    // The conversation's shown events that are not kept yet, in the order shown; also
    // what this account sent and the service refused, not delivered, until it is sent
    // again or deleted, after restarts too.
    QList<EventStorage::Event> shownEvents(const QString& conversationId) const;
    // Asks the engine for a page of history and returns the id of the request, which
    // fetchedEventsReceived and then fetchFinished carry; no id when it cannot be asked.
    QString fetchEvents(const EventStorage::Request& request);
    // The latest page of a conversation without private session.
    QString fetchEvents(const QString& conversationId);
    // Named events leave the conversation at once (eventsDeleted) and wait for the engine's
    // confirmation, sent again at each login meanwhile; a history page leaves them out. Those
    // the service refuses come back (eventsInserted, then eventsNotDeleted). No events: the
    // account's whole history of the conversation, with what ends later of its calls and
    // transfers; it is sent again at each login until the engine confirms it, also after a
    // restart.
    void deleteEvents(const QString& conversationId, const QList<EventStorage::Event>& events);
    // Reads a conversation (an empty id: every conversation); only a conversation with
    // unread events, or with an active private session here, is sent.
    void markConversationRead(const QString& conversationId);
    void sendChatState(const EventStorage::ChatStateEvent& event);

    // The cached conversation, else its cached information, else a bare conversation;
    // a bare group conversation is asked about (conversationInfoReceived). The caches
    // below are also read from other threads, which never reach the engine.
    Conversation conversation(const QString& jid) const;
    QHash<QString, Conversation> conversations() const;
    QHash<QString, Conversation> conversationInfos() const;
    QHash<QString, Room> rooms() const;
    quint64 unreadConversationsCount() const;
    // Starts a group conversation, or adds people to the group `jid`; its JID, or an empty
    // text when the engine makes none. conversationCreated follows once the engine confirms
    // it. These group changes, made while signed in, are kept until the service takes or
    // refuses them (groupChangeNotMade, conversationNotCreated), and sent again after every
    // login in their place among the user's changes.
    QString createConversation(const QString& jid, const QList<Participant>& participants, const QString& name);
    void removeConversationParticipant(const QString& conversationId, const QList<Participant>& participants);
    void leaveConversation(const QString& conversationId);
    void renameConversation(const QString& conversationId, const QString& name);
    // Asks for a page of the conversation list and returns the id of the request, which
    // fetchedConversationsReceived and then fetchFinished carry; no id when it cannot be
    // asked. The request's conversation id is not used.
    QString fetchConversations(const EventStorage::Request& request);
    QString fetchConversations();
    void sendScreenshotNotification(const QString& jid);

    // Private sessions. The cache follows the engine's notifications only; the steps
    // below are sent when logged in. An established session on this device ends after
    // 30 minutes without activity, a request sent from here after 5 minutes unanswered.
    bool isPrivateSessionOff(const QString& conversationId) const;
    // Requests from contacts not answered yet.
    quint64 privateRequestsCount() const;
    void requestPrivateSession(const QString& conversationId);
    void acceptPrivateSession(const QString& conversationId);
    void endPrivateSession(const QString& conversationId);
    // `id` is a conversation, or the full JID of one device of it; the reason goes
    // only with an ending (state 4).
    void sendPrivateSessionState(const QString& id, int state, int reason);
    void startInactivityTimer(const QString& conversationId, int msec);
    void stopInactivityTimer(const QString& conversationId);
    // The conversation's running inactivity timer, 0 when none; tests fire it early.
    int inactivityTimerId(const QString& conversationId) const;

    // The roster and the contact requests, by bare JID, as the engine last sent them;
    // an unknown JID gives an empty record or false. The roster is also read from other
    // threads.
    RosterItem rosterItem(const QString& jid) const;
    QHash<QString, RosterItem> rosterItems() const;
    // The roster of this login came (rosterReceived was emitted), and with the address book
    // too (addressBookReceived was).
    bool isRosterReceived() const { return m_rosterVersion != 0; }
    bool isAddressBookReceived() const { return m_rosterVersion != 0 && m_addressBookVersion != 0; }
    bool isInRoster(const QString& jid) const;
    bool isFavorite(const QString& jid) const;
    Subscription subscription(const QString& jid) const;
    QHash<QString, Subscription> subscriptions() const;
    bool hasSubscription(const QString& jid) const;
    quint64 subscriptionsCount() const;
    // The address book, the contact infos and the follow-ups, by contact JID.
    QHash<QString, ContactInfo> addressBook() const;
    ContactInfo addressBookItem(const QString& jid) const;
    bool isInAddressBook(const QString& jid) const;
    ContactInfo contactInfo(const QString& jid) const;
    QHash<QString, ContactInfo> contactInfos() const;
    bool hasContactInfo(const QString& jid) const;
    bool isFollowup(const QString& jid) const;
    quint64 followupCount() const;
    // A privacy item of the JID blocks it.
    bool isBlocked(const QString& jid) const;
    // A group item of a member this account blocked: it stays in the timeline and asks
    // for none of the user's attention.
    bool isFromBlockedMember(const EventStorage::Event& event) const;
    QHash<QString, PrivacyItem> privacyItems() const;
    // Sent to the engine when logged in; its change notifications update the lists.
    void setFavorite(const QString& jid, bool favorite);
    // Ends a private session with the contact first.
    void removeContact(const QString& jid);
    void sendSubscription(const Subscription& subscription);
    // False when it could not be sent (signed out); the engine's echo tells it was stored.
    bool updateAddressBookItem(const ContactInfo& contact);
    void updateContactInfo(const ContactInfo& contact);
    // Adds the contact to the follow-ups, or takes it out.
    void setFollowup(const QString& jid, bool add);
    // Blocking ends a private session with the contact first.
    void sendContactBlockUpdate(const QString& jid, bool block);

    // ownJid() and ownFullJid() of the installed engine wrapper (ClientServices); empty
    // while there is none.
    static QString signedInJid();
    static QString signedInFullJid();
    // engineFactory() of the installed engine wrapper; null without one.
    static nuvv::IObjectFactory* locatorEngineFactory();

signals:
    void loggedIn();
    void loginFailed(nuvv::NUVV_TALK_ERROR_CODE error);
    void connectionLost(nuvv::NUVV_DISCONNECT_REASON reason);
    // Account data changed on the service.
    void balanceUpdateNotification();
    void earningsUpdateNotification();
    void earningsDeltaUpdateNotification();
    void networkUpdateNotification();
    void networkDeltaUpdateNotification();
    void userLogUpdateNotification();
    void systemMessageReceived(const QString& subject, const QString& message);
    // Settings of the user's profile the service changed, by name.
    void settingsChanged(const QHash<QString, QString>& newValues);
    void newAccountNotifications();
    // The engine's API logs reached their size limit.
    void rotateAPILogFiles();
    void conversationInfoReceived(const talk::Conversation& conversation);
    void unreadConversationsCountChanged(qulonglong count);
    // For listeners of new conversations; the engine reports a new conversation as an
    // update (conversationUpdated), so this one is not emitted.
    void conversationAdded(const talk::Conversation& conversation);
    void conversationUpdated(const talk::Conversation& conversation);
    void conversationRemoved(const talk::Conversation& conversation);
    void conversationParticipantsChanged(const talk::Conversation& oldConversation,
                                         const talk::Conversation& newConversation);
    void conversationRenamed(const talk::Conversation& conversation);
    void conversationCreated(const QString& conversationId);
    // Changes the user made (messages, deletions, groups, contact-list changes) that waited for
    // the service in a file of the account could not be read back: they are not sent.
    void keptChangesLost();
    // A group the user created while the service did not answer was not made after all.
    void conversationNotCreated(const QString& conversationId, const QString& name);
    // The service did not take a change the user made to a group (`name`, as she knows it):
    // people she added, a new name `renamedTo`, people she removed, or her leaving. It is
    // not sent again.
    void groupChangeNotMade(talk::Talk::GroupChange change, const QString& conversationId, const QString& name,
                            const QString& renamedTo);
    // The page of the conversation list that answers the fetch of that id; `reset` when the
    // list changed since the last page.
    void fetchedConversationsReceived(const QList<talk::Conversation>& conversations, bool reset,
                                      const QString& requestId);
    void roomsListReceived();
    void roomAdded(const talk::Room& room);
    void roomUpdated(const talk::Room& room);
    void roomRemoved(const talk::Room& room);
    void seenReceived(const EventStorage::SeenEvent& event);
    // A contact's typing state; also state Gone when the contact went offline.
    void chatStateMessageReceived(const EventStorage::ChatStateEvent& event);
    // Events to add to a conversation's timeline: sent, stored or arrived live.
    void eventsInserted(const QString& conversationId, const QList<EventStorage::Event>& events);
    void eventsDeleted(const QString& conversationId, const QList<EventStorage::Event>& events);
    // A sent event the service refused (its recipient does not exist), or one of a
    // private session that the connection lost before the service confirmed it.
    void eventNotDelivered(const QString& conversationId, const QString& eventId);
    // The service did not take a contact-list change of this client (a list at its bound, a
    // value that is not text): it is not sent again, and the lists stay as the service has them.
    void listChangeRefused(const talk::UnconfirmedListChanges::Change& change, const QString& reason);
    // An edit or a deletion for all of this account's message that waited was not made:
    // `outdone`, a version made later on another device stands, and the chat shows it; or
    // the service refused it (no history holds the message any more), and the chat drops
    // the message.
    void versionNotMade(const QString& conversationId, const EventStorage::Event& version, bool outdone);
    // The service refused to delete these events of the conversation: they are shown again.
    void eventsNotDeleted(const QString& conversationId, const QList<EventStorage::Event>& events);
    // A part of the answer to the history fetch of that id; items left out of a chat are not in it.
    void fetchedEventsReceived(const QString& conversationId, const QList<EventStorage::Event>& events,
                               const QString& requestId);
    // The end of the answer to the fetch of that id, once for each fetch asked, with no
    // conversation for a page of the conversation list; a fetch the connection lost ends
    // unanswered at once.
    void fetchFinished(const QString& conversationId, const QString& requestId, const EventStorage::FetchEnd& end);
    void rosterReceived();
    void rosterItemAdded(const talk::RosterItem& rosterItem);
    void rosterItemUpdated(const talk::RosterItem& oldRosterItem, const talk::RosterItem& newRosterItem);
    void rosterItemRemoved(const talk::RosterItem& rosterItem);
    void subscriptionItemAdded(const talk::Subscription& subscription);
    void subscriptionItemRemoved(const talk::Subscription& subscription);
    void subscriptionsCountChanged(qulonglong count);
    void addressBookReceived();
    void addressBookItemAdded(const talk::ContactInfo& addressBookItem);
    void addressBookItemUpdated(const talk::ContactInfo& addressBookItem);
    void addressBookItemRemoved(const talk::ContactInfo& addressBookItem);
    void contactInfoReceived();
    void contactInfoAdded(const QString& jid);
    void contactInfoUpdated(const QString& jid);
    void contactInfoRemoved(const QString& jid);
    void followupReceived(const QList<talk::ContactInfo>& followup);
    void followupItemAdded(const talk::ContactInfo& followupItem);
    void followupItemUpdated(const talk::ContactInfo& followupItem);
    void followupItemRemoved(const talk::ContactInfo& followupItem);
    void followupCountChanged(qulonglong count);
    void privacyItemsReceived();
    void privateSessionAdded(const QString& conversationId);
    void privateSessionUpdated(const QString& conversationId);
    void privateSessionRemoved(const QString& conversationId);
    void privateRequestsCountChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct OwnJid
    {
        QString bare;
        QString full;
    };

    void connectEngineSignals();
    void connectMediaEngine();
    void onLoginCompleted(const nuvv::IJid* jid);
    void onLoginFailed(nuvv::NUVV_TALK_ERROR_CODE error);
    void onConnectionLost(nuvv::NUVV_DISCONNECT_REASON reason);
    void onPresenceChange(const nuvv::IStatus* engineStatus);
    void onPresenceListReceived(const nuvv::IList* list);
    void onNotifyAPILogFilesRotation();
    void onNuvvNotificationReceived(const char* text);
    void onNuvvXMLNotificationReceived(const char* xml);
    void onSystemMessageArrived(const char* subject, const char* message);
    void onPrivateSessionNotification(const nuvv::IPrivateSessionNotification* notification);
    void onRosterReceived(const nuvv::IList* roster, const nuvv::IList* groupNames, const nuvv::IList* subscriptions,
                          uint64_t version);
    void onContactInfoListReceived(const nuvv::IList* list, uint64_t version);
    void onPrivacyListReceived(const nuvv::IList* list, uint64_t version);
    void onAddressBookReceived(const nuvv::IList* list, uint64_t version);
    void onFollowupsReceived(const nuvv::IList* list, uint64_t version);
    void onRosterItemChanged(const nuvv::IRosterItem* item, uint64_t version);
    void onSubscriptionChanged(const nuvv::ISubscription* subscription, uint64_t version);
    void onAddressBookItemChanged(const nuvv::IAddressBookItem* item, uint64_t version);
    void onContactInfoChanged(const nuvv::IContactInfo* contact, uint64_t version);
    void onFollowupChanged(const nuvv::IFollowup* followup, uint64_t version);
    void onPrivacyListChanged(const nuvv::IList* list, uint64_t version);
    void updateRosterItem(const RosterItem& item);
    // Keeps, shows and sends a change the user makes now (an address-book entry, contact
    // info or follow-up as `contact`); false when there is no session or the record makes
    // no engine object.
    bool makeListChange(UnconfirmedListChanges::List list, const QString& key, const QJsonObject& record,
                        const ContactInfo* contact = nullptr);
    bool sendListChange(const UnconfirmedListChanges::Change& change, const ContactInfo* contact = nullptr);
    void showListChange(const UnconfirmedListChanges::Change& change, const ContactInfo* contact = nullptr);
    // The cache of a list of contacts (address book, contact infos, follow-ups); null for another list.
    QHash<QString, ContactInfo>* contactCache(UnconfirmedListChanges::List list);
    void showContact(UnconfirmedListChanges::List list, const ContactInfo& contact);
    void unshowListChange(const UnconfirmedListChanges::Change& change);
    void endPrivateSessionOf(const QString& jid);
    // Takes the conversation's unanswered request out: the requester's full JID, or
    // empty when there was none.
    QString takePendingPrivateRequest(const QString& conversationId);
    // Forgets every session, request and timer, telling nobody.
    void clearPrivateSessions();
    // Activity in a conversation whose session is active on this device starts its
    // idle period again.
    void restartInactivityTimerIfActive(const QString& conversationId);
    void onRoomsReceived(const nuvv::IList* list, uint64_t version);
    void onRoomAddedOrRemoved(const nuvv::IRoom* room, bool added, uint64_t version);
    void onRoomUpdated(const nuvv::IRoom* room, uint64_t version);
    void onConversationsReceived(const char* requestId, const nuvv::IList* list, uint64_t version);
    void onConversationCreatedOrRemoved(const nuvv::IConversation* conversation, bool created, const nuvv::IJid* jid,
                                        uint64_t version);
    void onConversationRenamed(const nuvv::IConversation* conversation, uint64_t version);
    void onConversationParticipantsChanged(const nuvv::IConversation* conversation, uint64_t version);
    void onConversationInfoReceived(const nuvv::IConversation* conversation);
    // Asks the engine for the group; its address, or empty when the engine makes none.
    QString postCreation(const QString& jid, const QList<Participant>& participants, const QString& name);
    // Reads the account's kept group changes; false when some did not read.
    bool openKeptGroupChanges(const QString& path);
    // Keeps a change the user makes to a group now, and sends it.
    void makeGroupChange(const KeptChange& change);
    // Sends a kept change of a group under the id it was made with.
    void sendGroupChange(const KeptChange& change);
    // The service took the group change of that id, now or before: it waits no more.
    void settleGroupChange(const QString& changeId);
    // The service refused the group change of that id: it waits no more, and the user is
    // told. False when no change of that id waits.
    bool refuseGroupChange(const QString& conversationId, const QString& changeId);
    // The service's word on a kept group: made, sent again, or not made after its tries.
    void settleKeptCreation(const Conversation& info);
    void dropKeptCreation(const QString& jid);
    // The kept group will not be made: it is not asked for again, and the user is told.
    void giveUpKeptCreation(const QString& jid);
    void onConversationUpdated(const nuvv::IDateTime* time, uint64_t number);
    void onUnreadCountChanged(uint64_t count);
    // Caches the conversation unless its private session is active, and tells.
    void updateConversation(const Conversation& conversation);
    // Counts the conversation as unread through a shown event, or no longer; tells the
    // new count when that changes.
    void setUnreadShown(const QString& conversationId, bool unread);
    // Moves the conversation to a shown event that is still shown.
    void moveConversationTo(const EventStorage::Event& event);
    // A conversation as the service tells it, with what this session shows of it alone.
    Conversation withShownEvents(Conversation conversation);
    // The end of a call that another device of the user (or the service, for a device that
    // never told) stored: the chat's item of the call, shown as created until then, takes
    // it. A call that another device answered keeps the end this device gave it.
    void showCallEndFromService(const EventStorage::Event& end);
    // The event as this device shows it: its own end of a call another device answered in
    // place of the service's.
    EventStorage::Event asSeenHere(const EventStorage::Event& event) const;
    // The service's word on a conversation without the newest item a blocked member brought
    // to it; the service counts nothing of his unread.
    Conversation withoutBlockedAttention(Conversation conversation);
    // Drops the event from the shown ones; false when it was not among them.
    bool takeShownEvent(const EventStorage::Event& event);
    // Adds or replaces a shown event, kept across restarts outside private sessions.
    void keepShownEvent(const EventStorage::Event& event);
    // What the last run of the account left shown: its transfers under way are kept as
    // failed, the events the service refused are shown again.
    void restoreShownEvents();
    void onOnlineItemReceived(const nuvv::IOnlineItem* item);
    static bool isSentByEngine(int type);
    // The event as sent now: a version of a message stamped with this moment.
    static EventStorage::Event madeNow(const EventStorage::Event& event);
    // The service's copy of an event this account sent settles what waits of it in the
    // outbox; false when a newer version waits, and the copy is not to be shown.
    bool settleOutboxWith(const EventStorage::Event& copy);
    // The version of the conversation's message that waits in the outbox, made after `copy`;
    // an invalid event when none does.
    EventStorage::Event newerWaitingVersion(const QString& conversationId, const EventStorage::Event& copy) const;
    void postToEngine(const EventStorage::Event& event);
    void deleteHistory(const QString& conversationId);
    // The outbox's id of the conversation's whole-history deletion: one waits per chat.
    static QString historyDeletionId(const QString& conversationId);
    // The engine keeps the event in the conversation's history.
    void storeInEngine(const EventStorage::Event& event);
    void dropUnkeptOutbox();
    void sendDeletions(const QString& conversationId, const QList<EventStorage::Event>& events);
    // The cached conversation's last activity is none when it is one of `deleted`.
    void forgetLastActivity(const QString& conversationId, const QList<EventStorage::Event>& deleted);
    void onItemRefused(const nuvv::IJid* conversation, const char* id);
    void onListChangeRefused(nuvv::NUVV_LIST_CHANGE change, const char* key, const char* reason,
                             const char* changeId);
    void onListChangeAnswered(const char* changeId);
    void onHistoryReceived(const nuvv::IHistoryRequest* request, const nuvv::IList* items);
    void onHistoryRequestFinished(const nuvv::IHistoryRequest* request, nuvv::NUVV_HISTORY_END end);
    // Ends every fetch that waits as not answered.
    void dropFetches();
    // Runs `write` on the caches that other threads read, holding their lock.
    void writeCaches(const std::function<void()>& write);

    void readUpdateNotification(QXmlStreamReader& reader);
    void readSettingsNotification(QXmlStreamReader& reader);
    // The version rule: false when `version` is the stored one, else stores it.
    static bool takeVersion(quint64& stored, uint64_t version);
    // After a login: the account's files of changes that wait for the service open, and what
    // they keep goes out again, whatever its kind, in the order the user made it.
    void openKeptChanges();
    void resendKeptChanges();
    // The place of a change the user makes now among all the account's changes.
    qint64 nextChangeOrder() { return ++m_lastChangeOrder; }
    OwnJid currentOwnJid() const;
    void storeOwnJid(const nuvv::IJid* jid) const;

    nuvv::ITalk* m_engine = nullptr;
    MediaEngine* m_mediaEngine = nullptr;
    QPointer<PresenceStore> m_presenceStore;
    // The engine's own JID object changes on the GUI thread at login and logout, so
    // other threads read this copy, refreshed whenever the GUI thread looks.
    mutable QMutex m_ownJidMutex;
    mutable OwnJid m_ownJid;
    // The latest private-session state per conversation; ended sessions are dropped.
    QHash<QString, EventStorage::PrivateSessionEvent> m_privateSessions;
    // Conversation to the full JID of the contact's device that asked.
    QHash<QString, QString> m_pendingPrivateRequests;
    // Inactivity timers, at most one per conversation, both ways.
    QHash<int, QString> m_timerConversations;
    QHash<QString, int> m_conversationTimers;
    // Guards the caches that pool threads read (roster, address book, contact infos,
    // privacy list, conversations and their infos, rooms). Only the GUI thread writes them, so it reads
    // without the lock and takes it only to write.
    mutable QReadWriteLock m_cacheLock;
    QHash<QString, RosterItem> m_roster;
    QHash<QString, Subscription> m_subscriptions;
    QHash<QString, ContactInfo> m_addressBook;
    QHash<QString, ContactInfo> m_contactInfos;
    QHash<QString, ContactInfo> m_followups;
    QHash<QString, PrivacyItem> m_privacyItems;
    UnconfirmedListChanges m_unconfirmedListChanges;
    // Per change shown before the service answered it, the entry as it was ({} for none).
    QHash<QString, QJsonObject> m_shownBefore;
    // The roster version also covers the contact requests.
    quint64 m_rosterVersion = 0;
    quint64 m_addressBookVersion = 0;
    quint64 m_contactInfoVersion = 0;
    quint64 m_followupsVersion = 0;
    quint64 m_privacyVersion = 0;
    quint64 m_roomsVersion = 0;
    struct PendingCreation
    {
        QString jid;
        QString id;
        bool flag = false;
    };
    QHash<QString, Conversation> m_conversations;
    QHash<QString, Conversation> m_conversationInfos;
    // Group creations the engine has not confirmed yet, by the new group's JID.
    QHash<QString, PendingCreation> m_pendingCreations;
    // Changes of groups (creations, people added and removed, renames, leaving) the service
    // has not confirmed, in the account's file: after restarts too.
    QList<KeptChange> m_keptGroupChanges;
    QString m_keptGroupChangesPath;
    QHash<QString, Room> m_rooms;
    quint64 m_conversationsVersion = 0;
    quint64 m_unreadConversationsCount = 0;
    Outbox m_outbox;
    // Events shown but not kept yet, by conversation, and those of them that outlive the
    // process.
    QHash<QString, QList<EventStorage::Event>> m_shownEvents;
    Outbox m_keptShown;
    // Events deleted from their chat here that the engine has not confirmed yet: sent
    // again at every login, after restarts too.
    Outbox m_pendingDeletions;
    // Those of them the service refused since the last turn of the event loop.
    QHash<QString, QSet<QString>> m_refusedDeletions;
    // Conversations unread through a shown event only: the service does not count them.
    QSet<QString> m_unreadShown;
    // Conversations whose whole history this session deleted, with the time: a call or
    // transfer of before that ends later is not kept.
    QHash<QString, QDateTime> m_deletedHistories;
    // The ends of calls that another device of the account answered, as this one saw
    // them: the service keeps the answering device's end, and this device shows its own,
    // after restarts too.
    Outbox m_callsAnsweredElsewhere;
    // The fetches that wait for their answer, by id: a history fetch's conversation and the
    // earliest engine time its answer held so far, or a page of the conversation list.
    struct Fetch
    {
        QString conversationId;
        QDateTime oldest;
        bool conversationList = false;
    };
    // The id of a new fetch that waits for its answer.
    QString addFetch(const Fetch& fetch);
    QHash<QString, Fetch> m_fetches;
    quint64 m_lastFetch = 0;
    // The order of the latest change kept in any of the account's files (KeptChange::order).
    qint64 m_lastChangeOrder = 0;
};

// Reached by paid calls only, never by a chat: a telephone number, or a phone-book entry that
// names no account of the service. The phone book keeps a user's entry under her JID, and she
// stays a user: her chat, her calls.
bool isPaidCallOnly(const Talk* talk, const QString& jid);

} // namespace talk

Q_DECLARE_METATYPE(nuvv::NUVV_TALK_ERROR_CODE)
Q_DECLARE_METATYPE(nuvv::NUVV_DISCONNECT_REASON)
Q_DECLARE_METATYPE(talk::UnconfirmedListChanges::Change)
