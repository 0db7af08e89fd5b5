/*
 * Creates the concrete simulation object behind each interface the client asks for. Every call
 * makes a new object and keeps no pointer to it, so the factory cannot free it later. Arguments go
 * to the constructors unchecked, and any rule about null or odd values lies with those classes.
 * The concrete class matters later: describeObject() recognizes objects by it.
 */
#include "sim/objectfactory.h"

#include "sim/addressbookitem.h"
#include "sim/chatstate.h"
#include "sim/cloudfile.h"
#include "sim/contactinfo.h"
#include "sim/conversationchange.h"
#include "sim/conversationrename.h"
#include "sim/datetime.h"
#include "sim/device.h"
#include "sim/eventreference.h"
#include "sim/field.h"
#include "sim/geolocation.h"
#include "sim/historyrequest.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/message.h"
#include "sim/participant.h"
#include "sim/privacylistitem.h"
#include "sim/privatesession.h"
#include "sim/proxy.h"
#include "sim/rosteritem.h"
#include "sim/sharedcontact.h"
#include "sim/status.h"
#include "sim/sticker.h"
#include "sim/streamencryption.h"
#include "sim/subscription.h"

namespace nuvv::sim {

IMessage* ObjectFactory::createMessage()
{
    return new Message;
}

IPrivacyListItem* ObjectFactory::createPrivacyListItem()
{
    return new PrivacyListItem;
}

ISubscription* ObjectFactory::createSubscription()
{
    return new Subscription;
}

IStatus* ObjectFactory::createStatus()
{
    return new Status;
}

IRosterItem* ObjectFactory::createRosterItem()
{
    return new RosterItem;
}

IList* ObjectFactory::createRosterItemList(int)
{
    // The number passed in is ignored, so 0 and 500 give the same kind of list. The list's type
    // does not tell what it is meant to hold.
    return new List;
}

IJid* ObjectFactory::createJid(const char* jid)
{
    return new Jid(jid);
}

IProxy* ObjectFactory::createProxy()
{
    return new Proxy;
}

IDevice* ObjectFactory::createDevice(const char* id, const char* name)
{
    // Both arguments are C strings, so swapping them would still compile.
    return new Device(id, name);
}

IContactInfo* ObjectFactory::createContactInfo()
{
    return new ContactInfo;
}

IDateTime* ObjectFactory::createDateTime(int64_t seconds, int milliseconds)
{
    // The result is not checked for validity here; describeObject() has a separate form for an
    // invalid time.
    return new DateTime(seconds, milliseconds);
}

IGeoLocation* ObjectFactory::createGeoLocation()
{
    return new GeoLocation;
}

IField* ObjectFactory::createField()
{
    return new Field;
}

IAddressBookItem* ObjectFactory::createAddressBookItem()
{
    return new AddressBookItem;
}

IChatState* ObjectFactory::createChatState()
{
    return new ChatState;
}

IList* ObjectFactory::createJidList(int)
{
    // The same class as the roster list, and the number is ignored here too.
    return new List;
}

IList* ObjectFactory::createEventReferenceList()
{
    return new List;
}

ISharedContact* ObjectFactory::createSharedContact()
{
    return new SharedContact;
}

IEventReference* ObjectFactory::createEventReference(const char* id, const IDateTime* time)
{
    return new EventReference(id, time);
}

ICloudFile* ObjectFactory::createCloudFile()
{
    return new CloudFile;
}

IConversationChange* ObjectFactory::createConversationChange(const IJid* conversation, const IList* participants)
{
    return new ConversationChange(conversation, participants);
}

IConversationRename* ObjectFactory::createConversationRename(const IJid* conversation, const char* name)
{
    return new ConversationRename(conversation, name);
}

ISticker* ObjectFactory::createSticker()
{
    return new Sticker;
}

IPrivateSession* ObjectFactory::createPrivateSession(int state, int reason, int mode)
{
    // Three plain integers in a row: the compiler cannot catch a changed order, so it has to match
    // the constructor's.
    return new PrivateSession(state, reason, mode);
}

IHistoryRequest* ObjectFactory::createHistoryRequest(const IJid* conversation, const IDateTime* from,
                                                     const IDateTime* to, int limit, int flags, const char* id)
{
    // The two times share one type, and so do limit and flags; keep the order the same as in the
    // constructor.
    return new HistoryRequest(conversation, from, to, limit, flags, id);
}

IParticipant* ObjectFactory::createParticipant(IJid* jid)
{
    // The JID arrives as a non-const pointer, unlike in the other calls here that take one, and
    // goes on to the constructor as it is.
    return new Participant(jid);
}

IList* ObjectFactory::createParticipantList()
{
    return new List;
}

IStreamEncryption* ObjectFactory::createStreamEncryption()
{
    return new StreamEncryption;
}

IList* ObjectFactory::createPrivacyList(int)
{
    // The number is ignored, as for the other lists that take one.
    return new List;
}

IFollowup* ObjectFactory::createFollowup()
{
    return new Followup;
}

} // namespace nuvv::sim
