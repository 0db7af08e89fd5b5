/*
 * Checks the event classes of the storage layer: creation by type number, from JSON, from the
 * stored binary form and from simulated engine items, and the merging of stored data into history
 * items. Before each test init() pins the clock and signs in a user, because new events take their
 * time and author from there; cleanup() undoes both. Event is a handle on shared data, so several
 * tests check when two handles share and when a change separates them. Faulty input has to give a
 * base or unchanged event, with a logged warning where the stored form is damaged.
 */
#include "testmain.h"
#include "signedin.h"
#include "logcapture.h"
#include "storage/event.h"
#include "storage/messageevent.h"
#include "storage/unknownevent.h"
#include "util/clock.h"
#include "util/serviceclock.h"

#include "sim/historyitem.h"
#include "sim/onlineitem.h"

#include <QJsonArray>
#include <QUuid>

using EventStorage::Event;
using EventStorage::MessageEvent;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
// The pinned device time. It lies a day after `itemTime`, so a test can tell an event that took
// the engine's time from one that was just created.
const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC);
const QDateTime itemTime = QDateTime(QDate(2026, 5, 31), QTime(9, 30, 0, 125), Qt::UTC);

// An engine item of a type, from anna in the conversation with her, with a message
// payload of its own for type 1.
template <class Item>
std::unique_ptr<Item> engineItem(int type, const char* customData = nullptr)
{
    // The item gets an author with a resource, while the tests expect the bare JID, so a forgotten
    // conversion shows up.
    auto item = std::make_unique<Item>();
    item->setType(type);
    item->setId("item-1");
    item->setConversation(nuvv::sim::jid(anna).get());
    item->setAuthor(nuvv::sim::jid(anna + QStringLiteral("/phone")).get());
    item->setTime(nuvv::sim::time(itemTime).get());
    // Null by default, meaning that the item carries no stored event to merge.
    item->setCustomData(customData);
    // The message has an id of its own, "message-1" against the item's "item-1", so a test can see
    // which of the two an event took: type 1 uses the message's, type 13 the item's.
    if (type == 1) {
        auto* message = new nuvv::sim::Message;
        message->setId("message-1");
        message->setConversation(nuvv::sim::jid(anna).get());
        message->setAuthor(nuvv::sim::jid(anna).get());
        message->setTime(nuvv::sim::time(itemTime).get());
        message->setBody("from the engine");
        item->setMessage(message);
    }
    return item;
}

// Filters by the prefix that the log capture puts before a warning, so debug output in the same
// capture does not disturb the counts.
QStringList warningsIn(const QStringList& messages)
{
    return messages.filter(QRegularExpression(QStringLiteral("^warning: ")));
}

} // namespace

// Qt Test calls init() and cleanup() around each test and each table row, so a test may drop the
// factory or change an event without affecting the next.
class TestEvent : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // With the clock pinned, two readings of ServiceClock::nowUtc() are equal. That lets tests
        // compare a default timestamp exactly, without a tolerance.
        Clock::setForTest(now);
        m_factory = NuvvTest::signedInFactory(me);
        // A failure here makes Qt Test skip the test function, so no test runs with a missing
        // sign-in and fails for a misleading reason.
        QVERIFY(m_factory);
    }
    void cleanup()
    {
        // The factory goes first, so it is taken down while the pinned time is still in force.
        // Resetting is harmless when a test has already dropped it.
        m_factory.reset();
        Clock::resetForTest();
    }

    void baseEvent()
    {
        const Event event;
        QCOMPARE(event.type(), 0);
        QVERIFY(!event.isValid());
        QCOMPARE(event.deliveryStatus(), 1);
        QVERIFY(event.isNew());
        // The id is a UUID in its braced form, made anew for each event; the second event below
        // must get a different one.
        QVERIFY(event.id().startsWith(QLatin1Char('{')));
        QVERIFY(!QUuid::fromString(event.id()).isNull());
        QVERIFY(Event().id() != event.id());
        QCOMPARE(event.authorId(), me);
        QCOMPARE(event.conversationId(), QString());
        QCOMPARE(event.timestamp(), ServiceClock::nowUtc());
        // A type 0 event counts as incoming even though its author is the signed-in user. For the
        // other types tested in questionsByType() the author decides.
        QVERIFY(event.isIncoming());
        QVERIFY(!event.isOutgoing());
        QCOMPARE(event.displayText(), QString());
        QVERIFY(!event.wasModified());
        QVERIFY(!event.isRemoved());
    }

    void baseJsonKeys()
    {
        Event event;
        event.setConversationId(anna);
        event.setTimestamp(itemTime);
        const QJsonObject json = event.toJson();
        // QJsonObject returns its keys sorted, so the list is in alphabetical order. Comparing the
        // whole list also shows that isNew() is not part of the JSON form.
        QCOMPARE(json.keys(), (QStringList{"authorId", "conversationId", "deliveryStatus", "id", "timestamp", "type"}));
        QCOMPARE(json.value("type"), QJsonValue(0));
        QCOMPARE(json.value("timestamp").toDouble(), double(itemTime.toMSecsSinceEpoch()));
        QCOMPARE(json.value("authorId"), QJsonValue(me));
        QCOMPARE(json.value("deliveryStatus"), QJsonValue(1));
    }

    // Without a signed-in engine a new event has no author and nothing is outgoing.
    void withoutSignedInUser()
    {
        // Dropped before the message is built, since the author is taken from the signed-in user
        // at creation.
        m_factory.reset();
        const MessageEvent message;
        QCOMPARE(message.authorId(), QString());
        QCOMPARE(message.authorDisplayName(), QString());
        // Even with the right author set by hand the event is not outgoing, as there is no current
        // user to compare it with, and so it is not editable either.
        MessageEvent fromMe = message;
        fromMe.setAuthorId(me);
        QVERIFY(!fromMe.isOutgoing());
        QVERIFY(!fromMe.isEditable());
    }

    void createByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("madeType");
        // Numbers without an event class of their own make unknown events (13).
        const QList<int> built{1, 3, 4, 5, 6, 7, 8, 9, 12, 14, 15, 16, 33};
        const QList<int> numbers{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 32, 33, 34, 35, 54};
        // The row for 2 expects 13, the row for 3 expects 3. Type 0 also gives 13: create() does
        // not return a base event for it.
        for (int type : numbers)
            QTest::addRow("%d", type) << type << (built.contains(type) ? type : 13);
    }
    void createByType()
    {
        QFETCH(int, type);
        QFETCH(int, madeType);
        const Event event = Event::create(type);
        QCOMPARE(event.type(), madeType);
        QVERIFY(event.isNew());
        QCOMPARE(event.authorId(), me);
        QCOMPARE(event.timestamp(), ServiceClock::nowUtc());
    }

    void unknownEventDescription()
    {
        // The text includes the application name. The name is global to the process and stays set
        // for the tests that follow.
        QCoreApplication::setApplicationName(QStringLiteral("ZubbApp"));
        // The name in the text is the local part of the conversation's JID. The characters U+2068
        // and U+2069 around it isolate its writing direction, so a right-to-left name cannot
        // reorder the sentence.
        Event event = Event::create(13);
        event.setConversationId(anna);
        QCOMPARE(
            event.displayText(),
            QStringLiteral("\u2068anna\u2069 used a feature with you that is available on a newer version of ZubbApp.\n"
                           "Please upgrade in order to benefit of the full set of ZubbApp features!"));
    }

    void createFromJsonKeepsTheNumber()
    {
        // Differs from create(2), which returns type 13: read from JSON the event behaves like an
        // unknown one but keeps its 2, so writing it again does not lose the original number.
        const Event event = Event::createFromJson(QJsonObject{{"type", 2}, {"authorId", anna}});
        QCOMPARE(event.type(), 2);
        QVERIFY(event.displayText().contains(QStringLiteral("newer version")));
        QCOMPARE(event.authorId(), anna);
        QVERIFY(event.isNew());
    }

    void createFromJsonWithoutType()
    {
        // No type gives the base event, but the fields that are present are still read, here the
        // id.
        const Event event = Event::createFromJson(QJsonObject{{"id", "x"}});
        QCOMPARE(event.type(), 0);
        QVERIFY(!event.isValid());
        QCOMPARE(event.id(), QStringLiteral("x"));
    }

    void createFromJsonDefaults()
    {
        // Missing fields get fixed defaults and not those of a new event: no generated id, no
        // signed-in author, and the epoch in place of the current time. Otherwise incomplete data
        // would look like something the user has just written.
        const Event event = Event::createFromJson(QJsonObject{{"type", 1}});
        QCOMPARE(event.type(), 1);
        QCOMPARE(event.deliveryStatus(), 1);
        QCOMPARE(event.timestamp(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        QCOMPARE(event.id(), QString());
        QCOMPARE(event.authorId(), QString());
    }

    void createFromJsonWithWrongValueTypes_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("deliveryStatus");
        const QJsonObject texts{{"id", 7}, {"conversationId", QJsonArray{1}}, {"authorId", true}};
        // One object is changed from row to row. Each row stores its own value of it, so later
        // inserts do not reach earlier rows, while keys not inserted again carry over.
        QJsonObject json = texts;
        json.insert("type", 1);
        json.insert("timestamp", "2026-05-31");
        // 2.5 is a number but not an integer, so the status falls back to 1 and is not cut to 2.
        json.insert("deliveryStatus", 2.5);
        QTest::newRow("message") << json << 1 << 1;
        json.insert("type", "1");
        json.insert("deliveryStatus", "2");
        QTest::newRow("type as text") << json << 0 << 1;
        // 1e12 is an integer but too wide for an int. It must give the default, 0 for the type and
        // 1 for the status, and not some truncated number.
        json.insert("type", 1e12);
        json.insert("deliveryStatus", 1e12);
        QTest::newRow("numbers too wide") << json << 0 << 1;
        json.insert("type", 13);
        // Far beyond what a 64-bit millisecond count can hold, so it cannot simply be cast.
        json.insert("timestamp", 1e300);
        json.insert("deliveryStatus", QJsonValue::Null);
        QTest::newRow("huge time") << json << 13 << 1;
    }
    void createFromJsonWithWrongValueTypes()
    {
        QFETCH(QJsonObject, json);
        QFETCH(int, type);
        QFETCH(int, deliveryStatus);
        const Event event = Event::createFromJson(json);
        QCOMPARE(event.type(), type);
        QCOMPARE(event.deliveryStatus(), deliveryStatus);
        QCOMPARE(event.id(), QString());
        QCOMPARE(event.conversationId(), QString());
        QCOMPARE(event.authorId(), QString());
        // Rules out the current time alone; the exact fallback for a missing time is checked in
        // createFromJsonDefaults().
        QVERIFY(event.timestamp() != now);
    }

    void storedFormRoundTrip()
    {
        MessageEvent message;
        message.setConversationId(anna);
        message.setBody(QStringLiteral("hello"));
        message.setHtmlBody(QStringLiteral("<b>hello</b>"));
        message.setRepliedToId(QStringLiteral("r1"));
        message.setRepliedToAuthorId(anna);
        message.setRepliedToBody(QStringLiteral("quoted"));
        // The flag and the status below differ from a new event's values, so a field that is not
        // written or not read back changes the JSON compared further down.
        message.setWasModified(true);
        message.setDeliveryStatus(2);
        const Event read = Event::createFromBinaryData(message.toBinaryData());
        QCOMPARE(read.type(), 1);
        QCOMPARE(read.toJson(), message.toJson());
        // Reading builds new data; the result does not depend on the event it was written from.
        QVERIFY(!read.isSharedWith(message));
        // The handle returned is a plain Event. Viewing it as a MessageEvent reaches the fields of
        // the message class, which works because the data was created with that class.
        QCOMPARE(MessageEvent(read).repliedToBody(), QStringLiteral("quoted"));
    }

    // The rows fail at different steps of reading: one is not base64, one decodes but does not
    // decompress, and one decompresses to JSON that breaks off after a comma.
    void damagedStoredForm_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("no base64 form") << QByteArray("not a stored form");
        QTest::newRow("not compressed") << QByteArray("AAAAEHh4eHh4eHh4eHh4eHh4eHg=");
        QTest::newRow("not json") << qCompress(QByteArray("{\"type\": 1,")).toBase64();
    }
    void damagedStoredForm()
    {
        QFETCH(QByteArray, data);
        NuvvTest::LogCapture log;
        const Event event = Event::createFromBinaryData(data);
        QCOMPARE(event.type(), 0);
        QVERIFY(!event.isValid());
        // One warning per damaged event: neither silence nor a message from each later step.
        QCOMPARE(warningsIn(log.messages()).size(), 1);
    }

    void questionsByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("storable");
        QTest::addColumn<bool>("system");
        const QList<int> storable{6, 7, 12};
        const QList<int> system{3, 5, 7, 8, 13, 15, 16, 33};
        // Goes from 0 to 35 but leaves out 17 to 32, so types 33 to 35 are covered without rows
        // for the numbers between.
        for (int type = 0; type <= 35; ++type) {
            if (type > 16 && type < 33)
                continue;
            QTest::addRow("%d", type) << type << storable.contains(type) << system.contains(type);
        }
    }
    void questionsByType()
    {
        QFETCH(int, type);
        QFETCH(bool, storable);
        QFETCH(bool, system);
        // Made from JSON and not with create(), which would turn 2, 10 or 11 into 13, so the row
        // would test the wrong type. The author is the signed-in user, hence outgoing for all
        // types but 0.
        const Event event = Event::createFromJson(QJsonObject{{"type", type}, {"authorId", me}});
        QCOMPARE(event.isStorable(), storable);
        QCOMPARE(event.isSystemEvent(), system);
        QCOMPARE(event.isOutgoing(), type != 0);
        QCOMPARE(event.isIncoming(), type == 0);
    }

    // An event is editable when it is a message of the signed-in user with status 1 and younger
    // than two hours. The rows after the time limits break one condition at a time.
    void editable_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("author");
        QTest::addColumn<int>("deliveryStatus");
        QTest::addColumn<QDateTime>("timestamp");
        QTest::addColumn<bool>("editable");
        QTest::newRow("just written") << 1 << me << 1 << now << true;
        QTest::newRow("one ms before the limit") << 1 << me << 1 << now.addMSecs(-7199999) << true;
        // 7200000 ms are two hours. An age of 7199999 ms is still accepted, an age equal to the
        // limit is not.
        QTest::newRow("at the limit") << 1 << me << 1 << now.addMSecs(-7200000) << false;
        // A time in the future gives a negative age, which counts as below the limit.
        QTest::newRow("later than now") << 1 << me << 1 << now.addDays(1) << true;
        QTest::newRow("being sent") << 1 << me << 0 << now << false;
        QTest::newRow("not delivered") << 1 << me << 2 << now << false;
        QTest::newRow("someone else's") << 1 << anna << 1 << now << false;
        QTest::newRow("not a message") << 13 << me << 1 << now << false;
        QTest::newRow("no time") << 1 << me << 1 << QDateTime() << false;
    }
    // Moves the table's time to the service clock by its distance from `now`: a row with now -
    // 7199999 ms becomes ServiceClock::nowUtc() - 7199999 ms. An invalid time is passed on as it
    // is, since a distance to it would mean nothing.
    void editable()
    {
        QFETCH(int, type);
        QFETCH(QString, author);
        QFETCH(int, deliveryStatus);
        QFETCH(QDateTime, timestamp);
        QFETCH(bool, editable);
        Event event = Event::create(type);
        event.setAuthorId(author);
        event.setDeliveryStatus(deliveryStatus);
        // A message's age is the service's: the table's `now` is what the device reckons of it.
        event.setTimestamp(timestamp.isValid() ? ServiceClock::nowUtc().addMSecs(now.msecsTo(timestamp)) : timestamp);
        QCOMPARE(event.isEditable(), editable);
    }

    // History and live items share the classes of the item table; live items also
    // make the live-only classes (chat state 2, hide 10, seen 11, screenshot 15). Items
    // of any other number give the base event.
    void engineItemTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("historyType");
        QTest::addColumn<int>("onlineType");
        const QList<int> numbers{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 33, 34, 99};
        // Not the same list as in createByType_data(): 13 has a class here, while 33, which
        // create() knows, gives a base event from either kind of item.
        const QList<int> shared{1, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 16};
        const QList<int> liveOnly{2, 10, 11, 15};
        for (int type : numbers) {
            // Type 2 gives 0 from the history and 2 live; type 3 gives 3 from both; type 99 gives
            // 0 from both.
            const int made = shared.contains(type) ? type : 0;
            QTest::addRow("%d", type) << type << made << (liveOnly.contains(type) ? type : made);
        }
    }
    void engineItemTypes()
    {
        QFETCH(int, type);
        QFETCH(int, historyType);
        QFETCH(int, onlineType);
        const auto historyItem = engineItem<nuvv::sim::HistoryItem>(type);
        const Event fromHistory = Event::createFromHistoryItem(historyItem.get());
        QCOMPARE(fromHistory.type(), historyType);
        // The source alone decides about isNew(): false for history and true for live items, also
        // when the result is just a base event.
        QVERIFY(!fromHistory.isNew());

        const auto onlineItem = engineItem<nuvv::sim::OnlineItem>(type);
        const Event live = Event::createFromOnlineItem(onlineItem.get());
        QCOMPARE(live.type(), onlineType);
        QVERIFY(live.isNew());

        // Nothing of an item without a class of its own is kept.
        for (const Event& event : {fromHistory, live}) {
            // Events with a class of their own are left out, as they do take over the item's
            // fields.
            if (event.isValid())
                continue;
            // Author, time and conversation are those of a newly created event. The item had anna,
            // `itemTime` and a conversation, so any of these would show that something was copied.
            QCOMPARE(event.authorId(), me);
            QCOMPARE(event.timestamp(), ServiceClock::nowUtc());
            QCOMPARE(event.conversationId(), QString());
        }
    }

    void unknownItemKeepsItsBaseFields()
    {
        const auto item = engineItem<nuvv::sim::OnlineItem>(13);
        // Uses the constructor directly, without the choice of class made by
        // createFromOnlineItem().
        const Event event(item.get());
        QCOMPARE(event.type(), 13);
        QCOMPARE(event.id(), QStringLiteral("item-1"));
        QCOMPARE(event.conversationId(), anna);
        QCOMPARE(event.authorId(), anna);
        QCOMPARE(event.timestamp(), itemTime);
        QVERIFY(event.isIncoming());
    }

    void nullItems()
    {
        // A null item gives a base event whose isNew() still follows the function called, so
        // callers need no null check of their own.
        const Event fromHistory = Event::createFromHistoryItem(nullptr);
        QCOMPARE(fromHistory.type(), 0);
        QVERIFY(!fromHistory.isNew());
        const Event live = Event::createFromOnlineItem(nullptr);
        QCOMPARE(live.type(), 0);
        QVERIFY(live.isNew());
        // The cast selects the constructor for history items, since a bare nullptr does not say
        // which engine interface is meant.
        QCOMPARE(Event(static_cast<const nuvv::IHistoryItem*>(nullptr)).type(), 0);
    }

    // The client stores finished events with the item; reading the history merges them back.
    void historyItemMergesItsStoredEvent()
    {
        MessageEvent stored;
        // Differs from the engine's id on purpose: the id must stay "message-1", while body,
        // reply, status and time are taken from the stored event.
        stored.setId(QStringLiteral("other id"));
        // Has to match the item's author, or the stored event is dropped.
        stored.setAuthorId(anna);
        stored.setBody(QStringLiteral("stored body"));
        stored.setRepliedToId(QStringLiteral("r7"));
        stored.setDeliveryStatus(2);
        stored.setTimestamp(itemTime.addSecs(60));
        // Kept in a variable because constData() points into it; a temporary would be gone before
        // the item is read.
        const QByteArray data = stored.toBinaryData();
        const auto item = engineItem<nuvv::sim::HistoryItem>(1, data.constData());

        const MessageEvent event(Event::createFromHistoryItem(item.get()));
        QCOMPARE(event.type(), 1);
        QCOMPARE(event.id(), QStringLiteral("message-1"));
        QCOMPARE(event.authorId(), anna);
        QCOMPARE(event.body(), QStringLiteral("stored body"));
        QCOMPARE(event.repliedToId(), QStringLiteral("r7"));
        QCOMPARE(event.deliveryStatus(), 2);
        // The stored time wins over the item's: 9:31:00.125 and not 9:30:00.125.
        QCOMPARE(event.timestamp(), itemTime.addSecs(60));
        QVERIFY(!event.isNew());
    }

    // Stored data is merged only into an item of its own author: a peer's item carrying
    // data that names my file's local path or status leaves the item as the engine has it.
    void historyItemDropsStoredEventOfAnotherAuthor_data()
    {
        QTest::addColumn<QString>("author");
        // The item's author is anna. Both another account and an empty author count as different,
        // so a missing author is no way around the comparison.
        QTest::newRow("another account") << me;
        QTest::newRow("no author") << QString();
    }
    void historyItemDropsStoredEventOfAnotherAuthor()
    {
        QFETCH(QString, author);
        const auto plain = engineItem<nuvv::sim::HistoryItem>(1);
        // The same item without stored data serves as reference, so the comparison covers every
        // field in the JSON and not just those set below.
        const QJsonObject expected = Event::createFromHistoryItem(plain.get()).toJson();
        MessageEvent stored;
        stored.setAuthorId(author);
        stored.setBody(QStringLiteral("quote.pdf.exe"));
        stored.setDeliveryStatus(2);
        stored.setTimestamp(itemTime.addSecs(60));
        const QByteArray data = stored.toBinaryData();
        const auto item = engineItem<nuvv::sim::HistoryItem>(1, data.constData());

        // Capturing starts after the data is prepared, so the count covers the reading alone.
        NuvvTest::LogCapture log;
        const Event event = Event::createFromHistoryItem(item.get());
        QCOMPARE(warningsIn(log.messages()).size(), 1);
        QCOMPARE(event.toJson(), expected);
        QCOMPARE(MessageEvent(event).body(), QStringLiteral("from the engine"));
    }

    // Stored data of another type leaves a class with fields of its own unchanged.
    void historyItemIgnoresStoredEventOfAnotherType()
    {
        Event stored = Event::create(13);
        // With the item's own author the data passes the author check, which leaves the differing
        // type as the reason for it being ignored.
        stored.setAuthorId(anna);
        stored.setDeliveryStatus(0);
        const QByteArray data = stored.toBinaryData();
        const auto item = engineItem<nuvv::sim::HistoryItem>(1, data.constData());
        const MessageEvent event(Event::createFromHistoryItem(item.get()));
        QCOMPARE(event.body(), QStringLiteral("from the engine"));
        // The stored event had status 0; the engine item's event keeps 1, and its time is the
        // item's and not the stored event's.
        QCOMPARE(event.deliveryStatus(), 1);
        QCOMPARE(event.timestamp(), itemTime);
    }

    // Type 13 is tested beside 1 because its merge accepts events of any type; damaged data must
    // not slip in that way either.
    void historyItemWithGarbageCustomData_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("message") << 1;
        QTest::newRow("unknown") << 13;
    }
    void historyItemWithGarbageCustomData()
    {
        QFETCH(int, type);
        const auto plain = engineItem<nuvv::sim::HistoryItem>(type);
        const QJsonObject expected = Event::createFromHistoryItem(plain.get()).toJson();

        const auto item = engineItem<nuvv::sim::HistoryItem>(type, "garbage, not a stored event");
        NuvvTest::LogCapture log;
        const Event event = Event::createFromHistoryItem(item.get());
        QCOMPARE(warningsIn(log.messages()).size(), 1);
        // The damaged data, reported once, leaves the event equal to that of an item without any.
        QCOMPARE(event.toJson(), expected);
        QVERIFY(!event.isNew());
    }

    void baseMergeTakesTimeAndStatusOfAnyEvent()
    {
        Event unknown = Event::create(13);
        MessageEvent message;
        message.setTimestamp(itemTime);
        message.setDeliveryStatus(0);
        message.setBody(QStringLiteral("x"));
        // An unknown event takes time and status from a message, although the types differ. The
        // body has no place in it, and its own type remains 13.
        unknown.updateFrom(message);
        QCOMPARE(unknown.timestamp(), itemTime);
        QCOMPARE(unknown.deliveryStatus(), 0);
        QCOMPARE(unknown.type(), 13);
    }

    void mergeChangesEverySharingHandle()
    {
        Event event = Event::create(13);
        const Event copy = event;
        Event later = Event::create(13);
        later.setDeliveryStatus(2);
        // updateFrom() writes into the shared data without detaching, so `copy` changes too,
        // although it is const. The setters behave the other way round; take a separate event
        // first if the old state is still needed.
        event.updateFrom(later);
        QCOMPARE(copy.deliveryStatus(), 2);
    }

    void settersCopyOnWrite()
    {
        const Event original = Event::create(1);
        Event copy = original;
        // Setting the value that is already there does not detach.
        copy.setAuthorId(original.authorId());
        QVERIFY(copy.isSharedWith(original));
        copy.setAuthorId(anna);
        QVERIFY(!copy.isSharedWith(original));
        QCOMPARE(original.authorId(), me);
        // The detached copy takes isNew() along with the other data.
        QCOMPARE(copy.isNew(), original.isNew());
    }

    void timestampSetterConvertsToUtc()
    {
        Event event;
        // 11:30 at two hours east of UTC is 9:30 UTC, the moment of `itemTime`.
        const QDateTime withOffset(QDate(2026, 5, 31), QTime(11, 30, 0, 125), Qt::OffsetFromUTC, 2 * 3600);
        event.setTimestamp(withOffset);
        // Checked separately because QDateTime compares moments: a stored 11:30 +02:00 would pass
        // the comparison below.
        QCOMPARE(event.timestamp().timeSpec(), Qt::UTC);
        QCOMPARE(event.timestamp(), itemTime);
    }

    // For the signed-in user the name is the local part of the JID. A conference address as author
    // gives the text of a chat without a name, not its local part "team".
    void authorName()
    {
        Event event = Event::create(1);
        QCOMPARE(event.authorDisplayName(), QStringLiteral("me"));
        event.setAuthorId(QStringLiteral("team@conference.talk.zubbapp.example"));
        QCOMPARE(event.authorDisplayName(), QStringLiteral("Empty chat"));
    }

    // A handle class views only events of its own class.
    void handleViews()
    {
        const Event message = Event::create(1);
        const MessageEvent view(message);
        // A matching view shares the event's data and makes no copy.
        QVERIFY(view.isSharedWith(message));

        const Event unknown = Event::create(13);
        // A view of the wrong class does not fail. It is a new, empty message of type 1, so
        // callers have to check type() first or they will read blank fields.
        const MessageEvent wrongView(unknown);
        QVERIFY(!wrongView.isSharedWith(unknown));
        QCOMPARE(wrongView.type(), 1);
        QCOMPARE(wrongView.body(), QString());
        QVERIFY(EventStorage::UnknownEvent(unknown).isSharedWith(unknown));
    }

    void eventsTravelThroughQueuedSignals()
    {
        // Queued connections find argument types by name at run time, so the names must be
        // registered with their namespace, just as spelled here.
        QVERIFY(QMetaType::type("EventStorage::Event") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("QList<EventStorage::Event>") != QMetaType::UnknownType);
        const QVariant value = QVariant::fromValue(QList<Event>{Event::create(1)});
        QCOMPARE(value.value<QList<Event>>().first().type(), 1);
    }

    void debugLine()
    {
        NuvvTest::LogCapture log;
        Event event = Event::create(7);
        event.setId(QStringLiteral("the-id"));
        // The line is sent to the log when the temporary debug object is destroyed at the end of
        // the statement, so the capture has it by the next one.
        qDebug() << event;
        const QString line = log.messages().join(QString());
        QVERIFY(line.contains(QStringLiteral("\nEventStorage::Event (")));
        // Checks for the parts one by one and not for the full text, so their order and spacing
        // may change. The id is expected in quotes, as QDebug prints strings.
        for (const char* part : {"id:", "\"the-id\"", "timestamp:", "authorId", "conversationId", "status", "type",
                                 "isStorable", "isIncoming"})
            QVERIFY2(line.contains(QLatin1String(part)), part);
        QVERIFY(line.endsWith(QStringLiteral(")\n")));
    }

private:
    // Keeps the user signed in while it exists. init() fills it, and cleanup() or a test that
    // needs no user empties it.
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_GUILESS_MAIN(TestEvent)
#include "tst_event.moc"
