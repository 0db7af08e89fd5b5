/*
 * Checks that the value classes for conversations, rooms and privacy items hold the right data
 * whether they are filled from engine objects or from JSON. The engine tests build a simulated
 * object, pass its address to a constructor and compare the getters. The JSON tests go through
 * fromJson, toJson or both, and a written object has to read back the same. Null engine pointers,
 * missing keys, oversized values and the sharing of data between copies are covered too. The tests
 * share only constants, so none depends on another having run first.
 */
#include "testmain.h"
#include "storage/messageevent.h"
#include "talk/conversation.h"
#include "talk/privacyitem.h"
#include "talk/room.h"
#include "util/formatting.h"

#include "sim/conversation.h"
#include "sim/datetime.h"
#include "sim/historyitem.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/participant.h"
#include "sim/privacylistitem.h"
#include "sim/room.h"

#include <QJsonArray>

using talk::Conversation;
using talk::Participant;
using talk::PrivacyItem;
using talk::Room;

namespace {

const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bert = QStringLiteral("bert@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");
const QString group = QStringLiteral("team@conference.talk.zubbapp.example");
// The 250 ms matter: a conversion that kept only whole seconds would fail the comparisons of
// lastModified with this value.
const QDateTime noon(QDate(2026, 3, 4), QTime(12, 0, 0, 250), Qt::UTC);

// Affiliation 1 marks an owner and 0 an ordinary member. The UTF-8 bytes are a temporary that
// lives until the end of the whole statement, so the pointer stays valid while the Jid is
// constructed.
void addParticipant(nuvv::sim::List* list, const QString& jid, int affiliation)
{
    list->append(new nuvv::sim::Participant(new nuvv::sim::Jid(jid.toUtf8().constData()), affiliation));
}

// Keeps the order of the members, which ownerFromJson relies on when two of them are owners.
QJsonArray participantsJson(const QList<QPair<QString, int>>& members)
{
    QJsonArray array;
    for (const auto& member : members)
        array.append(QJsonObject{{"type", 37}, {"id", member.first}, {"affiliation", member.second}});
    return array;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the rows for the test of
// the same name, which then runs once per row.
class TestConversation : public QObject
{
    Q_OBJECT

private slots:
    void conversationJidFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("jid");
        // A bare name gains the service's domain, a resource after the slash is dropped, and a
        // group's JID stays as it is.
        QTest::newRow("user name") << "anna" << anna;
        QTest::newRow("with resource") << anna + "/desk" << anna;
        QTest::newRow("group") << group << group;
    }
    void conversationJidFromText()
    {
        QFETCH(QString, text);
        const Conversation conversation(text);
        QTEST(conversation.jid(), "jid");
        QVERIFY(conversation.hasNoParticipants());
        QCOMPARE(conversation.unreadCount(), 0u);
        QVERIFY(!conversation.owner().hasAffiliation());
        QCOMPARE(conversation.lastActivity().type(), 0);
    }

    void conversationFromEngine()
    {
        nuvv::sim::Conversation engine;
        // The resource is there to be dropped: jid() has to return the group alone.
        engine.setJid(nuvv::sim::jid(group + "/anna").get());
        // The three escaped bytes are the UTF-8 form of the check mark expected below, so reading
        // the name as Latin-1 would fail.
        engine.setName("Team \xe2\x9c\x93");
        engine.setUnreadCount(7);
        addParticipant(engine.participantList(), anna, 1);
        addParticipant(engine.participantList(), bert, 0);
        auto* item = new nuvv::sim::HistoryItem;
        item->setType(1);
        auto* message = new nuvv::sim::Message;
        message->setId("m1");
        message->setConversation(nuvv::sim::jid(group).get());
        message->setAuthor(nuvv::sim::jid(bert).get());
        message->setTime(nuvv::sim::time(noon).get());
        message->setBody("hello");
        item->setMessage(message);
        engine.setLastItem(item);

        const Conversation conversation(&engine);
        QCOMPARE(conversation.jid(), group);
        QCOMPARE(conversation.name(), QStringLiteral("Team ✓"));
        QCOMPARE(conversation.unreadCount(), 7u);
        QCOMPARE(conversation.participantCount(), 2);
        QCOMPARE(conversation.owner().id(), anna);
        // lastActivity() returns a general event; the message's body is read by building a
        // MessageEvent from it.
        const EventStorage::MessageEvent last(conversation.lastActivity());
        QCOMPARE(last.type(), 1);
        QCOMPARE(last.body(), QStringLiteral("hello"));
        QVERIFY(!last.isNew());

        // The cast names the engine constructor, as a Conversation can be made from text too. A
        // null engine object gives an empty conversation that still reports its record type.
        const Conversation empty(static_cast<const nuvv::IConversation*>(nullptr));
        QVERIFY(empty.jid().isEmpty());
        QCOMPARE(empty.type(), 35);
    }

    // A member names the group with 11 MB: cut as it arrives.
    void longGroupNameFromEngineIsBounded()
    {
        nuvv::sim::Conversation engine;
        engine.setJid(nuvv::sim::jid(group + "/anna").get());
        engine.setName(QByteArray(11 * 1024 * 1024, 'g').constData());
        const talk::Conversation conversation(&engine);
        // The ellipsis counts towards the limit: were it 100, the name would be 99 letters and the
        // ellipsis.
        QCOMPARE(conversation.name(), QString(Util::maxPeerNameLength - 1, QLatin1Char('g')) + QChar(0x2026));
    }

    void conversationJson()
    {
        Conversation conversation(group);
        // The largest 32-bit unsigned value, which a signed int on the way would spoil.
        conversation.setUnreadCount(4294967295u);
        EventStorage::MessageEvent message;
        message.setId(QStringLiteral("m1"));
        message.setBody(QStringLiteral("hi"));
        conversation.setLastActivity(message);

        const QJsonObject json = conversation.toJson();
        QCOMPARE(json.value(QLatin1String("type")).toInt(), 35);
        // Read as a double because toInt() falls back to its default for a number beyond the range
        // of int.
        QCOMPARE(json.value(QLatin1String("unreadCount")).toDouble(), 4294967295.0);

        Conversation read;
        read.fromJson(json);
        QCOMPARE(read.jid(), group);
        QCOMPARE(read.unreadCount(), 4294967295u);
        QCOMPARE(EventStorage::MessageEvent(read.lastActivity()).body(), QStringLiteral("hi"));
        // Comparing the whole object also catches a written field that fromJson would lose and the
        // checks above do not name.
        QCOMPARE(read.toJson(), json);
    }

    void unreadCountFromJson_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<uint>("count");
        QTest::newRow("fraction") << QJsonValue(2.9) << 2u;
        QTest::newRow("largest") << QJsonValue(4294967295.0) << 4294967295u;
        // 4294967298 is 2^32 + 2, so keeping the low 32 bits leaves 2. The count is neither capped
        // nor reset to 0.
        QTest::newRow("wider keeps the low bits") << QJsonValue(4294967298.0) << 2u;
        // Text is not parsed, even when it holds a number.
        QTest::newRow("text") << QJsonValue("5") << 0u;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0u;
    }
    void unreadCountFromJson()
    {
        QFETCH(QJsonValue, value);
        QJsonObject json{{"type", 35}, {"jid", anna}};
        if (!value.isUndefined())
            json.insert(QLatin1String("unreadCount"), value);
        Conversation conversation;
        conversation.fromJson(json);
        QTEST(conversation.unreadCount(), "count");
    }

    void ownerFromJson_data()
    {
        QTest::addColumn<QJsonArray>("participants");
        QTest::addColumn<QString>("owner");
        // Anna and Carl both have affiliation 1; the last one in the array wins.
        QTest::newRow("two owners: the later") << participantsJson({{anna, 1}, {bert, 0}, {carl, 1}}) << carl;
        QTest::newRow("no owner") << participantsJson({{anna, 0}, {bert, 0}}) << QString();
        QTest::newRow("no participants") << QJsonArray() << QString();
    }
    void ownerFromJson()
    {
        QFETCH(QJsonArray, participants);
        const QJsonObject json{{"type", 35}, {"jid", group}, {"participants", participants}};
        // A conversation read into again forgets its earlier owner.
        Conversation conversation;
        conversation.fromJson(QJsonObject{{"participants", participantsJson({{bert, 1}})}});
        // In the rows without an owner, one left from the first read would show as Bert where an
        // empty id is due.
        conversation.fromJson(json);
        QTEST(conversation.owner().id(), "owner");
        // The participants are replaced as well: the first row must give 3, not 4 with the earlier
        // Bert.
        QCOMPARE(conversation.participantCount(), participants.size());

        Room room;
        room.fromJson(QJsonObject{{"participants", participantsJson({{bert, 1}})}});
        // The same object serves for a room, although its type is the conversation's 35 and a room
        // writes 36.
        room.fromJson(json);
        QTEST(room.owner().id(), "owner");
    }

    void withoutLastActivity()
    {
        Conversation conversation;
        conversation.fromJson(QJsonObject{{"type", 35}, {"jid", anna}});
        QCOMPARE(conversation.lastActivity().type(), EventStorage::Event::createFromJson(QJsonObject()).type());
        QCOMPARE(conversation.lastActivity().type(), 0);
    }

    // The argument is compared as given. The constructor cuts a resource or completes a user name,
    // but hasParticipant does neither, so callers must pass the full JID without resource.
    void hasParticipantIsExact()
    {
        Conversation conversation;
        conversation.fromJson(QJsonObject{{"participants", participantsJson({{anna, 0}})}});
        QVERIFY(conversation.hasParticipant(anna));
        QVERIFY(!conversation.hasParticipant(anna + "/desk"));
        QVERIFY(!conversation.hasParticipant(QStringLiteral("anna")));
    }

    void setLastActivityAlwaysDetaches()
    {
        Conversation conversation(anna);
        const Conversation copy = conversation;
        // Sets the very event already held. The setter detaches all the same, whereas
        // setUnreadCount below keeps sharing when the count does not change.
        conversation.setLastActivity(copy.lastActivity());
        QVERIFY(!conversation.isSharedWith(copy));

        Conversation counted(anna);
        const Conversation counter = counted;
        counted.setUnreadCount(0);
        QVERIFY(counted.isSharedWith(counter));
    }

    void roomFromEngineAndJson()
    {
        nuvv::sim::Room engine;
        engine.setJid(nuvv::sim::jid(group).get());
        engine.setName("Team");
        addParticipant(engine.participantList(), anna, 0);
        // The owner comes second here and first in conversationFromEngine, so the affiliation
        // decides, not the position.
        addParticipant(engine.participantList(), bert, 1);
        engine.setLastModified(nuvv::sim::time(noon).get());
        const Room room(&engine);
        QCOMPARE(room.jid(), group);
        QCOMPARE(room.name(), QStringLiteral("Team"));
        QCOMPARE(room.participants().size(), 2);
        QCOMPARE(room.owner().id(), bert);
        QCOMPARE(room.lastModified(), noon);

        const QJsonObject json = room.toJson();
        QCOMPARE(json.value(QLatin1String("type")).toInt(), 36);
        // Milliseconds since 1970 are far beyond a 32-bit int, but a double holds them exactly.
        QCOMPARE(json.value(QLatin1String("lastModified")).toDouble(), double(noon.toMSecsSinceEpoch()));
        Room read;
        read.fromJson(json);
        QCOMPARE(read.lastModified(), noon);
        // QDateTime compares instants, so the equality above would also hold for a local time; UTC
        // needs its own check.
        QCOMPARE(read.lastModified().timeSpec(), Qt::UTC);
        QCOMPARE(read.owner().id(), bert);
        QCOMPARE(read.toJson(), json);

        const Room empty(nullptr);
        QVERIFY(empty.jid().isEmpty());
        QVERIFY(!empty.lastModified().isValid());
    }

    void privacyItems()
    {
        nuvv::sim::PrivacyListItem engine;
        engine.setJid(bert.toUtf8().constData());
        engine.setAction(2);
        const PrivacyItem blocked(&engine);
        QCOMPARE(blocked.jid(), bert);
        QCOMPARE(blocked.action(), int(PrivacyItem::Blocked));

        const PrivacyItem none(static_cast<const nuvv::IPrivacyListItem*>(nullptr));
        QVERIFY(none.jid().isEmpty());
        QCOMPARE(none.action(), int(PrivacyItem::NoAction));

        PrivacyItem item(anna);
        QCOMPARE(item.action(), 0);
        item.setAction(PrivacyItem::Allowed);
        const QJsonObject json = item.toJson();
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into more macro arguments.
        QCOMPARE(json, (QJsonObject{{"jid", anna}, {"action", 1}}));
        PrivacyItem read;
        read.fromJson(json);
        QCOMPARE(read.jid(), anna);
        QCOMPARE(read.action(), 1);
        // Reading an empty object resets both fields instead of keeping Anna and action 1.
        read.fromJson(QJsonObject());
        QVERIFY(read.jid().isEmpty());
        QCOMPARE(read.action(), 0);
    }
};

// The moc include has to stay below the class: Q_OBJECT is used in a .cpp file, and the generated
// code needs the full class definition.
NUVV_TEST_GUILESS_MAIN(TestConversation)
#include "tst_conversation.moc"
