#pragma once

#include "nuvv/sigslot.h"
#include "nuvv/types.h"

#include <cstddef>
#include <cstdint>

namespace nuvv {

class IObjectFactory;
class IMediaEngine;
class IJid;
class IList;
class IDateTime;
class IStatus;
class IMessage;
class ISubscription;
class IProxy;
class IContactInfo;
class IGeoLocation;
class IAddressBookItem;
class IChatState;
class ISharedContact;
class IHistoryRequest;
class IConversationChange;
class IConversationRename;
class ICloudFile;
class ISticker;
class IPrivateSession;
class IStreamEncryption;
class IFollowup;
class IRosterItem;
class IOnlineItem;
class IPrivacyListItem;
class IConversation;
class IPrivateSessionNotification;
class IRoom;

// The engine session: one signed-in user's connection to the chat service.
//
// Texts are UTF-8. Objects passed in are read during the call only; the caller keeps
// them. Objects returned are the session's and stay valid until the next call of the
// same operation, unless stated otherwise. Every signal is emitted on the thread that
// runs the session's event loop (the GUI thread); objects handed to a handler belong
// to the session and are valid during the handler only. Versions are the 64-bit
// versions of the lists the session keeps for the user.
class ITalk
{
public:
    virtual IObjectFactory* factory() = 0;
    // Answered by loginCompleted or loginFailed.
    virtual void login(const char* jid, const char* password) = 0;
    virtual void logout() = 0;
    virtual bool setPresence(const IStatus* status) = 0;
    virtual void sendMessage(const IMessage* message) = 0;
    virtual void sendSubscription(const ISubscription* subscription) = 0;
    // items: IRosterItem items.
    virtual void updateRosterItems(const IList* items) = 0;
    virtual void requestPrivacyLists(uint64_t version) = 0;
    // items: IPrivacyListItem items.
    virtual void updatePrivacyItems(const IList* items) = 0;
    // The contact-list change that the next of sendSubscription, updateRosterItems,
    // updatePrivacyItems, updateContactInfo, updateAddressBookItem and updateFollowup sends:
    // an id made once when the user acted, and that moment in milliseconds since the epoch.
    // The service applies an id at most once and answers it (listChangeAnswered or
    // listChangeRefused) each time it comes; a change older than the service's latest of
    // that entry is refused. Applies to the next of those calls only. A group change
    // (createConversation, changeConversation, renameConversation) that follows it carries
    // the id too: the service applies it at most once and answers it with listChangeAnswered
    // each time it comes, or refuses it with itemRefused naming the group and the change's id.
    virtual void markNextListChange(const char* changeId, int64_t madeAt) = 0;
    virtual void setApiLogKey(const char* key, std::size_t length) = 0;
    virtual void setFirstApiLogFile(const char* path, uint64_t sizeLimit) = 0;
    virtual void setSecondApiLogFile(const char* path, uint64_t sizeLimit) = 0;
    virtual IMediaEngine* mediaEngine() = 0;
    // The signed-in user's full JID; not valid while logged out.
    virtual const IJid* ownJid() const = 0;
    virtual bool isLoggedIn() const = 0;
    // Logged in before and lost the connection: the session works offline.
    virtual bool isOffline() const = 0;
    // The service's own time, in milliseconds since the epoch, when the latest login
    // completed: the time it told, plus what its answer may have taken on the way (never
    // earlier than the service's time then); 0 before a login. A client stamps and compares
    // by it, not by the device's clock.
    virtual int64_t loginServiceTime() const = 0;
    virtual void setProxy(const IProxy* proxy) = 0;
    virtual void updateContactInfo(const IContactInfo* contact) = 0;
    virtual void setServer(const char* domain, int port) = 0;
    virtual void sendGeoLocation(const IGeoLocation* location) = 0;
    virtual void updateAddressBookItem(const IAddressBookItem* item) = 0;
    virtual void sendChatState(const IChatState* state) = 0;
    virtual void sendSharedContact(const ISharedContact* contact) = 0;
    virtual void fetchEvents(const IHistoryRequest* request) = 0;
    // The new conversation's JID, or null.
    virtual const IJid* createConversation(const IConversationChange* change, const char* name) = 0;
    virtual void changeConversation(const IConversationChange* change) = 0;
    virtual void renameConversation(const IConversationRename* rename) = 0;
    virtual void requestConversationInfo(const IJid* conversation) = 0;
    // A page of the conversation list; `id` is the asker's own, which the answer carries back.
    virtual void fetchConversations(const IDateTime* from, const IDateTime* to, int limit, int offset, int flags,
                                    const char* id) = 0;
    virtual int featureVersion(int feature) const = 0;
    virtual void setLogDirectory(const char* path) = 0;
    virtual void setClientInfo(const char* clientType, const char* version) = 0;
    // events: IEventReference items; none at all deletes the whole history of the
    // conversation, and a reference without an id the history up to its time (the
    // service's), together with the items the references with an id name.
    virtual void deleteEvents(const IJid* conversation, const IList* events) = 0;
    // A null conversation marks every conversation read.
    virtual void markConversationRead(const IJid* conversation) = 0;
    virtual void sendCloudFile(const ICloudFile* file) = 0;
    virtual void requestRoster(uint64_t version) = 0;
    virtual void requestAddressBook(uint64_t version) = 0;
    virtual void requestContactInfo(uint64_t version) = 0;
    virtual void postLoginSetup(int flags) = 0;
    virtual const char* version() const = 0;
    virtual void sendSticker(const ISticker* sticker) = 0;
    virtual void sendPrivateSessionState(const IPrivateSession* state) = 0;
    virtual void sendScreenshotNotification(const IJid* conversation) = 0;
    virtual void requestRooms(uint64_t version) = 0;
    virtual bool initStreamEncryption(IStreamEncryption* encryption, const IJid* conversation, bool encrypt) = 0;
    virtual void requestFollowups(uint64_t version) = 0;
    virtual void updateFollowup(const IFollowup* followup) = 0;
    virtual void storeHistoryEvent(const IJid* conversation, const IJid* author, const char* id, int flags,
                                   const char* data, std::size_t length) = 0;
    virtual void release() = 0;

    sigslot::signal1<const IJid*> loginCompleted;
    sigslot::signal1<NUVV_TALK_ERROR_CODE> loginFailed;
    sigslot::signal1<NUVV_DISCONNECT_REASON> connectionLost;
    sigslot::signal1<const IStatus*> presenceChanged;
    // IStatus items.
    sigslot::signal1<const IList*> presenceListReceived;
    // IRosterItem items, group names (IText items), ISubscription items.
    sigslot::signal4<const IList*, const IList*, const IList*, uint64_t> rosterReceived;
    sigslot::signal2<const IRosterItem*, uint64_t> rosterItemChanged;
    sigslot::signal2<const IList*, uint64_t> contactInfoListReceived;
    sigslot::signal2<const IContactInfo*, uint64_t> contactInfoChanged;
    sigslot::signal1<const IOnlineItem*> onlineItemReceived;
    // An item this session sent (the conversation, the item's id) was not delivered: the
    // service has no such recipient, or the recipient has not accepted the sender as a contact.
    sigslot::signal2<const IJid*, const char*> itemRefused;
    // A contact-list change this session sent was not taken and changed nothing: the list
    // would hold more entries than the service keeps, a value is not the text it must be,
    // or a later change of the entry stands. The kind of change, the entry's key as sent
    // (the contact's bare JID, the address-book entry's id), the service's reason and the
    // change's id (empty for a change sent without one).
    sigslot::signal4<NUVV_LIST_CHANGE, const char*, const char*, const char*> listChangeRefused;
    // The service holds the contact-list change of this id: applied now, or before.
    sigslot::signal1<const char*> listChangeAnswered;
    // The request and its IHistoryItem items.
    sigslot::signal2<const IHistoryRequest*, const IList*> historyReceived;
    sigslot::signal2<const ISubscription*, uint64_t> subscriptionChanged;
    sigslot::signal2<const IList*, uint64_t> privacyListReceived;
    sigslot::signal2<const IList*, uint64_t> privacyListChanged;
    sigslot::signal1<const char*> notificationReceived;
    sigslot::signal2<const IList*, uint64_t> addressBookReceived;
    sigslot::signal2<const IAddressBookItem*, uint64_t> addressBookItemChanged;
    sigslot::signal2<const char*, const char*> systemMessageArrived;
    sigslot::signal1<const char*> xmlNotificationReceived;
    // The answer to the conversation request of that id: its IConversation items, or no list
    // when it will not be answered (the session was offline).
    sigslot::signal3<const char*, const IList*, uint64_t> conversationsReceived;
    sigslot::signal4<const IConversation*, bool, const IJid*, uint64_t> conversationCreatedOrRemoved;
    sigslot::signal2<const IConversation*, uint64_t> conversationRenamed;
    sigslot::signal2<const IConversation*, uint64_t> conversationParticipantsChanged;
    sigslot::signal1<const IConversation*> conversationInfoReceived;
    // The request, once every part of its answer came, or once it will not be answered.
    sigslot::signal2<const IHistoryRequest*, NUVV_HISTORY_END> historyRequestFinished;
    sigslot::signal1<uint64_t> unreadCountChanged;
    sigslot::signal2<const IDateTime*, uint64_t> conversationUpdated;
    sigslot::signal1<const IPrivateSessionNotification*> privateSessionNotification;
    // Live items that reached the service while this session was offline.
    sigslot::signal1<const IOnlineItem*> pendingOnlineItemReceived;
    sigslot::signal2<const IList*, uint64_t> roomsReceived;
    sigslot::signal3<const IRoom*, bool, uint64_t> roomAddedOrRemoved;
    sigslot::signal2<const IRoom*, uint64_t> roomUpdated;
    sigslot::signal0<> apiLogFilesRotationNeeded;
    sigslot::signal2<const IList*, uint64_t> followupsReceived;
    sigslot::signal2<const IFollowup*, uint64_t> followupChanged;

protected:
    virtual ~ITalk() = default;
};

} // namespace nuvv
