/*
 * Checks the conversions from the client's own types to engine objects by comparing the exact
 * sequence of calls they make. A data function builds an event or record and the expected log
 * lines; the test then runs the conversion on a RecordingObjectFactory and compares. The helper
 * run() makes a fresh factory for each conversion and also fails it when an object is left alive,
 * and releasing() gives back the result as a caller would. The expected lines thus fix encodings,
 * setter order and ownership all at once.
 */
#include "testmain.h"
#include "recordingobjectfactory.h"

#include "storage/chatstateevent.h"
#include "storage/cloudfileevent.h"
#include "storage/conversationchangeevent.h"
#include "storage/conversationrenameevent.h"
#include "storage/geolocationevent.h"
#include "storage/messageevent.h"
#include "storage/privatesessionevent.h"
#include "storage/request.h"
#include "storage/sharedcontactevent.h"
#include "storage/stickerevent.h"
#include "talk/contactinfo.h"
#include "talk/device.h"
#include "talk/engineconversions.h"
#include "talk/field.h"
#include "talk/participant.h"
#include "talk/privacyitem.h"
#include "talk/rosteritem.h"
#include "talk/status.h"
#include "talk/subscription.h"

#include "nuvv/icloudfile.h"
#include "nuvv/idatetime.h"
#include "nuvv/ilist.h"

#include <QNetworkProxy>

#include <functional>

using NuvvTest::RecordingObjectFactory;

namespace {

// The expected lines spell this address out as c@x, so changing it here means changing them too.
const QString chat = QStringLiteral("c@x");
// The 123 milliseconds are there on purpose: the log shows 1700000000.123, and a conversion that
// dropped or rounded the fraction would be noticed.
const QDateTime sent = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
// U+0001 is not allowed in XML; "é" is one byte in Latin-1 and two in UTF-8.
const QString control = QStringLiteral("a\u0001b");
// Together with control it shows how a text was treated. Appending control to this letter gives
// \xc3\xa9ab for UTF-8 with the forbidden character taken out and \xc3\xa9a\x01b for UTF-8 left as
// it is. In Latin-1 the letter alone is \xe9. The escapes have two digits, so the a and b after
// them are plain letters.
const QString accent = QStringLiteral("\u00e9");

// Takes the event by value and returns the filled copy, so a temporary can be passed in. It sets
// the id, conversation and timestamp over whatever the event had before, and leaves the rest for
// the row to set.
template<class E>
E inChat(E event, const QString& id = QStringLiteral("e1"))
{
    event.setId(id);
    event.setConversationId(chat);
    event.setTimestamp(sent);
    return event;
}

// Converts with the factory and releases the result as callers do; true when an
// object was made.
using Conversion = std::function<bool(RecordingObjectFactory*)>;

// Wraps a conversion that returns some engine pointer into the one type the tables can hold. The
// callable is copied into the result, because rows run after their data function has returned. For
// the same reason lambdas in data functions capture by value, while tests that call run() at once
// may capture by reference.
template<class F>
Conversion releasing(F conversion)
{
    return [conversion](RecordingObjectFactory* factory) {
        // The concrete interface type is deduced, so the same wrapper fits messages, lists and
        // proxies. A null result is a valid outcome and is skipped.
        auto* result = conversion(factory);
        if (result)
            result->release();
        return result != nullptr;
    };
}

} // namespace

// Lets QTest store a Conversion in a table column and fetch it again. It must stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Conversion)

class TestEngineConversions : public QObject
{
    Q_OBJECT

private:
    // Runs one conversion on a fresh recording factory. Every object made must be gone
    // afterwards.
    static QStringList run(const Conversion& conversion)
    {
        // A new factory per run means that no lines or live objects carry over from an earlier
        // conversion.
        RecordingObjectFactory factory;
        // The returned bool is not looked at. A conversion that makes nothing shows up as an empty
        // log, which rows expect as an empty list.
        conversion(&factory);
        // A leak replaces the log with one message, so the comparison fails and names the number
        // of objects left. The conversion must release its own result, which is why callers wrap
        // it in releasing().
        if (factory.log.live != 0)
            return {QStringLiteral("objects left: %1").arg(factory.log.live)};
        return factory.log.lines;
    }

    // Builds a field with just a code, an id and a value. Its name and type are not set here, and
    // fieldCalls() works out the expected ones from the code.
    static talk::Field field(int code, const QString& id, const QString& value)
    {
        talk::Field made(code);
        made.setId(id);
        made.setValue(value);
        return made;
    }

    // What one field of a contact makes: the field, its setters, its hand-over and release.
    static QStringList fieldCalls(const char* owner, int code, const char* id, const char* value)
    {
        // The id is passed bare and gets its quotes here, while the value is passed with quotes,
        // already in the form the log shows. Name and type are looked up in talk::Field, so these
        // rows check that they are passed on, not which label belongs to which code. The field is
        // released after addField, so the client keeps ownership of it.
        return {QStringLiteral("createField"),
                QStringLiteral("Field.setId \"%1\"").arg(QLatin1String(id)),
                QStringLiteral("Field.setName ") + NuvvTest::RecordingLog::text(talk::Field::codeLabel(code).toUtf8()),
                QStringLiteral("Field.setValue ") + QLatin1String(value),
                QStringLiteral("Field.setType %1").arg(talk::Field::codeFieldType(code)),
                QStringLiteral("Field.setCode %1").arg(code),
                QStringLiteral("%1.addField Field").arg(QLatin1String(owner)),
                QStringLiteral("Field.release")};
    }

    // Overload for the test slot of the same name. It stands outside the slots section, so QTest
    // does not run it as a test.
    static QStringList message(const EventStorage::MessageEvent& event)
    {
        return run(releasing([&](RecordingObjectFactory* f) { return talk::toEngineMessage(f, event); }));
    }

private slots:
    void message_data()
    {
        QTest::addColumn<EventStorage::MessageEvent>("event");
        QTest::addColumn<QStringList>("calls");

        // Start and end shared by the rows below. The conversation's JID is made once, right after
        // the message, and is released only after the last setter, just before the message itself.
        const QStringList head{"createMessage", "createJid \"c@x\"", "Message.setConversation Jid<c@x>",
                               "Message.setId \"e1\""};
        const QStringList tail{"Jid<c@x>.release", "Message.release"};

        // The body is "hi ", the accented letter and a, U+0001, b. The engine must get UTF-8
        // without the control character, so the log ends in \xc3\xa9ab.
        EventStorage::MessageEvent plain = inChat(EventStorage::MessageEvent());
        plain.setBody(QStringLiteral("hi ") + accent + control);
        QTest::newRow("clean UTF-8 body") << plain << head + QStringList{"Message.setBody \"hi \\xc3\\xa9ab\""} + tail;

        // The HTML goes in ahead of the plain body although the event got them the other way
        // round. The control character is taken out of the HTML as well.
        EventStorage::MessageEvent html = inChat(EventStorage::MessageEvent());
        html.setBody(QStringLiteral("bold"));
        html.setHtmlBody(QStringLiteral("<b>bold</b>") + control);
        QTest::newRow("HTML before the body")
            << html << head + QStringList{"Message.setHtmlBody \"<b>bold</b>ab\"", "Message.setBody \"bold\""} + tail;

        // Nothing but the modified flag is set. The empty body must still be passed on, and the
        // modification time is the event's own timestamp, since the event gets no other.
        EventStorage::MessageEvent removed = inChat(EventStorage::MessageEvent());
        removed.setWasModified(true);
        QTest::newRow("removed message keeps an empty body and its time")
            << removed
            << head + QStringList{"Message.setBody \"\"", "createDateTime 1700000000.123",
                                  "Message.setModifiedTime 1700000000.123", "DateTime<1700000000.123>.release"} +
                   tail;

        // The id and the quoted body are cleaned like the body: r followed by a, U+0001, b becomes
        // rab. The author's JID lives only for the setReplyTo call, unlike the conversation's JID,
        // which stays until the end.
        EventStorage::MessageEvent reply = inChat(EventStorage::MessageEvent());
        reply.setBody(QStringLiteral("yes"));
        reply.setRepliedToId(QStringLiteral("r") + control);
        reply.setRepliedToAuthorId(QStringLiteral("a@x"));
        reply.setRepliedToBody(QStringLiteral("q") + control);
        QTest::newRow("reply")
            << reply
            << head + QStringList{"Message.setBody \"yes\"", "createJid \"a@x\"",
                                  "Message.setReplyTo \"rab\" Jid<a@x> \"qab\"", "Jid<a@x>.release"} +
                   tail;

        // Id and quoted body are still there from the copied reply. Without an author neither a
        // JID nor a setReplyTo call is expected.
        EventStorage::MessageEvent noAuthor = reply;
        noAuthor.setRepliedToAuthorId(QString());
        QTest::newRow("reply without author is no reply")
            << noAuthor << head + QStringList{"Message.setBody \"yes\""} + tail;

        // Built from the complete reply, not from the one without an author. The time object must
        // be made, used and released before the author's JID appears.
        EventStorage::MessageEvent editedReply = reply;
        editedReply.setWasModified(true);
        QTest::newRow("edited reply: time before reply")
            << editedReply
            << head + QStringList{"Message.setBody \"yes\"",
                                  "createDateTime 1700000000.123",
                                  "Message.setModifiedTime 1700000000.123",
                                  "DateTime<1700000000.123>.release",
                                  "createJid \"a@x\"",
                                  "Message.setReplyTo \"rab\" Jid<a@x> \"qab\"",
                                  "Jid<a@x>.release"} +
                   tail;
    }

    void message()
    {
        QFETCH(EventStorage::MessageEvent, event);
        QFETCH(QStringList, calls);
        QCOMPARE(message(event), calls);
    }

    void sticker_data()
    {
        QTest::addColumn<EventStorage::StickerEvent>("event");
        QTest::addColumn<QStringList>("calls");

        // The accented letter in the id makes the encoding visible: sticker ids are expected in
        // Latin-1, as the single byte \xe9. Message rows use plain e1 and cannot show this.
        EventStorage::StickerEvent sticker = inChat(EventStorage::StickerEvent(), QStringLiteral("s") + accent);
        sticker.setCategoryId(3);
        sticker.setStickerId(7);
        // Holds a letter outside ASCII and a space, so the row shows that the address goes out
        // percent-encoded: the letter becomes %C3%A9 and the space %20.
        sticker.setUrl(QUrl(QStringLiteral("https://x.example/") + accent + QStringLiteral(" 1.png")));
        const QStringList head{"createSticker", "createJid \"c@x\"", "Sticker.setConversation Jid<c@x>",
                               "Sticker.setId \"s\\xe9\""};
        QTest::newRow("catalogue sticker")
            << sticker
            << head + QStringList{"Sticker.setCategoryId 3", "Sticker.setStickerId 7",
                                  "Sticker.setUrl \"https://x.example/%C3%A9%201.png\"",
                                  "Sticker.setCustomData \"type\" \"sticker\"", "Jid<c@x>.release", "Sticker.release"};

        // Category and sticker id are left unset and are expected as 2147483647, the largest int.
        // The address is empty. The type key is set twice, first as for a catalogue sticker and
        // then for the GIF, so the order of these two lines matters: the GIF value must come last.
        EventStorage::StickerEvent gif = inChat(EventStorage::StickerEvent(), QStringLiteral("s") + accent);
        gif.setStickerType(EventStorage::StickerEvent::Gif);
        gif.setLoSize(QSize(120, 90));
        // A negative width is expected to come through as -480, neither clamped nor dropped. The
        // two sizes use different numbers so that swapped low and high values would show.
        gif.setHiSize(QSize(-480, 270));
        gif.setLoUrl(QUrl(QStringLiteral("https://gif.example/lo ") + accent + QStringLiteral(".gif")));
        gif.setHiUrl(QUrl(QStringLiteral("https://gif.example/hi.gif")));
        // The GIF id is cleaned of the control character and arrives as gab.
        gif.setGifId(QStringLiteral("g") + control);
        QTest::newRow("GIF: sticker type first, then the GIF data in order")
            << gif
            << head + QStringList{"Sticker.setCategoryId 2147483647",
                                  "Sticker.setStickerId 2147483647",
                                  "Sticker.setUrl \"\"",
                                  "Sticker.setCustomData \"type\" \"sticker\"",
                                  "Sticker.setCustomData \"type\" \"giphy\"",
                                  "Sticker.setCustomData \"lo_width\" \"120\"",
                                  "Sticker.setCustomData \"lo_height\" \"90\"",
                                  "Sticker.setCustomData \"lo_url\" \"https://gif.example/lo%20%C3%A9.gif\"",
                                  "Sticker.setCustomData \"hi_width\" \"-480\"",
                                  "Sticker.setCustomData \"hi_height\" \"270\"",
                                  "Sticker.setCustomData \"hi_url\" \"https://gif.example/hi.gif\"",
                                  "Sticker.setCustomData \"gif_id\" \"gab\"",
                                  "Jid<c@x>.release",
                                  "Sticker.release"};

        // A default QSize is -1 by -1, and both values are expected as they are. Sizes, addresses
        // and id are sent even when nothing was set, so the engine gets the full set of keys.
        EventStorage::StickerEvent noSizes = inChat(EventStorage::StickerEvent(), QStringLiteral("s") + accent);
        noSizes.setStickerType(EventStorage::StickerEvent::Gif);
        noSizes.setLoSize(QSize());
        noSizes.setHiSize(QSize());
        QTest::newRow("GIF without sizes")
            << noSizes
            << head + QStringList{"Sticker.setCategoryId 2147483647",
                                  "Sticker.setStickerId 2147483647",
                                  "Sticker.setUrl \"\"",
                                  "Sticker.setCustomData \"type\" \"sticker\"",
                                  "Sticker.setCustomData \"type\" \"giphy\"",
                                  "Sticker.setCustomData \"lo_width\" \"-1\"",
                                  "Sticker.setCustomData \"lo_height\" \"-1\"",
                                  "Sticker.setCustomData \"lo_url\" \"\"",
                                  "Sticker.setCustomData \"hi_width\" \"-1\"",
                                  "Sticker.setCustomData \"hi_height\" \"-1\"",
                                  "Sticker.setCustomData \"hi_url\" \"\"",
                                  "Sticker.setCustomData \"gif_id\" \"\"",
                                  "Jid<c@x>.release",
                                  "Sticker.release"};
    }

    void sticker()
    {
        QFETCH(EventStorage::StickerEvent, event);
        QFETCH(QStringList, calls);
        QCOMPARE(run(releasing([&](RecordingObjectFactory* f) { return talk::toEngineSticker(f, event); })),
                 calls);
    }

    void cloudFile()
    {
        // A single event mixes the treatments: the id is Latin-1, name and hash are UTF-8 with the
        // control character kept, the MIME type is Latin-1 and both addresses are percent-encoded.
        EventStorage::CloudFileEvent file = inChat(EventStorage::CloudFileEvent(), QStringLiteral("f") + accent);
        file.setName(accent + control + QStringLiteral(".ogg"));
        // Larger than a 32-bit number can hold, so a size cut down on the way would give a
        // different line.
        file.setSize(5000000000);
        file.setThumbnailUrl(QUrl(QStringLiteral("https://cdn.example/t b.jpg")));
        file.setMimeType(QStringLiteral("audio/") + accent);
        file.setUrl(QUrl(QStringLiteral("https://cdn.example/") + accent));
        file.setHash(QStringLiteral("h") + control);
        file.setWidth(640);
        file.setHeight(480);
        // Only the low 32 bits reach the engine.
        file.setDuration((qint64(1) << 32) + 5);

        // The duration set above is 4294967301, which is 2 to the power of 32 plus 5, so the line
        // reads 5. The extra parentheses around the expected list are needed because the
        // preprocessor would otherwise split the macro's arguments at the commas inside the
        // braces.
        QCOMPARE(run(releasing([&](RecordingObjectFactory* f) { return talk::toEngineCloudFile(f, file); })),
                 (QStringList{"createCloudFile", "createJid \"c@x\"", "CloudFile.setConversation Jid<c@x>",
                              "CloudFile.setId \"f\\xe9\"", "CloudFile.setName \"\\xc3\\xa9a\\x01b.ogg\"",
                              "CloudFile.setSize 5000000000",
                              "CloudFile.setThumbnailUrl \"https://cdn.example/t%20b.jpg\"",
                              "CloudFile.setMimeType \"audio/\\xe9\"",
                              "CloudFile.setUrl \"https://cdn.example/%C3%A9\"", "CloudFile.setHash \"ha\\x01b\"",
                              "CloudFile.setWidth 640", "CloudFile.setHeight 480", "CloudFile.setDuration 5",
                              "Jid<c@x>.release", "CloudFile.release"}));

        // The largest value that fits in 32 bits. The setter takes an int, so a log line would
        // show it as -1; reading it back through duration() checks that the unsigned value
        // survives.
        file.setDuration(0xffffffffLL);
        // run() releases the object before it could be read, so this case uses its own factory and
        // releases the file by hand. The release must come before the factory goes out of scope.
        RecordingObjectFactory factory;
        nuvv::ICloudFile* engineFile = talk::toEngineCloudFile(&factory, file);
        QCOMPARE(engineFile->duration(), 0xffffffffu);
        engineFile->release();
    }

    void otherEvents_data()
    {
        // The events here have different types, so the rows carry the whole conversion and not an
        // event. One test function can then run them all.
        QTest::addColumn<Conversion>("conversion");
        QTest::addColumn<QStringList>("calls");

        // Two JIDs are involved. The one for the shared contact is made and released while the
        // conversation's JID is still held.
        EventStorage::SharedContactEvent shared =
            inChat(EventStorage::SharedContactEvent(), QStringLiteral("k") + accent);
        shared.setContactId(QStringLiteral("b@x"));
        QTest::newRow("shared contact")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineSharedContact(f, shared); })
            << QStringList{"createSharedContact", "createJid \"c@x\"", "SharedContact.setConversation Jid<c@x>",
                           "SharedContact.setId \"k\\xe9\"", "createJid \"b@x\"", "SharedContact.setContact Jid<b@x>",
                           "Jid<b@x>.release", "Jid<c@x>.release", "SharedContact.release"};

        // The event takes its coordinates from an engine object, so a plain simulated one is
        // filled first. It is not made by the factory and leaves no lines in the log. Both numbers
        // are short enough to print in full, and the negative one checks the sign.
        nuvv::sim::GeoLocation engineLocation;
        engineLocation.setLatitude(52.5);
        engineLocation.setLongitude(-13.25);
        const EventStorage::GeoLocationEvent location = inChat(EventStorage::GeoLocationEvent(&engineLocation),
                                                               QStringLiteral("l") + accent);
        QTest::newRow("location")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineGeoLocation(f, location); })
            << QStringList{"createGeoLocation", "createJid \"c@x\"", "GeoLocation.setConversation Jid<c@x>",
                           "GeoLocation.setId \"l\\xe9\"", "GeoLocation.setLatitude 52.5",
                           "GeoLocation.setLongitude -13.25", "Jid<c@x>.release", "GeoLocation.release"};

        // This id is expected as cleaned UTF-8, \xc3\xa9ab, where the ids of stickers, files,
        // contacts and locations are Latin-1. The difference is deliberate in the expected lines,
        // so a common helper for ids must not even it out.
        EventStorage::ChatStateEvent state = inChat(EventStorage::ChatStateEvent(), accent + control);
        state.setState(EventStorage::ChatStateEvent::Composing);
        QTest::newRow("chat state: clean UTF-8 id")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineChatState(f, state); })
            << QStringList{"createChatState", "createJid \"c@x\"", "ChatState.setConversation Jid<c@x>",
                           "ChatState.setId \"\\xc3\\xa9ab\"", "ChatState.setState 2", "Jid<c@x>.release",
                           "ChatState.release"};

        // The JID and the list are made first because createConversationChange takes both as
        // arguments. No release is expected for the participants or their JIDs, yet run() demands
        // that nothing is left: a participant takes over its JID and the list takes over the
        // participants. The list and the conversation's JID stay with the client, which releases
        // both. The second value of a participant, 0 or 1, does not appear in the calls.
        EventStorage::ConversationChangeEvent change = inChat(EventStorage::ConversationChangeEvent());
        change.setParticipants(
            {talk::Participant(QStringLiteral("a@x"), 0), talk::Participant(QStringLiteral("b@x"), 1)});
        QTest::newRow("group change")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineConversationChange(f, change); })
            << QStringList{"createJid \"c@x\"",
                           "createParticipantList",
                           "createJid \"a@x\"",
                           "createParticipant Jid<a@x>",
                           "List.append Participant<Jid<a@x>>",
                           "createJid \"b@x\"",
                           "createParticipant Jid<b@x>",
                           "List.append Participant<Jid<b@x>>",
                           "createConversationChange Jid<c@x> List",
                           "List.release",
                           "Jid<c@x>.release",
                           "ConversationChange.release"};

        // The name keeps its control character, shown as \x01, unlike message texts. It is passed
        // in the create call, so no setter follows.
        EventStorage::ConversationRenameEvent rename = inChat(EventStorage::ConversationRenameEvent());
        rename.setName(accent + control);
        QTest::newRow("rename: plain UTF-8 name")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineConversationRename(f, rename); })
            << QStringList{"createJid \"c@x\"", "createConversationRename Jid<c@x> \"\\xc3\\xa9a\\x01b\"",
                           "Jid<c@x>.release", "ConversationRename.release"};

        // The session is created with three zeros, and the real state and reason follow through
        // setters. The expected lines keep the two steps apart, so passing the values straight to
        // the create call would fail this row.
        EventStorage::PrivateSessionEvent session = inChat(EventStorage::PrivateSessionEvent());
        session.setState(EventStorage::PrivateSessionEvent::Ended);
        session.setReason(3);
        QTest::newRow("private session")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEnginePrivateSession(f, session); })
            << QStringList{"createPrivateSession 0 0 0", "createJid \"c@x\"", "PrivateSession.setConversation Jid<c@x>",
                           "PrivateSession.setState 4", "PrivateSession.setReason 3", "Jid<c@x>.release",
                           "PrivateSession.release"};

        // The list holds the base Event type, and only id and timestamp are used from it. Both
        // events have the same time, but a time object is made for each and released before its
        // reference is appended. The references are not released one by one, because the list
        // frees them.
        const QList<EventStorage::Event> deleted{inChat(EventStorage::MessageEvent(), QStringLiteral("d") + accent),
                                                 inChat(EventStorage::MessageEvent(), QStringLiteral("d2"))};
        QTest::newRow("deletion references")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineEventReferences(f, deleted); })
            << QStringList{"createEventReferenceList",
                           "createDateTime 1700000000.123",
                           "createEventReference \"d\\xe9\" DateTime<1700000000.123>",
                           "DateTime<1700000000.123>.release",
                           "List.append EventReference<d\\xe9>",
                           "createDateTime 1700000000.123",
                           "createEventReference \"d2\" DateTime<1700000000.123>",
                           "DateTime<1700000000.123>.release",
                           "List.append EventReference<d2>",
                           "List.release"};
        // Without events not even an empty list is made, and the result is null. Participants are
        // handled differently: there an empty input gives an empty list.
        QTest::newRow("no deletion references")
            << releasing([](RecordingObjectFactory* f) { return talk::toEngineEventReferences(f, {}); })
            << QStringList{};

        // Only the end of the range is set. The missing start is passed as null, and no time
        // object is made for it.
        EventStorage::Request request(chat);
        request.to = sent;
        request.limit = 25;
        QTest::newRow("history request: open start")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineHistoryRequest(f, request, "fetch-1"); })
            << QStringList{"createJid \"c@x\"", "createDateTime 1700000000.123",
                           "createHistoryRequest Jid<c@x> null DateTime<1700000000.123> 25 0 \"fetch-1\"",
                           "DateTime<1700000000.123>.release", "Jid<c@x>.release", "HistoryRequest.release"};
        // A request with nothing but the conversation is expected to ask for 40 events and to
        // leave both ends of the range open.
        QTest::newRow("history request: defaults")
            << releasing([](RecordingObjectFactory* f) {
                   return talk::toEngineHistoryRequest(f, EventStorage::Request(chat), "fetch-2");
               })
            << QStringList{"createJid \"c@x\"", "createHistoryRequest Jid<c@x> null null 40 0 \"fetch-2\"",
                           "Jid<c@x>.release",
                           "HistoryRequest.release"};
    }

    void otherEvents()
    {
        QFETCH(Conversion, conversion);
        QFETCH(QStringList, calls);
        QCOMPARE(run(conversion), calls);
    }

    void records_data()
    {
        QTest::addColumn<Conversion>("conversion");
        QTest::addColumn<QStringList>("calls");

        // The member's address is a, then a, U+0001, b, then @x. Without the control character
        // that is aab@x, which shows that addresses are cleaned before a JID is made.
        QTest::newRow("participants")
            << releasing([](RecordingObjectFactory* f) {
                   const talk::Participant member(QStringLiteral("a") + control + QStringLiteral("@x"), 1);
                   return talk::toEngineParticipants(f, {member});
               })
            << QStringList{"createParticipantList", "createJid \"aab@x\"", "createParticipant Jid<aab@x>",
                           "List.append Participant<Jid<aab@x>>", "List.release"};
        // The list object is made and returned even with no members, so callers get something to
        // release.
        QTest::newRow("no participants: an empty list")
            << releasing([](RecordingObjectFactory* f) { return talk::toEngineParticipants(f, {}); })
            << QStringList{"createParticipantList", "List.release"};

        // The first item has a group set, the second has none and is expected under Friends. The
        // reserved size is 0 although two items follow. An item's JID is released before the item
        // is appended, while the item itself is left to the list.
        talk::RosterItem favourite(QStringLiteral("a@x"));
        favourite.setGroup(talk::RosterItem::Favorites);
        const talk::RosterItem group(QStringLiteral("g@conference.x"));
        QTest::newRow("roster items")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineRosterItems(f, {favourite, group}); })
            << QStringList{"createRosterItemList 0",      "createRosterItem",
                           "createJid \"a@x\"",           "RosterItem.setJid Jid<a@x>",
                           "RosterItem.setGroup \"Favorites\"", "RosterItem.setSubscriptionState 0",
                           "Jid<a@x>.release",            "List.append RosterItem",
                           "createRosterItem",            "createJid \"g@conference.x\"",
                           "RosterItem.setJid Jid<g@conference.x>", "RosterItem.setGroup \"Friends\"",
                           "RosterItem.setSubscriptionState 0", "Jid<g@conference.x>.release",
                           "List.append RosterItem",      "List.release"};
        // As with deletion references, an empty input gives null and no call to the factory.
        QTest::newRow("no roster items: no list")
            << releasing([](RecordingObjectFactory* f) { return talk::toEngineRosterItems(f, {}); }) << QStringList{};

        // Addresses go into these items as cleaned text, so no JIDs are made. The blocked entry is
        // expected with action 2 and the one without an action set with 0, in the order given.
        talk::PrivacyItem blocked(QStringLiteral("b") + control + QStringLiteral("@x"));
        blocked.setAction(talk::PrivacyItem::Blocked);
        QTest::newRow("privacy list")
            << releasing([=](RecordingObjectFactory* f) {
                   return talk::toEnginePrivacyList(f, {blocked, talk::PrivacyItem(QStringLiteral("c@x"))});
               })
            << QStringList{"createPrivacyList 0",
                           "createPrivacyListItem",
                           "PrivacyListItem.setJid \"bab@x\"",
                           "PrivacyListItem.setAction 2",
                           "List.append PrivacyListItem",
                           "createPrivacyListItem",
                           "PrivacyListItem.setJid \"c@x\"",
                           "PrivacyListItem.setAction 0",
                           "List.append PrivacyListItem",
                           "List.release"};

        // The type is set before the JID is even made. The JID is then held until the message is
        // set, and the message is cleaned like a message body.
        const talk::Subscription subscription(QStringLiteral("b@x"), 1, QStringLiteral("hello") + control);
        QTest::newRow("subscription")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineSubscription(f, subscription); })
            << QStringList{"createSubscription", "Subscription.setSubscriptionType 1", "createJid \"b@x\"",
                           "Subscription.setJid Jid<b@x>", "Subscription.setMessage \"helloab\"", "Jid<b@x>.release",
                           "Subscription.release"};

        // Everything goes into the create call, so there are no setter lines. The id loses its
        // control character and becomes micab, and the name shows that UTF-8 is used.
        const talk::Device device(QStringLiteral("mic") + control, QStringLiteral("Mic ") + accent, 0);
        QTest::newRow("device")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineDevice(f, device); })
            << QStringList{"createDevice \"micab\" \"Mic \\xc3\\xa9\"", "Device.release"};
        // A default device gives null, so releasing() has nothing to release and the log stays
        // empty.
        QTest::newRow("null device: no object")
            << releasing([](RecordingObjectFactory* f) { return talk::toEngineDevice(f, talk::Device()); })
            << QStringList{};

        // The appended JIDs are not released by the client, since the list takes them over.
        // Compare the setters of other objects, after which the client still releases the JID
        // itself.
        QTest::newRow("JID list")
            << releasing([](RecordingObjectFactory* f) {
                   const QString second = QStringLiteral("b") + control + QStringLiteral("@x");
                   return talk::toEngineJidList(f, {QStringLiteral("a@x"), second});
               })
            << QStringList{"createJidList 0", "createJid \"a@x\"", "List.append Jid<a@x>", "createJid \"bab@x\"",
                           "List.append Jid<bab@x>", "List.release"};
    }

    void records()
    {
        QFETCH(Conversion, conversion);
        QFETCH(QStringList, calls);
        QCOMPARE(run(conversion), calls);
    }

    void presence()
    {
        // The presence 5 and the text come from this status. The priority 1 and the capabilities
        // number are not given here, so the test pins the values the conversion adds.
        const talk::Status status(5, QStringLiteral("away ") + accent + control);
        QCOMPARE(run(releasing([&](RecordingObjectFactory* f) { return talk::toEngineStatus(f, status); })),
                 (QStringList{"createStatus", "Status.setPresence 5 1", "Status.setMessage \"away \\xc3\\xa9ab\"",
                              "Status.setCapabilities 60529", "Status.release"}));
    }

    void contacts_data()
    {
        QTest::addColumn<Conversion>("conversion");
        QTest::addColumn<QStringList>("calls");

        // Filed by code: first name, last name, then the mobile number.
        talk::ContactInfo contact(QStringLiteral("b@x"));
        // The control character is in the value of one field only, which is enough to show that
        // field values are cleaned: the expected text is Bab.
        contact.addField(field(talk::Field::FirstNameCode, QStringLiteral("f1"), QStringLiteral("B") + control));
        contact.addField(field(talk::Field::LastNameCode, QStringLiteral("f2"), QStringLiteral("Bee")));
        contact.addField(field(talk::Field::MobilePhoneCode, QStringLiteral("f3"), QStringLiteral("4917012345")));
        // The expected calls are written for a ContactInfo and reused for the other owners below.
        // Values are passed with their quotes, as fieldCalls() needs them.
        const QStringList first = fieldCalls("ContactInfo", talk::Field::FirstNameCode, "f1", "\"Bab\"");
        const QStringList last = fieldCalls("ContactInfo", talk::Field::LastNameCode, "f2", "\"Bee\"");
        const QStringList mobile = fieldCalls("ContactInfo", talk::Field::MobilePhoneCode, "f3", "\"4917012345\"");
        QTest::newRow("contact info: fields in the contact's order")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineContactInfo(f, contact); })
            << QStringList{"createContactInfo", "createJid \"b@x\"", "ContactInfo.setJid Jid<b@x>"} + first + last
                   + mobile + QStringList{"Jid<b@x>.release", "ContactInfo.release"};

        // Only the addField line names the owner, so replacing that prefix turns the whole list
        // into the calls for a follow-up. The list is taken by value because replaceInStrings
        // changes it in place; the lambda returns a copy, so first, last and mobile stay usable
        // for the next row.
        const auto followed = [](QStringList calls) {
            return calls.replaceInStrings(QStringLiteral("ContactInfo."), QStringLiteral("Followup."));
        };
        QTest::newRow("follow-up")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineFollowup(f, contact); })
            << QStringList{"createFollowup", "createJid \"b@x\"", "Followup.setJid Jid<b@x>"} + followed(first)
                   + followed(last) + followed(mobile) + QStringList{"Jid<b@x>.release", "Followup.release"};

        const auto booked = [](QStringList calls) {
            return calls.replaceInStrings(QStringLiteral("ContactInfo."), QStringLiteral("AddressBookItem."));
        };
        // The mobile number was filed last but must be added first; the remaining fields keep
        // their order. The contact's address is passed as a text id, so no JID is made here.
        QTest::newRow("address book: the telephone goes first")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineAddressBookItem(f, contact); })
            << QStringList{"createAddressBookItem", "AddressBookItem.setId \"b@x\""} + booked(mobile) + booked(first)
                   + booked(last) + QStringList{"AddressBookItem.release"};

        // With no address the setId call is left out altogether and not made with an empty text.
        // With no telephone the other fields simply follow in their order.
        talk::ContactInfo noPhone;
        noPhone.addField(field(talk::Field::LastNameCode, QStringLiteral("f2"), QStringLiteral("Bee")));
        QTest::newRow("address book without id or telephone")
            << releasing([=](RecordingObjectFactory* f) { return talk::toEngineAddressBookItem(f, noPhone); })
            << QStringList{"createAddressBookItem"} + booked(last) + QStringList{"AddressBookItem.release"};

        // Here too an empty id means no setId call, while the empty name and value and the zero
        // type and code are still passed on.
        QTest::newRow("field without id")
            << releasing([](RecordingObjectFactory* f) { return talk::toEngineField(f, talk::Field()); })
            << QStringList{"createField", "Field.setName \"\"", "Field.setValue \"\"", "Field.setType 0",
                           "Field.setCode 0", "Field.release"};
    }

    void contacts()
    {
        QFETCH(Conversion, conversion);
        QFETCH(QStringList, calls);
        QCOMPARE(run(conversion), calls);
    }

    void proxy_data()
    {
        // The Qt proxy type is stored as a plain int and cast back in proxy().
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("engineType");
        // The expected number is kept as text because proxy() appends it to the log line. SOCKS5
        // gives 2 and plain HTTP gives 1.
        QTest::newRow("SOCKS5") << int(QNetworkProxy::Socks5Proxy) << "2";
        QTest::newRow("HTTP") << int(QNetworkProxy::HttpProxy) << "1";
        // The remaining types, including no proxy and the default, share the value 3. A caching
        // HTTP proxy is not treated as an HTTP proxy.
        QTest::newRow("HTTP caching") << int(QNetworkProxy::HttpCachingProxy) << "3";
        QTest::newRow("none") << int(QNetworkProxy::NoProxy) << "3";
        QTest::newRow("default") << int(QNetworkProxy::DefaultProxy) << "3";
    }

    void proxy()
    {
        QFETCH(int, type);
        QFETCH(QString, engineType);
        // User and password are given characters that show their treatment. Both go out as UTF-8,
        // and the password keeps U+0001 as \x01: cleaning it like a message text would change the
        // password.
        const QNetworkProxy proxy(QNetworkProxy::ProxyType(type), QStringLiteral("proxy.example"), 3128,
                                  QStringLiteral("u") + accent, QStringLiteral("p") + control);
        // Only the type differs between rows. The port is expected last, after the login data, and
        // is logged as a number from its 16-bit type.
        QCOMPARE(run(releasing([&](RecordingObjectFactory* f) { return talk::toEngineProxy(f, proxy); })),
                 (QStringList{"createProxy", "Proxy.setType " + engineType, "Proxy.setHost \"proxy.example\"",
                              "Proxy.setUser \"u\\xc3\\xa9\"", "Proxy.setPassword \"pa\\x01b\"", "Proxy.setPort 3128",
                              "Proxy.release"}));
    }

    void dateTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QStringList>("calls");
        // A default QDateTime is invalid. The conversion returns null for it, which is what leaves
        // the open ends of a history request null.
        QTest::newRow("invalid: no object") << QDateTime() << QStringList{};
        QTest::newRow("UTC") << sent
                             << QStringList{"createDateTime 1700000000.123", "DateTime<1700000000.123>.release"};
        // One hour east of UTC but the same instant, so the expected lines equal those of the UTC
        // row. Using the local clock reading would give a value 3600 seconds higher.
        QTest::newRow("other zone, same instant")
            << sent.toOffsetFromUtc(3600)
            << QStringList{"createDateTime 1700000000.123", "DateTime<1700000000.123>.release"};
        // -1500 milliseconds must be split as -2 seconds plus 500 milliseconds, which adds up to
        // -1.5 seconds. Plain integer division would give -1 and -500, a negative millisecond
        // part.
        QTest::newRow("before the epoch: millisecond part stays positive")
            << QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)
            << QStringList{"createDateTime -2.500", "DateTime<-2.500>.release"};
    }

    void dateTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QStringList, calls);
        QCOMPARE(run(releasing([&](RecordingObjectFactory* f) { return talk::toEngineDateTime(f, time); })),
                 calls);
    }

    void withoutFactoryNothingIsMade()
    {
        // Serves both the message check and the reference list below, so that neither null result
        // can be put down to missing input.
        const EventStorage::MessageEvent message = inChat(EventStorage::MessageEvent());
        QVERIFY(!talk::toEngineJid(nullptr, chat));
        // A valid time is needed here, because an invalid one gives null even with a factory.
        QVERIFY(!talk::toEngineDateTime(nullptr, sent));
        QVERIFY(!talk::toEngineMessage(nullptr, message));
        QVERIFY(!talk::toEngineSticker(nullptr, EventStorage::StickerEvent()));
        QVERIFY(!talk::toEngineConversationChange(nullptr, EventStorage::ConversationChangeEvent()));
        // The list must not be empty: an empty one gives null in any case, and the check would
        // then say nothing about the factory.
        QVERIFY(!talk::toEngineEventReferences(nullptr, {message}));
        QVERIFY(!talk::toEngineHistoryRequest(nullptr, EventStorage::Request(chat), "fetch-1"));
        // An empty list is enough here, since with a factory it would still give a list object.
        QVERIFY(!talk::toEngineParticipants(nullptr, {}));
        QVERIFY(!talk::toEngineProxy(nullptr, QNetworkProxy()));
        QVERIFY(!talk::toEngineJidList(nullptr, {chat}));
    }
};

NUVV_TEST_GUILESS_MAIN(TestEngineConversions)

#include "tst_engineconversions.moc"
