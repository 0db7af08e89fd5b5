/*
 * Creates the engine's objects for tests and describes each creation as a line of text. The create
 * methods all end in make(), which gets the text of the call, a label for the new object and the
 * arguments for its constructor. The RecordingLog helpers turn texts, times and object pointers
 * into readable form. Objects passed as arguments appear by their labels, which ties a call to the
 * one that made its argument. A test that compares these lines depends on their exact format.
 */
#include "recordingobjectfactory.h"

namespace NuvvTest {

namespace {

using Jid = Recorded<nuvv::sim::Jid>;
using DateTime = Recorded<nuvv::sim::DateTime>;

} // namespace

QString RecordingLog::text(const char* text)
{
    // A null pointer gives the bare word null, while a text that reads null comes out in quotes,
    // so the two stay apart. The function is named with its class because the parameter hides its
    // name.
    return text ? RecordingLog::text(QByteArray(text)) : QStringLiteral("null");
}

// Works on bytes, not characters, and gives plain ASCII whatever the encoding. Printable bytes
// stay as they are, and others become \x with two hex digits, so a line feed shows as \x0a. The
// backslash is escaped too, or a real backslash followed by x0a would look the same as that line
// feed.
QString RecordingLog::text(const QByteArray& bytes)
{
    QString shown = QStringLiteral("\"");
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xe9 would be negative; the cast brings it to 0 to
        // 255 for the range checks and the hex digits.
        const auto byte = uchar(c);
        if (byte == '"' || byte == '\\') {
            shown += QLatin1Char('\\');
            shown += QLatin1Char(c);
        } else if (byte >= 0x20 && byte < 0x7f) {
            shown += QLatin1Char(c);
        } else {
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        }
    }
    return shown + QLatin1Char('"');
}

QString RecordingLog::object(const nuvv::IObject* object)
{
    if (!object)
        return QStringLiteral("null");
    // Casts across from the engine's interface to the recording base class. An object that doesn't
    // have this base gives null here and shows as (unrecorded).
    const auto* recorded = dynamic_cast<const RecordedObject*>(object);
    return recorded ? recorded->label() : QStringLiteral("(unrecorded)");
}

QString RecordingLog::time(const nuvv::IDateTime* time)
{
    if (!time)
        return QStringLiteral("null");
    // The milliseconds are padded to three digits: 5 seconds and 7 milliseconds give 5.007, where
    // 5.7 would read as 700 milliseconds.
    return QStringLiteral("%1.%2").arg(time->seconds()).arg(time->milliseconds(), 3, 10, QLatin1Char('0'));
}

nuvv::IMessage* RecordingObjectFactory::createMessage()
{
    // The first text describes the call, the second is the label of the object. Where an object is
    // made from values, these follow as the arguments of its constructor.
    return make<RecordingMessage>(QStringLiteral("createMessage"), QStringLiteral("Message"));
}

nuvv::ISubscription* RecordingObjectFactory::createSubscription()
{
    return make<RecordingSubscription>(QStringLiteral("createSubscription"), QStringLiteral("Subscription"));
}

nuvv::IRosterItem* RecordingObjectFactory::createRosterItem()
{
    return make<RecordingRosterItem>(QStringLiteral("createRosterItem"), QStringLiteral("RosterItem"));
}

nuvv::IList* RecordingObjectFactory::createRosterItemList(int reserved)
{
    // The reserved size goes into the text only; makeList() isn't given it, so it has no effect on
    // the list.
    return makeList(QStringLiteral("createRosterItemList %1").arg(reserved));
}

nuvv::IJid* RecordingObjectFactory::createJid(const char* jid)
{
    // The quoted and escaped form serves both the call and the label. A jid of abc has five
    // characters with its quotes, and mid(1, 3) leaves Jid<abc>.
    const QString text = RecordingLog::text(jid);
    // The label shows the text between the angle brackets without its quotes.
    return make<Jid>(QStringLiteral("createJid ") + text, QStringLiteral("Jid<%1>").arg(text.mid(1, text.size() - 2)),
                     jid);
}

nuvv::IProxy* RecordingObjectFactory::createProxy()
{
    return make<RecordingProxy>(QStringLiteral("createProxy"), QStringLiteral("Proxy"));
}

nuvv::IDevice* RecordingObjectFactory::createDevice(const char* id, const char* name)
{
    return make<Recorded<nuvv::sim::Device>>(
        QStringLiteral("createDevice %1 %2").arg(RecordingLog::text(id), RecordingLog::text(name)),
        QStringLiteral("Device"), id, name);
}

nuvv::IDateTime* RecordingObjectFactory::createDateTime(int64_t seconds, int milliseconds)
{
    // Has the same form as RecordingLog::time(), so 12 seconds and 5 milliseconds read 12.005 in
    // both. A change to one format needs the same change in the other.
    const QString shown = QStringLiteral("%1.%2").arg(seconds).arg(milliseconds, 3, 10, QLatin1Char('0'));
    return make<DateTime>(QStringLiteral("createDateTime ") + shown, QStringLiteral("DateTime<%1>").arg(shown),
                          seconds, milliseconds);
}

nuvv::IGeoLocation* RecordingObjectFactory::createGeoLocation()
{
    return make<RecordingGeoLocation>(QStringLiteral("createGeoLocation"), QStringLiteral("GeoLocation"));
}

nuvv::IChatState* RecordingObjectFactory::createChatState()
{
    return make<RecordingChatState>(QStringLiteral("createChatState"), QStringLiteral("ChatState"));
}

nuvv::IList* RecordingObjectFactory::createJidList(int reserved)
{
    return makeList(QStringLiteral("createJidList %1").arg(reserved));
}

nuvv::IList* RecordingObjectFactory::createEventReferenceList()
{
    return makeList(QStringLiteral("createEventReferenceList"));
}

nuvv::ISharedContact* RecordingObjectFactory::createSharedContact()
{
    return make<RecordingSharedContact>(QStringLiteral("createSharedContact"), QStringLiteral("SharedContact"));
}

nuvv::IEventReference* RecordingObjectFactory::createEventReference(const char* id, const nuvv::IDateTime* time)
{
    // The label holds the id alone. The time shows in the call by its own label, such as
    // DateTime<12.005>, or as null if there is none.
    const QString text = RecordingLog::text(id);
    return make<Recorded<nuvv::sim::EventReference>>(
        QStringLiteral("createEventReference %1 %2").arg(text, RecordingLog::object(time)),
        QStringLiteral("EventReference<%1>").arg(text.mid(1, text.size() - 2)), id, time);
}

nuvv::ICloudFile* RecordingObjectFactory::createCloudFile()
{
    return make<RecordingCloudFile>(QStringLiteral("createCloudFile"), QStringLiteral("CloudFile"));
}

nuvv::IConversationChange* RecordingObjectFactory::createConversationChange(const nuvv::IJid* conversation,
                                                                            const nuvv::IList* participants)
{
    // The participants appear as the label of their list, which doesn't name the entries; a test
    // that cares about them has to look into the list itself.
    return make<Recorded<nuvv::sim::ConversationChange>>(
        QStringLiteral("createConversationChange %1 %2")
            .arg(RecordingLog::object(conversation), RecordingLog::object(participants)),
        QStringLiteral("ConversationChange"), conversation, participants);
}

nuvv::IConversationRename* RecordingObjectFactory::createConversationRename(const nuvv::IJid* conversation,
                                                                            const char* name)
{
    // The conversation is shown by its label and the new name as a quoted text, so a name that
    // looks like a label can't be mistaken for an object.
    return make<Recorded<nuvv::sim::ConversationRename>>(
        QStringLiteral("createConversationRename %1 %2")
            .arg(RecordingLog::object(conversation), RecordingLog::text(name)),
        QStringLiteral("ConversationRename"), conversation, name);
}

nuvv::ISticker* RecordingObjectFactory::createSticker()
{
    return make<RecordingSticker>(QStringLiteral("createSticker"), QStringLiteral("Sticker"));
}

nuvv::IPrivateSession* RecordingObjectFactory::createPrivateSession(int state, int reason, int mode)
{
    // The arg() calls can follow one another here, since numbers never contain a place marker. The
    // order in the text is that of the constructor arguments.
    const QString call = QStringLiteral("createPrivateSession %1 %2 %3").arg(state).arg(reason).arg(mode);
    return make<RecordingPrivateSession>(call, QStringLiteral("PrivateSession"), state, reason, mode);
}

nuvv::IHistoryRequest* RecordingObjectFactory::createHistoryRequest(const nuvv::IJid* conversation,
                                                                    const nuvv::IDateTime* from,
                                                                    const nuvv::IDateTime* to, int limit, int flags,
                                                                    const char* id)
{
    // Six values always fill the line: a missing conversation or time is written as null, so
    // limit, flags and id keep their positions.
    return make<Recorded<nuvv::sim::HistoryRequest>>(QStringLiteral("createHistoryRequest %1 %2 %3 %4 %5 %6")
                                                         .arg(RecordingLog::object(conversation))
                                                         .arg(RecordingLog::object(from))
                                                         .arg(RecordingLog::object(to))
                                                         .arg(limit)
                                                         .arg(flags)
                                                         .arg(RecordingLog::text(id)),
                                                     QStringLiteral("HistoryRequest"), conversation, from, to, limit,
                                                     flags, id);
}

nuvv::IParticipant* RecordingObjectFactory::createParticipant(nuvv::IJid* jid)
{
    // Labels nest: a jid labelled Jid<abc> gives Participant<Jid<abc>>, and a null jid gives
    // Participant<null>.
    const QString shown = RecordingLog::object(jid);
    return make<Recorded<nuvv::sim::Participant>>(QStringLiteral("createParticipant ") + shown,
                                                  QStringLiteral("Participant<%1>").arg(shown), jid);
}

nuvv::IList* RecordingObjectFactory::createParticipantList()
{
    return makeList(QStringLiteral("createParticipantList"));
}

nuvv::IList* RecordingObjectFactory::createPrivacyList(int reserved)
{
    return makeList(QStringLiteral("createPrivacyList %1").arg(reserved));
}

nuvv::IPrivacyListItem* RecordingObjectFactory::createPrivacyListItem()
{
    return make<RecordingPrivacyListItem>(QStringLiteral("createPrivacyListItem"), QStringLiteral("PrivacyListItem"));
}

nuvv::IStatus* RecordingObjectFactory::createStatus()
{
    return make<RecordingStatus>(QStringLiteral("createStatus"), QStringLiteral("Status"));
}

nuvv::IField* RecordingObjectFactory::createField()
{
    return make<RecordingField>(QStringLiteral("createField"), QStringLiteral("Field"));
}

nuvv::IContactInfo* RecordingObjectFactory::createContactInfo()
{
    // One recording template serves contact infos and followups, with just the simulated class
    // exchanged, so a change to RecordingContact reaches both.
    return make<RecordingContact<nuvv::sim::ContactInfo>>(QStringLiteral("createContactInfo"),
                                                          QStringLiteral("ContactInfo"));
}

nuvv::IFollowup* RecordingObjectFactory::createFollowup()
{
    return make<RecordingContact<nuvv::sim::Followup>>(QStringLiteral("createFollowup"), QStringLiteral("Followup"));
}

nuvv::IAddressBookItem* RecordingObjectFactory::createAddressBookItem()
{
    return make<RecordingAddressBookItem>(QStringLiteral("createAddressBookItem"), QStringLiteral("AddressBookItem"));
}

// The list methods all end here and get the same class and label, whatever the list will hold.
// Only the call text tells a list of jids from a privacy list.
nuvv::IList* RecordingObjectFactory::makeList(const QString& call)
{
    return make<RecordingList>(call, QStringLiteral("List"));
}

} // namespace NuvvTest
