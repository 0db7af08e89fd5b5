#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QNetworkProxy;

namespace nuvv {
class IAddressBookItem;
class IChatState;
class ICloudFile;
class IContactInfo;
class IConversationChange;
class IConversationRename;
class IDateTime;
class IDevice;
class IField;
class IFollowup;
class IGeoLocation;
class IHistoryRequest;
class IJid;
class IList;
class IMessage;
class IObjectFactory;
class IPrivateSession;
class IProxy;
class ISharedContact;
class IStatus;
class ISticker;
class ISubscription;
} // namespace nuvv

namespace EventStorage {
class ChatStateEvent;
class CloudFileEvent;
class ConversationChangeEvent;
class ConversationRenameEvent;
class Event;
class GeoLocationEvent;
class MessageEvent;
class PrivateSessionEvent;
class SharedContactEvent;
class StickerEvent;
struct Request;
} // namespace EventStorage

// Engine objects filled from the client's events and records. Every object is made by
// the engine's object factory; the caller owns the result, hands it to the engine and
// releases it. Without a factory (no engine) there is no object.
namespace talk {

class ContactInfo;
class Device;
class Field;
class Participant;
class PrivacyItem;
class RosterItem;
class Status;
class Subscription;

// Owns an engine object for one call and releases it.
template<class T>
struct EngineReleaser
{
    void operator()(T* object) const { object->release(); }
};
template<class T>
using EnginePtr = std::unique_ptr<T, EngineReleaser<T>>;
template<class T>
EnginePtr<T> engineOwned(T* object)
{
    return EnginePtr<T>(object);
}

nuvv::IJid* toEngineJid(nuvv::IObjectFactory* factory, const QString& jid);
// Null for an invalid date-time.
nuvv::IDateTime* toEngineDateTime(nuvv::IObjectFactory* factory, const QDateTime& time);

nuvv::IMessage* toEngineMessage(nuvv::IObjectFactory* factory, const EventStorage::MessageEvent& event);
nuvv::ISticker* toEngineSticker(nuvv::IObjectFactory* factory, const EventStorage::StickerEvent& event);
nuvv::ICloudFile* toEngineCloudFile(nuvv::IObjectFactory* factory, const EventStorage::CloudFileEvent& event);
nuvv::ISharedContact* toEngineSharedContact(nuvv::IObjectFactory* factory,
                                            const EventStorage::SharedContactEvent& event);
nuvv::IGeoLocation* toEngineGeoLocation(nuvv::IObjectFactory* factory, const EventStorage::GeoLocationEvent& event);
nuvv::IChatState* toEngineChatState(nuvv::IObjectFactory* factory, const EventStorage::ChatStateEvent& event);
nuvv::IConversationChange* toEngineConversationChange(nuvv::IObjectFactory* factory,
                                                      const EventStorage::ConversationChangeEvent& event);
nuvv::IConversationRename* toEngineConversationRename(nuvv::IObjectFactory* factory,
                                                      const EventStorage::ConversationRenameEvent& event);
nuvv::IPrivateSession* toEnginePrivateSession(nuvv::IObjectFactory* factory,
                                              const EventStorage::PrivateSessionEvent& event);
// References naming the events for deletion; null for no events.
nuvv::IList* toEngineEventReferences(nuvv::IObjectFactory* factory, const QList<EventStorage::Event>& events);
nuvv::IHistoryRequest* toEngineHistoryRequest(nuvv::IObjectFactory* factory, const EventStorage::Request& request,
                                              const QString& id);

// An empty list for no participants.
nuvv::IList* toEngineParticipants(nuvv::IObjectFactory* factory, const QList<Participant>& participants);
// Null for no items. The pending flag and the time stay with the client.
nuvv::IList* toEngineRosterItems(nuvv::IObjectFactory* factory, const QList<RosterItem>& items);
nuvv::ISubscription* toEngineSubscription(nuvv::IObjectFactory* factory, const Subscription& subscription);
nuvv::IList* toEnginePrivacyList(nuvv::IObjectFactory* factory, const QList<PrivacyItem>& items);
// Own presence, announced with this client's capabilities.
nuvv::IStatus* toEngineStatus(nuvv::IObjectFactory* factory, const Status& status);
nuvv::IField* toEngineField(nuvv::IObjectFactory* factory, const Field& field);
// The contact's fields in the contact's order.
nuvv::IContactInfo* toEngineContactInfo(nuvv::IObjectFactory* factory, const ContactInfo& contact);
nuvv::IFollowup* toEngineFollowup(nuvv::IObjectFactory* factory, const ContactInfo& contact);
// The contact's first telephone field goes first, the other fields follow in order.
nuvv::IAddressBookItem* toEngineAddressBookItem(nuvv::IObjectFactory* factory, const ContactInfo& contact);
nuvv::IProxy* toEngineProxy(nuvv::IObjectFactory* factory, const QNetworkProxy& proxy);
// Null for the null device.
nuvv::IDevice* toEngineDevice(nuvv::IObjectFactory* factory, const Device& device);
nuvv::IList* toEngineJidList(nuvv::IObjectFactory* factory, const QStringList& jids);

} // namespace talk
