/*
 * Single place where client code obtains engine objects without knowing their concrete classes.
 * Some methods return an object to be filled through its setters, others take the values at once.
 * Lists are made here too, and appending an object to one moves its ownership to the list.
 */
#pragma once

#include <cstdint>

namespace nuvv {

class IMessage;
class IPrivacyListItem;
class ISubscription;
class IStatus;
class IRosterItem;
class IList;
class IJid;
class IProxy;
class IDevice;
class IContactInfo;
class IDateTime;
class IGeoLocation;
class IField;
class IAddressBookItem;
class IChatState;
class ISharedContact;
class IEventReference;
class ICloudFile;
class IConversationChange;
class IConversationRename;
class ISticker;
class IPrivateSession;
class IHistoryRequest;
class IParticipant;
class IStreamEncryption;
class IFollowup;

// Makes the objects the client hands to the engine. The caller owns every result
// and releases it. Arguments are copied unless stated otherwise.
class IObjectFactory
{
public:
    virtual IMessage* createMessage() = 0;
    virtual IPrivacyListItem* createPrivacyListItem() = 0;
    virtual ISubscription* createSubscription() = 0;
    virtual IStatus* createStatus() = 0;
    virtual IRosterItem* createRosterItem() = 0;
    virtual IList* createRosterItemList(int reserved) = 0;
    // Text that does not parse still gives an object, so check isValid() rather than rely on a
    // null test.
    virtual IJid* createJid(const char* jid) = 0;
    virtual IProxy* createProxy() = 0;
    virtual IDevice* createDevice(const char* id, const char* name) = 0;
    virtual IContactInfo* createContactInfo() = 0;
    // Split a millisecond count before the call: 1500 ms is 1 second and 500 milliseconds.
    virtual IDateTime* createDateTime(int64_t seconds, int milliseconds) = 0;
    virtual IGeoLocation* createGeoLocation() = 0;
    virtual IField* createField() = 0;
    virtual IAddressBookItem* createAddressBookItem() = 0;
    virtual IChatState* createChatState() = 0;
    virtual IList* createJidList(int reserved) = 0;
    virtual IList* createEventReferenceList() = 0;
    virtual ISharedContact* createSharedContact() = 0;
    virtual IEventReference* createEventReference(const char* id, const IDateTime* time) = 0;
    virtual ICloudFile* createCloudFile() = 0;
    // The participant list is copied, so the caller still releases its own, which frees the
    // participants appended to it.
    virtual IConversationChange* createConversationChange(const IJid* conversation, const IList* participants) = 0;
    virtual IConversationRename* createConversationRename(const IJid* conversation, const char* name) = 0;
    virtual ISticker* createSticker() = 0;
    // The mode can be given only here, as IPrivateSession has no setter for it; the conversation
    // is set afterwards with setConversation().
    virtual IPrivateSession* createPrivateSession(int state, int reason, int mode) = 0;
    // Pass null for a bound the request does not have.
    virtual IHistoryRequest* createHistoryRequest(const IJid* conversation, const IDateTime* from,
                                                  const IDateTime* to, int limit, int flags, const char* id) = 0;
    // Takes over the JID.
    virtual IParticipant* createParticipant(IJid* jid) = 0;
    // Do not release a participant once it is appended: the list frees it.
    virtual IList* createParticipantList() = 0;
    virtual IStreamEncryption* createStreamEncryption() = 0;
    virtual IList* createPrivacyList(int reserved) = 0;
    virtual IFollowup* createFollowup() = 0;

protected:
    // Protected, so client code cannot delete the factory through this interface.
    virtual ~IObjectFactory() = default;
};

} // namespace nuvv
