/*
 * Builds simulated engine items, sends them through the Event factories and compares what comes
 * out for chat states, hide markers and seen lists. The helpers above the class fill the payloads,
 * mostly with JIDs that carry a resource, while the tests expect bare ids. Before each test init()
 * fixes the clock and signs in a factory, because the own author id and the day-dependent seen
 * texts rest on them. A method ending in _data supplies rows to the method named like it, which Qt
 * Test runs once per row.
 */
#include "testmain.h"
#include "signedin.h"
#include "storage/chatstateevent.h"
#include "storage/hidemessageevent.h"
#include "storage/messageevent.h"
#include "storage/seenevent.h"
#include "storage/unknownevent.h"
#include "util/clock.h"
#include "util/serviceclock.h"

#include "sim/chatstate.h"
#include "sim/historyitem.h"
#include "sim/onlineitem.h"
#include "sim/seen.h"
#include "sim/seenby.h"

using namespace EventStorage;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString group = QStringLiteral("team@conference.talk.zubbapp.example");
// A Monday. The rows of seenTimeFormats_data() count their days back from this date, so moving it
// changes their expected texts.
const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC);
// The 125 milliseconds matter: timestamps are compared exactly, so a conversion that cut them to
// whole seconds would fail the tests.
const QDateTime itemTime = QDateTime(QDate(2026, 5, 31), QTime(9, 30, 0, 125), Qt::UTC);

// A template, so that one helper serves items and payloads alike; a type only needs these four
// setters.
template <class Payload>
void fill(Payload* payload, const char* id, const QString& conversation, const QString& author, const QDateTime& time)
{
    payload->setId(id);
    payload->setConversation(nuvv::sim::jid(conversation).get());
    payload->setAuthor(nuvv::sim::jid(author).get());
    payload->setTime(nuvv::sim::time(time).get());
}

// The item's own id is item-1, while tests with a payload give that another id, so a comparison
// shows which of the two an event took.
std::unique_ptr<nuvv::sim::OnlineItem> onlineItem(int type, const QString& conversation)
{
    auto item = std::make_unique<nuvv::sim::OnlineItem>();
    item->setType(type);
    fill(item.get(), "item-1", conversation, anna + "/phone", itemTime);
    return item;
}

// The caller takes over the returned object. An empty string among the readers becomes a null list
// entry, which is how a test asks for a missing one. The id and the resources are there to be
// dropped: the event is expected to use the bare conversation as its id.
nuvv::sim::Seen* seenPayload(const QString& conversation, const QList<QString>& readers)
{
    auto* seen = new nuvv::sim::Seen;
    fill(seen, "ignored", conversation + "/res", anna + "/phone", itemTime);
    for (const QString& reader : readers) {
        if (reader.isEmpty())
            seen->seenByList()->append(nullptr);
        else
            seen->seenByList()->append(
                new nuvv::sim::SeenBy(nuvv::sim::jid(reader + "/phone").get(), nuvv::sim::time(itemTime).get()));
    }
    return seen;
}

} // namespace

class TestLiveEvents : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The clock is fixed before the sign-in, and cleanup() releases the factory before it
        // frees the clock, so the factory lives wholly within the fixed time.
        Clock::setForTest(now);
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }
    void cleanup()
    {
        m_factory.reset();
        Clock::resetForTest();
    }

    void chatStateTexts_data()
    {
        // The characters U+2068 and U+2069 around the name are Unicode isolates: they keep a
        // right-to-left name from reordering the rest of the sentence. States 7 and -1 lie outside
        // the named ones; they must be kept as numbers yet give no text.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("active") << 1 << QString();
        QTest::newRow("typing") << 2 << "\u2068anna\u2069 is typing...";
        QTest::newRow("paused") << 3 << "\u2068anna\u2069 has paused typing.";
        QTest::newRow("left") << 4 << QString();
        QTest::newRow("offline") << 5 << QString();
        QTest::newRow("recording") << 6 << "\u2068anna\u2069 is recording...";
        QTest::newRow("unknown") << 7 << QString();
        QTest::newRow("negative") << -1 << QString();
    }
    void chatStateTexts()
    {
        QFETCH(int, state);
        auto item = onlineItem(2, anna);
        auto* chatState = new nuvv::sim::ChatState;
        // The payload's id, state-1, has to win over the item's item-1.
        fill(chatState, "state-1", anna, anna + "/phone", itemTime);
        chatState->setState(state);
        item->setChatState(chatState);
        const Event event = Event::createFromOnlineItem(item.get());
        QCOMPARE(event.type(), 2);
        QVERIFY(event.isNew());
        const ChatStateEvent chat(event);
        QCOMPARE(chat.state(), state);
        QCOMPARE(chat.id(), QStringLiteral("state-1"));
        QCOMPARE(chat.authorId(), anna);
        QTEST(chat.displayText(), "text");
    }

    // Chat states travel only: the JSON holds the base keys and reads back as unknown.
    void chatStateJson()
    {
        ChatStateEvent event;
        event.setState(ChatStateEvent::Composing);
        // Two different twos: here it is the state, the "typing" row above, and further down it is
        // the event type.
        QCOMPARE(event.state(), 2);
        const QJsonObject json = event.toJson();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. A key for the
        // state would make it longer and fail here.
        QCOMPARE(json.keys(), (QStringList{"authorId", "conversationId", "deliveryStatus", "id", "timestamp", "type"}));
        const Event read = Event::createFromJson(json);
        QCOMPARE(read.type(), 2);
        // Checked first, because two empty texts would also pass the comparison that follows.
        QVERIFY(!read.displayText().isEmpty());
        QCOMPARE(read.displayText(), UnknownEvent().displayText());
    }

    void hideFromPayload()
    {
        // The conversations differ on purpose: the item and the first entry name anna, the second
        // entry names bob. The null entry between them must vanish without ending the list.
        auto item = onlineItem(10, anna + "/phone");
        auto* hidden = new nuvv::sim::List;
        auto* first = new nuvv::sim::HideMessage;
        fill(first, "message-1", anna + "/phone", bob + "/laptop", itemTime);
        auto* second = new nuvv::sim::HideMessage;
        fill(second, "message-2", bob, anna, itemTime.addSecs(60));
        hidden->append(first);
        hidden->append(nullptr);
        hidden->append(second);
        item->setHiddenMessages(hidden);

        const Event event = Event::createFromOnlineItem(item.get());
        QCOMPARE(event.type(), 10);
        // The marker takes the first entry's fields, but the live item's conversation.
        QCOMPARE(event.id(), QStringLiteral("message-1"));
        QCOMPARE(event.authorId(), bob);
        QCOMPARE(event.conversationId(), anna);
        QCOMPARE(event.timestamp(), itemTime);
        QCOMPARE(event.displayText(), QString());

        // The view reads the entries back out of the plain Event, so the list has to survive being
        // held as the general type.
        const QList<Event> entries = HideMessageEvent::viewOf(event).hiddenEvents();
        QCOMPARE(entries.size(), 2);
        for (const Event& entry : entries) {
            // An entry only points at a message by id, conversation, author and time. It has type
            // 0 and is not valid as an event of its own.
            QCOMPARE(entry.type(), 0);
            QVERIFY(!entry.isValid());
        }
        QCOMPARE(entries.at(0).id(), QStringLiteral("message-1"));
        QCOMPARE(entries.at(0).conversationId(), anna);
        QCOMPARE(entries.at(1).id(), QStringLiteral("message-2"));
        QCOMPARE(entries.at(1).authorId(), anna);
        // Unlike the marker, an entry keeps its own conversation: bob here, although the marker
        // says anna.
        QCOMPARE(entries.at(1).conversationId(), bob);
        QCOMPARE(entries.at(1).timestamp(), itemTime.addSecs(60));
    }

    void hideWithoutEntries()
    {
        // An empty list and no list at all must give the same marker. The cast is needed because
        // both elements of a braced list must have one type for the loop to deduce it.
        for (nuvv::sim::List* hidden : {new nuvv::sim::List, static_cast<nuvv::sim::List*>(nullptr)}) {
            auto item = onlineItem(10, anna);
            item->setHiddenMessages(hidden);
            const HideMessageEvent marker = HideMessageEvent::viewOf(Event::createFromOnlineItem(item.get()));
            QCOMPARE(marker.type(), 10);
            QVERIFY(marker.hiddenEvents().isEmpty());
            // With no entry to copy from, the marker takes neither the id nor the author nor the
            // time of the item. It gets an id in braces, the signed-in user as author and the
            // service time.
            QVERIFY(marker.id().startsWith(QLatin1Char('{')));
            QCOMPARE(marker.authorId(), me);
            QCOMPARE(marker.conversationId(), anna);
            // The service clock is read a second time here, so this holds only while time stands
            // still between the two reads.
            QCOMPARE(marker.timestamp(), ServiceClock::nowUtc());
        }
    }

    void hideMarkerOfEvent()
    {
        MessageEvent message;
        message.setId(QStringLiteral("message-9"));
        message.setConversationId(anna);
        message.setAuthorId(anna);
        message.setTimestamp(itemTime);
        // Made from a message, the marker copies id, conversation and time but not the author:
        // anna wrote the message, and the marker belongs to the signed-in user.
        const HideMessageEvent marker(message);
        QCOMPARE(marker.type(), 10);
        QCOMPARE(marker.id(), QStringLiteral("message-9"));
        QCOMPARE(marker.conversationId(), anna);
        QCOMPARE(marker.timestamp(), itemTime);
        QCOMPARE(marker.authorId(), me);
        QVERIFY(marker.hiddenEvents().isEmpty());
        QCOMPARE(marker.toJson().keys(),
                 (QStringList{"authorId", "conversationId", "deliveryStatus", "id", "timestamp", "type"}));
    }

    // Live-only kinds: the history keeps none of them.
    void historyItemsOfLiveKinds()
    {
        for (int type : {2, 10, 11, 15}) {
            nuvv::sim::HistoryItem item;
            item.setType(type);
            // The other fields are filled as usual, so the type alone decides that the result is
            // an invalid event of type 0.
            fill(&item, "item-1", anna, anna, itemTime);
            const Event event = Event::createFromHistoryItem(&item);
            QCOMPARE(event.type(), 0);
            QVERIFY(!event.isValid());
        }
    }

    void seenFromPayload()
    {
        auto item = onlineItem(11, group);
        item->setSeen(seenPayload(group, {anna, QString(), bob}));
        const Event event = Event::createFromOnlineItem(item.get());
        QCOMPARE(event.type(), 11);
        const SeenEvent seen(event);
        QCOMPARE(seen.conversationId(), group);
        // The id is the bare conversation, not the "ignored" that the payload carries.
        QCOMPARE(seen.id(), group);
        QCOMPARE(seen.authorId(), anna);
        QCOMPARE(seen.timestamp(), itemTime);
        // The absent entry is skipped.
        QCOMPARE(seen.seenBy(), (QList<SeenInfo>{{anna, itemTime}, {bob, itemTime}}));
        QCOMPARE(seen.displayText(), QString());

        // The factories do not rebuild seen events from JSON; the class itself does.
        SeenEvent fresh;
        fresh.fromJson(seen.toJson());
        QCOMPARE(fresh.seenBy(), seen.seenBy());
        QCOMPARE(fresh.conversationId(), group);
    }

    void seenWithoutPayload()
    {
        // An event made without a payload still knows its type, while all else reads as empty;
        // three participants and no reader give no text.
        const SeenEvent seen;
        QCOMPARE(seen.type(), 11);
        QCOMPARE(seen.id(), QString());
        QCOMPARE(seen.authorId(), QString());
        QCOMPARE(seen.conversationId(), QString());
        QVERIFY(!seen.timestamp().isValid());
        QVERIFY(seen.seenBy().isEmpty());
        QCOMPARE(seen.seenText(3), QString());

        SeenEvent fromJson;
        // A string where a list belongs is read as no readers.
        fromJson.fromJson(QJsonObject{{"type", 11}, {"seenBy", "not a list"}});
        QVERIFY(fromJson.seenBy().isEmpty());
    }

    void seenTexts_data()
    {
        // In a one-to-one chat the text gives the time, however many readers there are. In a group
        // of five the count of readers decides: none gives no text, one gives the name, three give
        // "3 people" and all five give "everyone".
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QStringList>("readers");
        QTest::addColumn<QString>("text");
        // TIME stands for the first reader's time as formatted today.
        QTest::newRow("one-to-one, two readers") << anna << QStringList{anna, me} << "Seen at TIME";
        QTest::newRow("group, nobody") << group << QStringList{} << QString();
        QTest::newRow("group, one reader") << group << QStringList{bob} << "Seen by \u2068bob\u2069";
        QTest::newRow("group, everyone") << group << QStringList{anna, bob, "c@talk.zubbapp.example",
                                                                 "d@talk.zubbapp.example", "e@talk.zubbapp.example"}
                                         << "Seen by everyone";
        QTest::newRow("group, three of five")
            << group << QStringList{anna, bob, "c@talk.zubbapp.example"} << "Seen by 3 people";
    }
    void seenTexts()
    {
        QFETCH(QString, conversation);
        QFETCH(QStringList, readers);
        // The test keeps ownership of the payload and lends it to the event's constructor.
        const std::unique_ptr<nuvv::sim::Seen> payload(seenPayload(conversation, readers));
        QFETCH(QString, text);
        // The expected time comes from formatSeenTime() itself, so this test covers the sentence
        // only; seenTimeFormats() pins the formats.
        text.replace(QStringLiteral("TIME"), SeenEvent::formatSeenTime(itemTime));
        QCOMPARE(SeenEvent(payload.get()).seenText(5), text);
    }

    void seenTimeFormats_data()
    {
        // The form depends on the distance in days: the same day shows the time, one to six days
        // add the weekday, and from seven days on the month and day replace it. Another year adds
        // the year.
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        // en_US: short time "h:mm AP"; today is Monday 1 June 2026.
        QTest::newRow("today") << QDateTime(QDate(2026, 6, 1), QTime(8, 5, 30), Qt::UTC) << "8:05 AM";
        // Only 13 hours before the fixed time, yet it already shows the weekday: calendar days
        // count, not spans of 24 hours.
        QTest::newRow("yesterday") << QDateTime(QDate(2026, 5, 31), QTime(21, 0), Qt::UTC) << "Sun, 9:00 PM";
        QTest::newRow("six days ago") << QDateTime(QDate(2026, 5, 26), QTime(9, 0), Qt::UTC) << "Tue, 9:00 AM";
        // Seven days back is a Monday like today, so a weekday alone would be ambiguous.
        QTest::newRow("a week ago") << QDateTime(QDate(2026, 5, 25), QTime(9, 0), Qt::UTC) << "May, 25 9:00 AM";
        QTest::newRow("last year") << QDateTime(QDate(2025, 12, 30), QTime(9, 0), Qt::UTC) << "Dec, 30 2025 9:00 AM";
    }
    void seenTimeFormats()
    {
        QFETCH(QDateTime, time);
        // The locale is passed in, so the expected texts do not depend on the settings of the
        // machine.
        QTEST(SeenEvent::formatSeenTime(time, QLocale(QLocale::English, QLocale::UnitedStates)), "text");
    }

private:
    std::unique_ptr<Factory> m_factory;
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it.
NUVV_TEST_GUILESS_MAIN(TestLiveEvents)
#include "tst_liveevents.moc"
