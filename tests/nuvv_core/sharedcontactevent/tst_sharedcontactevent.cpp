/*
 * Checks the shared contact event, type 4, from an empty card through conversion from engine
 * items, JSON and binary round trips, merging, display text and copy-on-write. Most cases build a
 * generic Event first and wrap it in SharedContactEvent, so they exercise the conversion between
 * the two as well as the typed getters. Each case runs with its own factory signed in as `me`,
 * which the default author and the "You sent" wording depend on.
 */
#include "testmain.h"
#include "signedin.h"
#include "storage/sharedcontactevent.h"

#include "sim/historyitem.h"
#include "sim/onlineitem.h"

using EventStorage::Event;
using EventStorage::SharedContactEvent;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");
// The 125 ms would expose a conversion that drops fractions of a second, and UTC keeps the
// comparison independent of the machine's time zone.
const QDateTime sent = QDateTime(QDate(2026, 5, 31), QTime(9, 30, 0, 125), Qt::UTC);

// Allocates a new card on each call, so the history item and the live item never share one. Author
// and contact carry a resource on purpose: the event must reduce anna's "/desk" and carl's
// "/phone" addresses to the bare ids.
nuvv::sim::SharedContact* engineCard()
{
    auto* card = new nuvv::sim::SharedContact;
    card->setId("k1");
    card->setConversation(nuvv::sim::jid(anna).get());
    card->setAuthor(nuvv::sim::jid(anna + QStringLiteral("/desk")).get());
    card->setTime(nuvv::sim::time(sent).get());
    card->setContact(nuvv::sim::jid(carl + QStringLiteral("/phone")).get());
    return card;
}

} // namespace

class TestSharedContactEvent : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and cleanup() after it, so no factory state
    // passes from one case to the next.
    void init()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }
    void cleanup() { m_factory.reset(); }

    void withoutPayload()
    {
        const SharedContactEvent card;
        QCOMPARE(card.type(), 4);
        QCOMPARE(card.contactId(), QString());
        QCOMPARE(card.state(), 0);
        QCOMPARE(card.authorId(), me);
        QCOMPARE(card.deliveryStatus(), 1);
        QVERIFY(!card.isStorable());
        QVERIFY(!card.isSystemEvent());
    }

    void fromEngineItems()
    {
        nuvv::sim::HistoryItem history;
        history.setType(4);
        history.setSharedContact(engineCard());
        const SharedContactEvent card(Event::createFromHistoryItem(&history));
        QCOMPARE(card.type(), 4);
        QCOMPARE(card.id(), QStringLiteral("k1"));
        QCOMPARE(card.conversationId(), anna);
        QCOMPARE(card.authorId(), anna);
        QCOMPARE(card.timestamp(), sent);
        QCOMPARE(card.contactId(), carl);
        QCOMPARE(card.state(), 0);

        nuvv::sim::OnlineItem live;
        live.setType(4);
        live.setSharedContact(engineCard());
        QCOMPARE(SharedContactEvent(Event::createFromOnlineItem(&live)).contactId(), carl);
    }

    void jsonKeysAndState()
    {
        QStringList expected{"type", "id", "conversationId", "authorId", "timestamp", "deliveryStatus",
                             "state", "contactId"};
        // QJsonObject returns its keys in sorted order, so the expected list must be sorted too.
        // Even an empty card writes all eight keys.
        expected.sort();
        QCOMPARE(SharedContactEvent().toJson().keys(), expected);
        QCOMPARE(Event::create(4).toJson().keys(), expected);

        const Event read = Event::createFromJson(QJsonObject{{"type", 4}, {"state", 3}, {"contactId", carl}});
        QCOMPARE(SharedContactEvent(read).state(), 3);
        QCOMPARE(read.toJson().value("state"), QJsonValue(3));
        const Event stored = Event::createFromBinaryData(read.toBinaryData());
        QCOMPARE(stored.toJson(), read.toJson());

        // Values of the wrong JSON type are not converted: the string "3" reads as state 0, and
        // the number 5 as an empty contact.
        const Event bad = Event::createFromJson(QJsonObject{{"type", 4}, {"state", "3"}, {"contactId", 5}});
        QCOMPARE(SharedContactEvent(bad).state(), 0);
        QCOMPARE(SharedContactEvent(bad).contactId(), QString());
    }

    // The state is carried, never merged; an empty contact does not replace a known one.
    void merge()
    {
        SharedContactEvent card(Event::createFromJson(QJsonObject{{"type", 4}, {"state", 3}, {"contactId", carl}}));
        // This event has no contact, so the first merge keeps carl. Its state 5 is ignored in
        // favour of 3, while its delivery status 2 is taken over.
        SharedContactEvent other(Event::createFromJson(QJsonObject{{"type", 4}, {"state", 5}, {"deliveryStatus", 2}}));
        card.updateFrom(other);
        QCOMPARE(card.contactId(), carl);
        QCOMPARE(card.state(), 3);
        QCOMPARE(card.deliveryStatus(), 2);

        other.setContactId(anna);
        card.updateFrom(other);
        QCOMPARE(card.contactId(), anna);

        const QJsonObject before = card.toJson();
        // An event of another type must change nothing, so the delivery status stays 2.
        card.updateFrom(Event::createFromJson(QJsonObject{{"type", 9}, {"deliveryStatus", 0}}));
        QCOMPARE(card.toJson(), before);
    }

    void description()
    {
        SharedContactEvent card;
        card.setContactId(carl);
        card.setConversationId(anna);
        // The text shows only the part of an id before the "@". U+2068 and U+2069 isolate each
        // name, so a right-to-left name cannot reorder the sentence around it.
        QCOMPARE(card.displayText(),
                 QStringLiteral("You sent a contact info of \u2068carl\u2069 to a user \u2068anna\u2069."));
        card.setAuthorId(anna);
        QCOMPARE(card.displayText(), QStringLiteral("\u2068anna\u2069 sent a contact info of \u2068carl\u2069."));
    }

    void setterCopyOnWrite()
    {
        SharedContactEvent card;
        card.setContactId(carl);
        const SharedContactEvent copy = card;
        // Setting an equal value must not detach the shared data; only the change to anna does,
        // and the copy keeps carl.
        card.setContactId(carl);
        QVERIFY(card.isSharedWith(copy));
        card.setContactId(anna);
        QCOMPARE(copy.contactId(), carl);
    }

private:
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_GUILESS_MAIN(TestSharedContactEvent)
#include "tst_sharedcontactevent.moc"
