/*
 * Sets values on the engine's small data objects and reads them back through their public getters.
 * One part goes through the object factory of a single engine instance, created before the first
 * test and released after the last. The other builds simulator classes directly and reads them
 * through the interfaces that client code sees. Along the way the tests pin the shared rules:
 * setters and add calls keep their own data, unset or out-of-range parts read as null, and invalid
 * input yields an object that reports itself invalid.
 */
#include "testmain.h"

#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"
#include "sim/conversation.h"
#include "sim/groupchatcall.h"
#include "sim/onlineitem.h"
#include "sim/privatesessionnotification.h"
#include "sim/room.h"
#include "sim/seenby.h"
#include "sim/streamencryption.h"
#include "sim/textitem.h"
#include "sim/videoframe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include <memory>

using namespace nuvv;

namespace {

// Deleter that hands a reference back through release() instead of delete, so that engine objects
// can sit in a std::unique_ptr.
template<class T>
struct Releaser
{
    void operator()(T* object) const
    {
        if (object)
            object->release();
    }
};

// QVERIFY and QCOMPARE return from the test function when they fail. Holding factory objects in
// this type releases them on that path too.
template<class T>
using Owned = std::unique_ptr<T, Releaser<T>>;

// Deduces T, so callers can write auto. It takes over the caller's reference: wrapping a pointer
// that another owner will also release would release it twice.
template<class T>
Owned<T> own(T* object)
{
    return Owned<T>(object);
}

// A text read from the engine, with null kept apart from empty.
QByteArray text(const char* value)
{
    return value ? QByteArray(value) : QByteArray();
}

// A null JID becomes the text "<null>" instead of a crash. The text cannot be mistaken for a real
// address, since jidTexts expects angle brackets to be refused, nor for an invalid JID, whose text
// compares equal to empty.
QByteArray bare(const IJid* jid)
{
    return jid ? QByteArray(jid->bare()) : QByteArray("<null>");
}

QByteArray full(const IJid* jid)
{
    return jid ? QByteArray(jid->full()) : QByteArray("<null>");
}

// Joins the two parts into milliseconds since the epoch: 1700000000 s and 123 ms give
// 1700000000123. A null time gives -1, which none of the expected values here uses.
qint64 msecs(const IDateTime* time)
{
    return time ? time->seconds() * 1000 + time->milliseconds() : -1;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data is not a test itself but fills
// the table for the slot of the same name, which then runs once per row. A failed check ends only
// the current function, so later checks in it are skipped while the other tests still run.
class TestEngineObjects : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and owned by this class: created in initTestCase, released in
    // cleanupTestCase.
    ITalk* m_talk = nullptr;
    // Borrowed from m_talk and therefore not released here.
    IObjectFactory* m_factory = nullptr;

    // A JID made by the factory, released by the caller at once after use: setters
    // must have copied it.
    Owned<IJid> jid(const char* text) { return own(m_factory->createJid(text)); }
    // Splits milliseconds into whole seconds and a rest: 1700000000123 becomes 1700000000 and 123.
    // Pass zero or more, because a negative value would leave a negative rest, which
    // createDateTime treats as invalid.
    Owned<IDateTime> time(qint64 ms) { return own(m_factory->createDateTime(ms / 1000, int(ms % 1000))); }

private slots:
    // Runs before every other slot. If a check fails here, QtTest runs none of the tests, so they
    // may use m_factory without checking it.
    void initTestCase()
    {
        QVERIFY(CreateNuvvTalk(&m_talk));
        m_factory = m_talk->factory();
        QVERIFY(m_factory);
    }

    void cleanupTestCase() { m_talk->release(); }

    void jidTexts_data()
    {
        // Column names and types must match the QFETCH calls in jidTexts. The texts are byte
        // arrays so that UTF-8 and control bytes pass through unconverted.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("expectedBare");
        QTest::addColumn<QByteArray>("expectedFull");

        // QByteArray() is null while QByteArray("") is only empty. The two rows therefore reach
        // the factory as a null pointer and as an empty string, and both must give an invalid JID.
        QTest::newRow("null") << QByteArray() << false << QByteArray("") << QByteArray("");
        QTest::newRow("empty") << QByteArray("") << false << QByteArray("") << QByteArray("");
        QTest::newRow("user") << QByteArray("anna@chat.example") << true << QByteArray("anna@chat.example")
                              << QByteArray("anna@chat.example");
        // A blank is allowed in the resource, whereas the "blank in node" row expects it to be
        // refused before the at sign.
        QTest::newRow("resource") << QByteArray("anna@chat.example/desk top") << true
                                  << QByteArray("anna@chat.example") << QByteArray("anna@chat.example/desk top");
        QTest::newRow("slash in resource") << QByteArray("a@b.example/x/y") << true << QByteArray("a@b.example")
                                           << QByteArray("a@b.example/x/y");
        // The node may be missing altogether, but an at sign with nothing before it makes the text
        // invalid, as the "empty node" row shows.
        QTest::newRow("domain only") << QByteArray("conference.chat.example") << true
                                     << QByteArray("conference.chat.example")
                                     << QByteArray("conference.chat.example");
        // A hex escape runs on for as long as hex digits follow. It ends properly here because r
        // is not one; a letter from a to f in that place would be taken into the escape.
        QTest::newRow("utf-8 node") << QByteArray("j\xc3\xb6rg@chat.example") << true
                                    << QByteArray("j\xc3\xb6rg@chat.example") << QByteArray("j\xc3\xb6rg@chat.example");
        QTest::newRow("empty node") << QByteArray("@chat.example") << false << QByteArray("") << QByteArray("");
        QTest::newRow("empty domain") << QByteArray("anna@") << false << QByteArray("") << QByteArray("");
        // Leaving out the resource is fine, but a slash with nothing after it spoils the whole
        // JID, so even the bare part is expected to be empty.
        QTest::newRow("empty resource") << QByteArray("anna@chat.example/") << false << QByteArray("")
                                        << QByteArray("");
        QTest::newRow("blank in node") << QByteArray("an na@chat.example") << false << QByteArray("")
                                       << QByteArray("");
        QTest::newRow("two at signs") << QByteArray("a@b@chat.example") << false << QByteArray("") << QByteArray("");
        QTest::newRow("empty label") << QByteArray("anna@chat..example") << false << QByteArray("")
                                     << QByteArray("");
        QTest::newRow("angle bracket") << QByteArray("<anna>@chat.example") << false << QByteArray("")
                                       << QByteArray("");
        QTest::newRow("control character") << QByteArray("anna@chat.example/a\x01") << false << QByteArray("")
                                           << QByteArray("");
    }

    void jidTexts()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, valid);
        QFETCH(QByteArray, expectedBare);
        QFETCH(QByteArray, expectedFull);

        // constData() of a null QByteArray still points to an empty string, so the null row has to
        // be turned into nullptr explicitly.
        auto made = own(m_factory->createJid(input.isNull() ? nullptr : input.constData()));

        QCOMPARE(made->isValid(), valid);
        // A null QByteArray compares equal to an empty one, so for an invalid JID these two checks
        // accept a null text as well as "".
        QCOMPARE(QByteArray(made->bare()), expectedBare);
        QCOMPARE(QByteArray(made->full()), expectedFull);
    }

    void dateTimeValues_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<bool>("valid");
        // The casts are needed because each streamed value must have exactly the type of its
        // column; a plain 0 would arrive as an int.
        QTest::newRow("epoch") << qint64(0) << 0 << true;
        QTest::newRow("last millisecond") << qint64(1700000000) << 999 << true;
        // The millisecond part counts forward from the second, even before the epoch: -5 s and 250
        // ms is 4750 ms before it.
        QTest::newRow("before the epoch") << qint64(-5) << 250 << true;
        // The part may run from 0 to 999, and the rows on either side of that range must be
        // invalid.
        QTest::newRow("millisecond part too large") << qint64(10) << 1000 << false;
        QTest::newRow("negative millisecond part") << qint64(10) << -1 << false;
    }

    void dateTimeValues()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, milliseconds);
        QFETCH(bool, valid);
        auto made = own(m_factory->createDateTime(seconds, milliseconds));
        QCOMPARE(made->isValid(), valid);
        // Checked for the invalid rows too: 10 s and 1000 ms must come back as given and not be
        // carried over into 11 s and 0 ms.
        QCOMPARE(qint64(made->seconds()), seconds);
        QCOMPARE(made->milliseconds(), milliseconds);
    }

    // Covers a message from its fresh state through two rounds of setters. isModified() has no
    // setter call here; it is expected to turn true once a modified time is set.
    void messageRoundTrip()
    {
        auto message = own(m_factory->createMessage());
        QVERIFY(!message->body());
        QVERIFY(!message->isModified());

        message->setConversation(jid("anna@chat.example").get());
        message->setId("m-1");
        message->setBody("");
        message->setModifiedTime(time(1700000000123).get());
        message->setReplyTo("m-0", jid("ben@chat.example/phone").get(), "earlier");

        QCOMPARE(bare(message->conversation()), QByteArray("anna@chat.example"));
        QCOMPARE(text(message->id()), QByteArray("m-1"));
        QCOMPARE(text(message->body()), QByteArray(""));
        // Needed next to the comparison above, which would also pass for a null body because null
        // and empty byte arrays compare equal. A body set to "" must stay distinct from one never
        // set.
        QVERIFY(message->body());
        QVERIFY(!message->htmlBody());
        QVERIFY(message->isModified());
        QCOMPARE(msecs(message->modifiedTime()), qint64(1700000000123));
        QCOMPARE(text(message->repliedToId()), QByteArray("m-0"));
        QCOMPARE(full(message->repliedToAuthor()), QByteArray("ben@chat.example/phone"));
        QCOMPARE(text(message->repliedToBody()), QByteArray("earlier"));

        message->setHtmlBody("<b>x</b>");
        // A second call replaces the whole reply. The nulls must clear the author and body left by
        // the first call, even though the id is the same.
        message->setReplyTo("m-0", nullptr, nullptr);
        QCOMPARE(text(message->htmlBody()), QByteArray("<b>x</b>"));
        QVERIFY(!message->repliedToAuthor());
        QVERIFY(!message->repliedToBody());
    }

    // Takes the records for contacts, presence, proxy and devices one by one. Parts left unset are
    // checked as well: the subscription has no timestamp, the roster item is not pending and the
    // status has no JID.
    void contactRecordsRoundTrip()
    {
        auto subscription = own(m_factory->createSubscription());
        subscription->setJid(jid("cara@chat.example").get());
        subscription->setMessage("Hi!");
        subscription->setSubscriptionType(4);
        QCOMPARE(bare(subscription->jid()), QByteArray("cara@chat.example"));
        QCOMPARE(text(subscription->message()), QByteArray("Hi!"));
        QCOMPARE(subscription->subscriptionType(), 4);
        QVERIFY(!subscription->timestamp());

        auto roster = own(m_factory->createRosterItem());
        roster->setJid(jid("dan@chat.example").get());
        roster->setGroup("Favorites");
        roster->setSubscriptionState(3);
        QCOMPARE(bare(roster->jid()), QByteArray("dan@chat.example"));
        QCOMPARE(text(roster->group()), QByteArray("Favorites"));
        QCOMPARE(roster->subscriptionState(), 3);
        QVERIFY(!roster->pending());

        auto privacy = own(m_factory->createPrivacyListItem());
        // Here the JID is plain text, not an IJid object as in the subscription and roster item,
        // so it is read back with text() and not bare().
        privacy->setJid("eve@chat.example");
        privacy->setAction(2);
        QCOMPARE(text(privacy->jid()), QByteArray("eve@chat.example"));
        QCOMPARE(privacy->action(), 2);

        auto status = own(m_factory->createStatus());
        status->setPresence(5, 1);
        status->setMessage("here");
        status->setCapabilities(0xEC71);
        QCOMPARE(status->presence(), 5);
        QCOMPARE(status->priority(), 1);
        QCOMPARE(text(status->message()), QByteArray("here"));
        QCOMPARE(status->capabilities(), 0xEC71);
        // 0xEC71 contains the bit 0x20, yet the version asked for with 0x20 stays 0: setting the
        // capabilities alone supplies no version.
        QCOMPARE(status->capabilityVersion(0x20), 0);
        QVERIFY(!status->jid());

        auto proxy = own(m_factory->createProxy());
        proxy->setType(2);
        proxy->setHost("proxy.example");
        proxy->setPort(1080);
        proxy->setUser("u");
        proxy->setPassword("secret");
        // QCOMPARE needs the same type on both sides, hence the casts to int for the type and the
        // port.
        QCOMPARE(int(proxy->type()), 2);
        QCOMPARE(text(proxy->host()), QByteArray("proxy.example"));
        QCOMPARE(int(proxy->port()), 1080);
        QCOMPARE(text(proxy->user()), QByteArray("u"));
        QCOMPARE(text(proxy->password()), QByteArray("secret"));
        // What the recorder keeps of a proxy never holds its password.
        const QVariantMap recorded = sim::describeObject(proxy.get()).toMap();
        // Searches the complete JSON text, so the password would be found under any key and at any
        // depth. This works only while no key or other value contains the word "secret".
        QVERIFY(!QJsonDocument(QJsonObject::fromVariantMap(recorded)).toJson().contains("secret"));
        // That a password was set must still be visible in the record, as a flag.
        QCOMPARE(recorded.value("hasPassword").toBool(), true);

        auto device = own(m_factory->createDevice("mic-1", "USB Mic"));
        QCOMPARE(text(device->id()), QByteArray("mic-1"));
        QCOMPARE(text(device->name()), QByteArray("USB Mic"));
        QVERIFY(!device->isDefault());
        QVERIFY(!device->isDefaultCommunication());
    }

    // Contacts, follow-ups and address book items hold lists of fields that are walked with a
    // cursor: firstField() goes to the start and nextField() moves on until it returns null.
    void contactFieldsRoundTrip()
    {
        auto field = own(m_factory->createField());
        field->setId("f1");
        field->setName("Mobile");
        field->setValue("4912345");
        field->setType(7);
        field->setCode(8);
        QCOMPARE(text(field->id()), QByteArray("f1"));
        QCOMPARE(text(field->name()), QByteArray("Mobile"));
        QCOMPARE(text(field->value()), QByteArray("4912345"));
        QCOMPARE(field->type(), 7);
        QCOMPARE(field->code(), 8);

        auto contact = own(m_factory->createContactInfo());
        // The raw pointer is kept because the array below needs it as an IContactInfo, while
        // ownedFollowup holds the reference and releases it at the end.
        IFollowup* followup = m_factory->createFollowup();
        auto ownedFollowup = own(followup);
        auto item = own(m_factory->createAddressBookItem());
        IContactInfo* contacts[] = {contact.get(), followup};
        for (IContactInfo* info : contacts) {
            info->setJid(jid("fay@chat.example").get());
            info->addField(field.get());
            // The same field object is changed and added again to show that addField() copies. The
            // codes must read 8 and then 1; if the object itself were stored, both entries would
            // read 8.
            field->setCode(1);
            info->addField(field.get());
            // Restores the code, so that the second container in the loop starts from the same
            // field as the first.
            field->setCode(8);
            QCOMPARE(bare(info->jid()), QByteArray("fay@chat.example"));
            QCOMPARE(info->firstField()->code(), 8);
            QCOMPARE(info->nextField()->code(), 1);
            QVERIFY(!info->nextField());
            // Asking again past the end must still give null, without wrapping round to the first
            // field. The next check shows that firstField() restarts the walk.
            QVERIFY(!info->nextField());
            QCOMPARE(info->firstField()->code(), 8);
        }
        item->setId("book-7");
        item->addField(field.get());
        // Releases the test's own field before the item is read, so the value checked below must
        // come from what the item keeps.
        field.reset();
        QCOMPARE(text(item->id()), QByteArray("book-7"));
        QCOMPARE(text(item->firstField()->value()), QByteArray("4912345"));
        QVERIFY(!item->nextField());
    }

    // Covers the kinds of content a chat can carry. The values are picked at the edges of their
    // types where a narrower type or a sign change would show.
    void chatItemsRoundTrip()
    {
        auto location = own(m_factory->createGeoLocation());
        location->setId("g1");
        location->setConversation(jid("gus@chat.example").get());
        // Both coordinates are sums of powers of two and so have exact binary values; the
        // differing signs would expose swapped or unsigned handling.
        location->setLatitude(48.5);
        location->setLongitude(-9.25);
        QCOMPARE(text(location->id()), QByteArray("g1"));
        QCOMPARE(bare(location->conversation()), QByteArray("gus@chat.example"));
        QCOMPARE(location->latitude(), 48.5);
        QCOMPARE(location->longitude(), -9.25);
        QVERIFY(!location->author());

        auto state = own(m_factory->createChatState());
        state->setConversation(jid("gus@chat.example").get());
        state->setId("s1");
        state->setState(3);
        QCOMPARE(state->state(), 3);
        QCOMPARE(text(state->id()), QByteArray("s1"));

        auto shared = own(m_factory->createSharedContact());
        shared->setId("c1");
        shared->setConversation(jid("gus@chat.example").get());
        shared->setContact(jid("hal@chat.example").get());
        QCOMPARE(bare(shared->contact()), QByteArray("hal@chat.example"));

        auto file = own(m_factory->createCloudFile());
        file->setId("f1");
        file->setConversation(jid("gus@chat.example").get());
        file->setUrl("https://cloud.example/a/b.jpg");
        file->setThumbnailUrl("https://cloud.example/a/b_t.jpg");
        // Larger than 4294967295, the highest 32-bit unsigned value, so a size cut to 32 bits
        // would not read back the same.
        file->setSize(5000000000LL);
        file->setName("b.jpg");
        file->setMimeType("image/jpeg");
        file->setHash("0cc175b9c0f1b6a831c399e269772661");
        file->setHeight(480);
        file->setWidth(640);
        file->setDuration(-1);
        QCOMPARE(text(file->url()), QByteArray("https://cloud.example/a/b.jpg"));
        QCOMPARE(text(file->thumbnailUrl()), QByteArray("https://cloud.example/a/b_t.jpg"));
        QCOMPARE(qint64(file->size()), 5000000000LL);
        QCOMPARE(text(file->name()), QByteArray("b.jpg"));
        QCOMPARE(text(file->mimeType()), QByteArray("image/jpeg"));
        QCOMPARE(text(file->hash()), QByteArray("0cc175b9c0f1b6a831c399e269772661"));
        QCOMPARE(file->height(), 480);
        QCOMPARE(file->width(), 640);
        // The duration is read as a 32-bit unsigned number, so the -1 set above comes back as
        // 4294967295.
        QCOMPARE(file->duration(), 0xffffffffu);

        auto sticker = own(m_factory->createSticker());
        sticker->setId("st1");
        sticker->setConversation(jid("gus@chat.example").get());
        sticker->setCategoryId(2147483647);
        sticker->setStickerId(2147483647);
        sticker->setUrl("https://gif.example/x.gif");
        sticker->setCustomData("type", "sticker");
        // Sets a key that already exists. attribute() must return the later value, "giphy".
        sticker->setCustomData("type", "giphy");
        sticker->setCustomData("lo_width", "120");
        QCOMPARE(sticker->categoryId(), 2147483647);
        QCOMPARE(sticker->stickerId(), 2147483647);
        QCOMPARE(text(sticker->url()), QByteArray("https://gif.example/x.gif"));
        QCOMPARE(text(sticker->attribute("type")), QByteArray("giphy"));
        QCOMPARE(text(sticker->attribute("lo_width")), QByteArray("120"));
        QVERIFY(!sticker->attribute("hi_url"));
        // Unlike attribute(), the description keeps every call in order, repeated keys included:
        // three calls give three pairs, the first still holding "sticker".
        const QVariantList customData = sim::describeObject(sticker.get()).toMap().value("customData").toList();
        QCOMPARE(customData.size(), 3);
        // The extra parentheses keep the comma inside the braces from being read as a separator
        // between macro arguments.
        QCOMPARE(customData.at(0).toStringList(), (QStringList{"type", "sticker"}));
        QCOMPARE(customData.at(1).toStringList(), (QStringList{"type", "giphy"}));

        auto privateSession = own(m_factory->createPrivateSession(0, 0, 0));
        privateSession->setConversation(jid("gus@chat.example").get());
        privateSession->setState(4);
        privateSession->setReason(13);
        QCOMPARE(bare(privateSession->conversation()), QByteArray("gus@chat.example"));
        QCOMPARE(privateSession->state(), 4);
        QCOMPARE(privateSession->reason(), 13);
    }

    // Covers objects that are made complete by their create call, and the lists they use.
    // Arguments passed with get() stay owned by the test; those passed straight from a create call
    // are not.
    void conversationObjectsRoundTrip()
    {
        auto participants = own(m_factory->createParticipantList());
        // Nothing here keeps or releases the new JID and participant, so the test relies on the
        // participant taking over the first and the list the second.
        participants->append(m_factory->createParticipant(m_factory->createJid("ida@chat.example")));
        participants->append(m_factory->createParticipant(m_factory->createJid("jon@chat.example")));
        QCOMPARE(participants->count(), 2);
        // With two entries the valid indexes are 0 and 1. An index on either side of them must
        // give null.
        QVERIFY(!participants->at(2));
        QVERIFY(!participants->at(-1));

        auto change = own(m_factory->createConversationChange(jid("group@conference.chat.example").get(),
                                                              participants.get()));
        // The test lets go of its list first, so the change has to hold the participants by
        // itself.
        participants.reset();
        QCOMPARE(bare(change->conversation()), QByteArray("group@conference.chat.example"));
        QCOMPARE(change->participants()->count(), 2);
        auto* second = listItem<const IParticipant>(change->participants(), 1);
        QCOMPARE(bare(second->jid()), QByteArray("jon@chat.example"));
        QCOMPARE(second->affiliation(), 0);

        auto rename = own(m_factory->createConversationRename(jid("group@conference.chat.example").get(), "Team"));
        QCOMPARE(text(rename->name()), QByteArray("Team"));
        QCOMPARE(bare(rename->conversation()), QByteArray("group@conference.chat.example"));

        // The null is the start of the range and must read back as null, not as some default time.
        auto request = own(m_factory->createHistoryRequest(jid("kim@chat.example").get(), nullptr,
                                                           time(1700000000000).get(), 40, 0, "page-1"));
        QCOMPARE(bare(request->conversation()), QByteArray("kim@chat.example"));
        QVERIFY(!request->from());
        QCOMPARE(msecs(request->to()), qint64(1700000000000));
        QCOMPARE(request->limit(), 40);
        QCOMPARE(request->flags(), 0);
        QCOMPARE(text(request->id()), QByteArray("page-1"));

        auto references = own(m_factory->createEventReferenceList());
        references->append(m_factory->createEventReference("e1", time(1000).get()));
        references->append(m_factory->createEventReference("e2", nullptr));
        auto* first = listItem<const IEventReference>(references.get(), 0);
        QCOMPARE(text(first->id()), QByteArray("e1"));
        QCOMPARE(msecs(first->time()), qint64(1000));
        // A reference made without a time keeps it null, next to the first one, whose 1000 ms went
        // in as 1 s and 0 ms.
        QVERIFY(!listItem<const IEventReference>(references.get(), 1)->time());

        auto jids = own(m_factory->createJidList(0));
        jids->append(m_factory->createJid("lou@chat.example"));
        QCOMPARE(bare(listItem<const IJid>(jids.get(), 0)), QByteArray("lou@chat.example"));

        auto rosterItems = own(m_factory->createRosterItemList(0));
        rosterItems->append(m_factory->createRosterItem());
        auto privacyItems = own(m_factory->createPrivacyList(0));
        privacyItems->append(m_factory->createPrivacyListItem());
        QCOMPARE(rosterItems->count() + privacyItems->count(), 2);
    }

    // An encryption object straight from the factory has no key yet, so update() and finish() must
    // report failure. Initialising it through the engine must fail too, since no test sets up a
    // private session with this contact.
    void streamEncryptionNeedsItsSession()
    {
        auto encryption = own(m_factory->createStreamEncryption());
        const unsigned char input[] = "payload";
        const unsigned char* output = nullptr;
        int length = 0;
        QVERIFY(!encryption->update(input, 7, &output, &length));
        QVERIFY(!encryption->finish(&output, &length));
        QVERIFY(!m_talk->initStreamEncryption(encryption.get(), jid("max@chat.example").get(), true));
    }

    void streamEncryptionRoundTrip()
    {
        const QByteArray key(16, 'k');
        const QByteArray counter(16, '\0');
        sim::StreamEncryption encrypt;
        sim::StreamEncryption decrypt;
        // A 15-byte key is refused where 16 bytes are accepted. The next line sets up the same
        // object properly, so a refused attempt must not make it unusable.
        QVERIFY(!encrypt.setUp(QByteArray(15, 'k'), counter, true));
        QVERIFY(encrypt.setUp(key, counter, true));
        QVERIFY(decrypt.setUp(key, counter, false));

        // 11 + 10000 = 10011 bytes, fed below as chunks of 4096, 4096 and 1819. The last one is no
        // multiple of 16, so input need not come in whole 16-byte blocks.
        const QByteArray plain = QByteArray("one chunk, ") + QByteArray(10000, 'x');
        const unsigned char* output = nullptr;
        int length = 0;
        QByteArray cipher;
        for (int at = 0; at < plain.size(); at += 4096) {
            const QByteArray chunk = plain.mid(at, 4096);
            QVERIFY(encrypt.update(reinterpret_cast<const unsigned char*>(chunk.constData()), chunk.size(),
                                   &output, &length));
            // The object supplies the output pointer, so each result is copied before the next
            // call sets it anew.
            cipher.append(reinterpret_cast<const char*>(output), length);
        }
        QVERIFY(encrypt.finish(&output, &length));
        cipher.append(reinterpret_cast<const char*>(output), length);
        // Cipher text is exactly as long as the plain text, with no padding added by finish(). The
        // next check rules out data that was merely passed through.
        QCOMPARE(cipher.size(), plain.size());
        QVERIFY(cipher != plain);

        // Decrypts in a single call what was encrypted in three, so the result must not depend on
        // how the data is cut into chunks.
        QVERIFY(decrypt.update(reinterpret_cast<const unsigned char*>(cipher.constData()), cipher.size(), &output,
                               &length));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(output), length), plain);

        // Makes just one update fail: the first call after it is refused and the second works
        // again. A failing finish() is requested separately.
        decrypt.failNextUpdate();
        QVERIFY(!decrypt.update(reinterpret_cast<const unsigned char*>("a"), 1, &output, &length));
        QVERIFY(decrypt.update(reinterpret_cast<const unsigned char*>("a"), 1, &output, &length));
        decrypt.failFinish();
        QVERIFY(!decrypt.finish(&output, &length));
    }

    // The engine-side objects handed to signal handlers, built as a test would.
    void builtItemsReadBack()
    {
        // The item is filled with parts that the test neither keeps nor releases, and the one
        // release() after the checks is meant to end them all. The JIDs and times are temporaries
        // of the test.
        auto* item = new sim::OnlineItem;
        item->setType(ITEM_MESSAGE);
        item->setId("m9");
        item->setConversation(sim::jid("nia@chat.example").get());
        item->setAuthor(sim::jid("nia@chat.example/laptop").get());
        item->setTime(sim::time(QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC)).get());
        auto* message = new sim::Message;
        message->setBody("hello");
        item->setMessage(message);
        auto* hidden = new sim::List;
        auto* gone = new sim::HideMessage;
        gone->setId("m1");
        hidden->append(gone);
        // A null entry is stored rather than skipped: the count below is 2 and index 1 reads as
        // null.
        hidden->append(nullptr);
        item->setHiddenMessages(hidden);
        auto* seen = new sim::Seen;
        seen->seenByList()->append(new sim::SeenBy(sim::jid("oli@chat.example").get(), nullptr));
        item->setSeen(seen);

        // Reads through the const interface, the view a signal handler gets, instead of the
        // simulator class with its setters.
        const IOnlineItem* read = item;
        // Compares with the plain number on purpose, which pins the value of ITEM_MESSAGE; the
        // last item further down pins ITEM_CALL to 7 in the same way.
        QCOMPARE(read->type(), 1);
        QCOMPARE(text(read->id()), QByteArray("m9"));
        QCOMPARE(full(read->author()), QByteArray("nia@chat.example/laptop"));
        QCOMPARE(msecs(read->time()), qint64(1700000000500));
        QCOMPARE(text(read->message()->body()), QByteArray("hello"));
        QVERIFY(!read->sticker());
        QVERIFY(!read->customData());
        QCOMPARE(read->hiddenMessages()->count(), 2);
        QCOMPARE(text(listItem<const IHideMessage>(read->hiddenMessages(), 0)->id()), QByteArray("m1"));
        QVERIFY(!read->hiddenMessages()->at(1));
        QCOMPARE(bare(listItem<const ISeenBy>(read->seen()->seenBy(), 0)->jid()), QByteArray("oli@chat.example"));
        item->release();

        auto* conversation = new sim::Conversation;
        conversation->setJid(sim::jid("team@conference.chat.example").get());
        conversation->setName("Team");
        conversation->setUnreadCount(3);
        auto* last = new sim::HistoryItem;
        last->setType(ITEM_CALL);
        last->setCustomData("stored");
        conversation->setLastItem(last);
        // participantList() gives the list that can be changed, while participants() on the
        // interface is used for reading. The affiliation of 1 differs from the 0 that the
        // factory's participants report.
        conversation->participantList()->append(new sim::Participant(new sim::Jid("pia@chat.example"), 1));
        const IConversation* readConversation = conversation;
        QCOMPARE(text(readConversation->name()), QByteArray("Team"));
        QCOMPARE(readConversation->unreadCount(), quint64(3));
        QCOMPARE(readConversation->lastItem()->type(), 7);
        QCOMPARE(text(readConversation->lastItem()->customData()), QByteArray("stored"));
        QCOMPARE(listItem<const IParticipant>(readConversation->participants(), 0)->affiliation(), 1);
        conversation->release();

        // This object and the ones after it live on the stack and end with the function, so they
        // must not be released.
        sim::PrivateSessionNotification notification;
        notification.setRecipient(sim::jid("ray@chat.example/desk").get());
        notification.setState(1);
        notification.setMode(14);
        QCOMPARE(full(notification.recipient()), QByteArray("ray@chat.example/desk"));
        QCOMPARE(notification.mode(), 14);

        sim::Room room;
        room.setName("Lobby");
        QVERIFY(!room.lastModified());
        // A new room has no modification time but does have a participant list, which is empty
        // rather than null.
        QCOMPARE(room.participants()->count(), 0);

        sim::GroupChatCall call(sim::jid("team@conference.chat.example").get(), nullptr, "call-1");
        QVERIFY(!call.conference());
        QCOMPARE(text(call.id()), QByteArray("call-1"));

        sim::TextItem group("Friends");
        QCOMPARE(text(group.text()), QByteArray("Friends"));
    }

    // Checks that the three planes lie one after another without gaps. For 5 x 3 pixels the luma
    // plane takes 15 bytes. The chroma planes are halved and rounded up to 3 x 2, 6 bytes each, so
    // U starts at 15, V at 21 and the frame ends at 27.
    void videoFrameIsOneBuffer()
    {
        sim::VideoFrame frame(5, 3);
        frame.fill(235, 128, 128);
        const IVideoFrame* read = &frame;
        QCOMPARE(read->strideY(), 5);
        QCOMPARE(read->strideU(), 3);
        QCOMPARE(read->byteCount(), 5 * 3 + 2 * 3 * 2);
        QCOMPARE(read->dataU() - read->dataY(), qint64(15));
        QCOMPARE(read->dataV() - read->dataY(), qint64(21));
        QCOMPARE(read->dataV() + read->strideV() * 2 - read->dataY(), qint64(read->byteCount()));

        QByteArray argb(5 * 4 * 3, '\0');
        // The target needs 20 bytes per row for 3 rows, 60 in all. A buffer of 59 must be refused.
        QVERIFY(!read->convertToARGB(reinterpret_cast<uint8_t*>(argb.data()), argb.size() - 1, 20));
        QVERIFY(read->convertToARGB(reinterpret_cast<uint8_t*>(argb.data()), argb.size(), 20));
        // Offset 56 is row 2, column 4 (2 * 20 + 4 * 4), the last pixel. The buffer began as
        // zeros, so opaque white shows that the conversion reached the end, and with four equal
        // bytes the byte order does not matter.
        QCOMPARE(*reinterpret_cast<const quint32*>(argb.constData() + 56), 0xffffffffu);
    }
};

// The class with Q_OBJECT is defined in this source and not in a header, so its generated moc code
// has to be included after it.
NUVV_TEST_GUILESS_MAIN(TestEngineObjects)
#include "tst_engineobjects.moc"
