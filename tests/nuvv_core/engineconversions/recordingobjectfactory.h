/*
 * Simulated engine objects that behave as their base classes do and also write down how the client
 * uses them. RecordingObjectFactory overrides the create calls and builds objects through make(),
 * giving each a pointer to the factory's own log and a label. From then on a setter call passes
 * through an override that appends a line and then calls the base setter, so the simulation still
 * holds the real values. Lines from different objects land in one shared list, which shows their
 * order across objects. Because objects point into the factory, they must be released before it is
 * destroyed.
 */
#pragma once

#include "nuvv/iobjectfactory.h"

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
#include "sim/objectfactory.h"
#include "sim/participant.h"
#include "sim/privacylistitem.h"
#include "sim/privatesession.h"
#include "sim/proxy.h"
#include "sim/rosteritem.h"
#include "sim/sharedcontact.h"
#include "sim/status.h"
#include "sim/sticker.h"
#include "sim/subscription.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace NuvvTest {

// What the client did with the engine's objects, one line per call, in order:
// "createJid \"a@x\"", "Message.setId \"m1\"", "Jid<a@x>.release". Texts show their bytes:
// printable ASCII as it stands, everything else as \xNN, so encodings can be told apart.
struct RecordingLog
{
    // Factory and objects append here directly, so the position in the list is the order of the
    // calls. Tests compare the whole list, so an extra, missing or swapped call fails them.
    QStringList lines;
    // Objects made by the factory and not yet freed.
    int live = 0;

    static QString text(const char* text);
    // Takes bytes that are already encoded. The caller picks the encoding, and the log then shows
    // the difference: an e with an acute accent reads \xc3\xa9 in UTF-8 and \xe9 in Latin-1.
    static QString text(const QByteArray& bytes);
    static QString object(const nuvv::IObject* object);
    // Writes the value of the time and not a label, with seconds and milliseconds around a dot, as
    // in 1700000000.123. This is how a setter line shows which instant was passed.
    static QString time(const nuvv::IDateTime* time);
};

// Every recorded object can name itself for the log.
class RecordedObject
{
public:
    // This base is separate from the engine interfaces, so one type covers messages, lists and
    // JIDs alike. Its virtual functions allow a dynamic_cast from an engine pointer to reach
    // label().
    virtual ~RecordedObject() = default;
    virtual QString label() const = 0;
};

// A simulated engine object that writes its setter calls and its release to the log.
template<class Base>
class Recorded : public Base, public RecordedObject
{
public:
    // The arguments after the label go to the constructor of the simulated class unchanged.
    // Derived classes inherit this constructor, so make() can build them with the same argument
    // order: log, label, then whatever Base needs.
    template<class... Args>
    Recorded(RecordingLog* log, QString label, Args&&... args)
        : Base(std::forward<Args>(args)...)
        , m_log(log)
        , m_label(std::move(label))
    {
        // Counted in the constructor and taken off in the destructor, not in release(). The count
        // therefore follows the real lifetime, also for objects freed by another object that took
        // them over.
        ++m_log->live;
    }
    ~Recorded() override { --m_log->live; }

    QString label() const override { return m_label; }
    void release() override
    {
        // The line is written first because the base release may free this object, and m_label and
        // m_log must not be read after that.
        record(QStringLiteral("release"));
        Base::release();
    }

protected:
    // Builds lines such as: Field.release. The label is the one given at construction, so two
    // objects with the same label cannot be told apart in the log.
    void record(const QString& call) { m_log->lines.append(m_label + QLatin1Char('.') + call); }
    // Joins the setter name and its arguments with single spaces, as in: Status.setPresence 5 1.
    // Arguments arrive already formatted; texts carry their own quotes, so an empty one is still
    // visible as a pair of quotes.
    void record(const char* setter, const QStringList& arguments)
    {
        record(QLatin1String(setter) + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
    }

    // Not owned. It points to the log member of the factory that made the object, and the
    // destructor still writes through it.
    RecordingLog* m_log;
    QString m_label;
};

// These macros expect the class to define Base and to have record() in scope. The setter's name is
// turned into the logged text, so the line cannot drift from the method it overrides. Recording
// comes before the base call, so a setter's own line stands ahead of anything the base call might
// log.
#define NUVV_RECORD_TEXT(Setter)                                                                                       \
    void Setter(const char* value) override                                                                            \
    {                                                                                                                  \
        record(#Setter, {RecordingLog::text(value)});                                                                  \
        Base::Setter(value);                                                                                           \
    }
// Logs the label of the JID object passed in, as in Jid<c@x>, which ties the setter line to the
// earlier createJid line.
#define NUVV_RECORD_JID(Setter)                                                                                        \
    void Setter(const nuvv::IJid* value) override                                                                      \
    {                                                                                                                  \
        record(#Setter, {RecordingLog::object(value)});                                                                \
        Base::Setter(value);                                                                                           \
    }
#define NUVV_RECORD_NUMBER(Setter, Type)                                                                               \
    void Setter(Type value) override                                                                                   \
    {                                                                                                                  \
        record(#Setter, {QString::number(value)});                                                                     \
        Base::Setter(value);                                                                                           \
    }

// The macros and the two written-out overrides decide what is logged. A base setter without an
// override here still works but leaves no line, so a new setter used by the client needs an entry.
// The order of the entries has no effect on the log.
class RecordingMessage : public Recorded<nuvv::sim::Message>
{
public:
    using Base = nuvv::sim::Message;
    using Recorded::Recorded;
    NUVV_RECORD_JID(setConversation)
    NUVV_RECORD_TEXT(setId)
    NUVV_RECORD_TEXT(setBody)
    NUVV_RECORD_TEXT(setHtmlBody)
    void setModifiedTime(const nuvv::IDateTime* time) override
    {
        record("setModifiedTime", {RecordingLog::time(time)});
        Base::setModifiedTime(time);
    }
    // The three values share one line because they arrive in one call: the quoted id, the author's
    // label and the quoted body.
    void setReplyTo(const char* id, const nuvv::IJid* author, const char* body) override
    {
        record("setReplyTo", {RecordingLog::text(id), RecordingLog::object(author), RecordingLog::text(body)});
        Base::setReplyTo(id, author, body);
    }
};

class RecordingSticker : public Recorded<nuvv::sim::Sticker>
{
public:
    using Base = nuvv::sim::Sticker;
    using Recorded::Recorded;
    NUVV_RECORD_TEXT(setId)
    NUVV_RECORD_JID(setConversation)
    NUVV_RECORD_NUMBER(setCategoryId, int)
    NUVV_RECORD_NUMBER(setStickerId, int)
    NUVV_RECORD_TEXT(setUrl)
    void setCustomData(const char* key, const char* value) override
    {
        record("setCustomData", {RecordingLog::text(key), RecordingLog::text(value)});
        Base::setCustomData(key, value);
    }
};

class RecordingCloudFile : public Recorded<nuvv::sim::CloudFile>
{
public:
    using Base = nuvv::sim::CloudFile;
    using Recorded::Recorded;
    NUVV_RECORD_TEXT(setId)
    NUVV_RECORD_JID(setConversation)
    NUVV_RECORD_TEXT(setUrl)
    NUVV_RECORD_TEXT(setThumbnailUrl)
    NUVV_RECORD_NUMBER(setSize, int64_t)
    NUVV_RECORD_TEXT(setName)
    NUVV_RECORD_TEXT(setMimeType)
    NUVV_RECORD_TEXT(setHash)
    NUVV_RECORD_NUMBER(setHeight, int)
    NUVV_RECORD_NUMBER(setWidth, int)
    NUVV_RECORD_NUMBER(setDuration, int)
};

class RecordingSharedContact : public Recorded<nuvv::sim::SharedContact>
{
public:
    using Base = nuvv::sim::SharedContact;
    using Recorded::Recorded;
    NUVV_RECORD_TEXT(setId)
    NUVV_RECORD_JID(setConversation)
    NUVV_RECORD_JID(setContact)
};

class RecordingGeoLocation : public Recorded<nuvv::sim::GeoLocation>
{
public:
    using Base = nuvv::sim::GeoLocation;
    using Recorded::Recorded;
    NUVV_RECORD_TEXT(setId)
    NUVV_RECORD_JID(setConversation)
    NUVV_RECORD_NUMBER(setLatitude, double)
    NUVV_RECORD_NUMBER(setLongitude, double)
};

class RecordingChatState : public Recorded<nuvv::sim::ChatState>
{
public:
    using Base = nuvv::sim::ChatState;
    using Recorded::Recorded;
    NUVV_RECORD_JID(setConversation)
    NUVV_RECORD_TEXT(setId)
    NUVV_RECORD_NUMBER(setState, int)
};

class RecordingPrivateSession : public Recorded<nuvv::sim::PrivateSession>
{
public:
    using Base = nuvv::sim::PrivateSession;
    using Recorded::Recorded;
    NUVV_RECORD_JID(setConversation)
    NUVV_RECORD_NUMBER(setState, int)
    NUVV_RECORD_NUMBER(setReason, int)
};

class RecordingSubscription : public Recorded<nuvv::sim::Subscription>
{
public:
    using Base = nuvv::sim::Subscription;
    using Recorded::Recorded;
    NUVV_RECORD_JID(setJid)
    NUVV_RECORD_TEXT(setMessage)
    NUVV_RECORD_NUMBER(setSubscriptionType, int)
};

class RecordingRosterItem : public Recorded<nuvv::sim::RosterItem>
{
public:
    using Base = nuvv::sim::RosterItem;
    using Recorded::Recorded;
    NUVV_RECORD_JID(setJid)
    NUVV_RECORD_TEXT(setGroup)
    NUVV_RECORD_NUMBER(setSubscriptionState, int)
};

class RecordingProxy : public Recorded<nuvv::sim::Proxy>
{
public:
    using Base = nuvv::sim::Proxy;
    using Recorded::Recorded;
    NUVV_RECORD_NUMBER(setType, uint8_t)
    NUVV_RECORD_TEXT(setHost)
    NUVV_RECORD_NUMBER(setPort, uint16_t)
    NUVV_RECORD_TEXT(setUser)
    NUVV_RECORD_TEXT(setPassword)
};

class RecordingPrivacyListItem : public Recorded<nuvv::sim::PrivacyListItem>
{
public:
    using Base = nuvv::sim::PrivacyListItem;
    using Recorded::Recorded;
    // This setter takes the address as text and not as an IJid, so no createJid line goes with it.
    NUVV_RECORD_TEXT(setJid)
    NUVV_RECORD_NUMBER(setAction, int)
};

class RecordingStatus : public Recorded<nuvv::sim::Status>
{
public:
    using Base = nuvv::sim::Status;
    using Recorded::Recorded;
    void setPresence(int presence, int priority) override
    {
        record("setPresence", {QString::number(presence), QString::number(priority)});
        Base::setPresence(presence, priority);
    }
    NUVV_RECORD_TEXT(setMessage)
    NUVV_RECORD_NUMBER(setCapabilities, int)
};

class RecordingField : public Recorded<nuvv::sim::Field>
{
public:
    using Base = nuvv::sim::Field;
    using Recorded::Recorded;
    NUVV_RECORD_TEXT(setId)
    NUVV_RECORD_TEXT(setName)
    NUVV_RECORD_TEXT(setValue)
    NUVV_RECORD_NUMBER(setType, int)
    NUVV_RECORD_NUMBER(setCode, int)
};

// Shared by the contact classes and the address book item. Only the field's label is logged; its
// contents are already in the log from the field's own setters.
#define NUVV_RECORD_ADD_FIELD                                                                                          \
    void addField(const nuvv::IField* field) override                                                                  \
    {                                                                                                                  \
        record("addField", {RecordingLog::object(field)});                                                            \
        Base::addField(field);                                                                                         \
    }

// One template serves several simulated contact types that have the same setters. What tells them
// apart in the log is the label given by the factory.
template<class Contact>
class RecordingContact : public Recorded<Contact>
{
public:
    using Base = Contact;
    using Recorded<Contact>::Recorded;
    using Recorded<Contact>::record;
    // The base class depends on the template parameter, so a plain call to record() would not be
    // looked up there. The using declaration for record above is what lets the macros compile
    // here.
    NUVV_RECORD_JID(setJid)
    NUVV_RECORD_ADD_FIELD
};

class RecordingAddressBookItem : public Recorded<nuvv::sim::AddressBookItem>
{
public:
    using Base = nuvv::sim::AddressBookItem;
    using Recorded::Recorded;
    NUVV_RECORD_TEXT(setId)
    NUVV_RECORD_ADD_FIELD
};

#undef NUVV_RECORD_ADD_FIELD

class RecordingList : public Recorded<nuvv::sim::List>
{
public:
    using Base = nuvv::sim::List;
    using Recorded::Recorded;
    // Logs the label of the item, so the order of the elements can be checked. The item pointer is
    // not const, unlike those of the other recorded setters.
    void append(nuvv::IObject* item) override
    {
        record("append", {RecordingLog::object(item)});
        Base::append(item);
    }
};

#undef NUVV_RECORD_TEXT
#undef NUVV_RECORD_JID
#undef NUVV_RECORD_NUMBER

// The engine's object factory as the client sees it, logging every object it makes and
// every setter called on those objects. Objects the client never uses come from the
// simulation unrecorded.
class RecordingObjectFactory : public nuvv::sim::ObjectFactory
{
public:
    // Public so that tests can read the lines and the live count. Recorded objects keep its
    // address, so the factory must stay where it is while objects exist.
    RecordingLog log;

    nuvv::IMessage* createMessage() override;
    nuvv::ISubscription* createSubscription() override;
    nuvv::IRosterItem* createRosterItem() override;
    // The reserved size is a parameter here and is part of the logged call, as in:
    // createRosterItemList 0. List calls without that parameter are logged by name alone.
    nuvv::IList* createRosterItemList(int reserved) override;
    nuvv::IJid* createJid(const char* jid) override;
    nuvv::IProxy* createProxy() override;
    nuvv::IDevice* createDevice(const char* id, const char* name) override;
    nuvv::IDateTime* createDateTime(int64_t seconds, int milliseconds) override;
    nuvv::IGeoLocation* createGeoLocation() override;
    nuvv::IChatState* createChatState() override;
    nuvv::IList* createJidList(int reserved) override;
    nuvv::IList* createEventReferenceList() override;
    nuvv::ISharedContact* createSharedContact() override;
    nuvv::IEventReference* createEventReference(const char* id, const nuvv::IDateTime* time) override;
    nuvv::ICloudFile* createCloudFile() override;
    nuvv::IConversationChange* createConversationChange(const nuvv::IJid* conversation,
                                                        const nuvv::IList* participants) override;
    nuvv::IConversationRename* createConversationRename(const nuvv::IJid* conversation, const char* name) override;
    nuvv::ISticker* createSticker() override;
    nuvv::IPrivateSession* createPrivateSession(int state, int reason, int mode) override;
    nuvv::IHistoryRequest* createHistoryRequest(const nuvv::IJid* conversation, const nuvv::IDateTime* from,
                                                const nuvv::IDateTime* to, int limit, int flags, const char* id) override;
    // Takes a JID that is not const, unlike the other calls that receive one. The client does not
    // release this JID afterwards.
    nuvv::IParticipant* createParticipant(nuvv::IJid* jid) override;
    nuvv::IList* createParticipantList() override;
    nuvv::IStatus* createStatus() override;
    nuvv::IList* createPrivacyList(int reserved) override;
    nuvv::IPrivacyListItem* createPrivacyListItem() override;
    nuvv::IField* createField() override;
    nuvv::IContactInfo* createContactInfo() override;
    nuvv::IFollowup* createFollowup() override;
    nuvv::IAddressBookItem* createAddressBookItem() override;

private:
    // T must be a class with the Recorded constructor. The result is a raw pointer with one owner,
    // the caller, who ends it with release().
    template<class T, class... Args>
    T* make(const QString& call, QString label, Args&&... args)
    {
        // Logged before the object is built, so the create line comes ahead of anything logged by
        // the object itself.
        log.lines.append(call);
        return new T(&log, std::move(label), std::forward<Args>(args)...);
    }
    nuvv::IList* makeList(const QString& call);
};

} // namespace NuvvTest
