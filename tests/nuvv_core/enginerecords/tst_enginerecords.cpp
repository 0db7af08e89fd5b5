/*
 * Checks how the talk value classes are filled from simulated engine objects and from JSON, and
 * how they are written back to JSON. A test builds an engine object or a JSON object, hands it to
 * a constructor, a list function or fromJson(), and compares the getters with literal values. Null
 * pointers, absent fields and JSON values of the wrong type must give defined defaults, not
 * errors. The tests share constants and one list builder but no mutable state, so they can run
 * alone or in any order.
 */
#include "testmain.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "talk/participant.h"
#include "talk/rosteritem.h"
#include "talk/subscription.h"

#include "sim/datetime.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/participant.h"
#include "sim/rosteritem.h"
#include "sim/subscription.h"

#include <QJsonArray>

using talk::Participant;
using talk::RosterItem;
using talk::Subscription;

namespace {

// The domain matters as well as the name: groupFromName() is expected to treat the conference
// address in `group` differently from the two user addresses.
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bert = QStringLiteral("bert@talk.zubbapp.example");
const QString group = QStringLiteral("team@conference.talk.zubbapp.example");
// The 250 ms are deliberate: a conversion that dropped the engine's separate milliseconds part
// would still pass with a whole second.
const QDateTime noon = QDateTime(QDate(2026, 3, 4), QTime(12, 0, 0, 250), Qt::UTC);

// An engine list of participants, each (JID, affiliation); a null JID text makes a
// null entry.
std::unique_ptr<nuvv::sim::List> engineParticipants(const QList<QPair<const char*, int>>& entries)
{
    // The returned pointer must stay in a named variable for as long as the raw pointer from get()
    // is in use, as the callers below do.
    auto list = std::make_unique<nuvv::sim::List>();
    // A null entry is appended like the others, so it keeps its index;
    // participantListsFromEngine() relies on this to find an empty participant at position 1.
    for (const auto& entry : entries)
        list->append(entry.first ? new nuvv::sim::Participant(new nuvv::sim::Jid(entry.first), entry.second) : nullptr);
    return list;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once for each row.
class TestEngineRecords : public QObject
{
    Q_OBJECT

private slots:
    void engineTimes_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<QDateTime>("expected");
        // The engine gives whole seconds and a separate part of 0 to 999 ms, so the result is
        // seconds * 1000 + milliseconds.
        QTest::newRow("with milliseconds") << qint64(noon.toSecsSinceEpoch()) << 250 << noon;
        QTest::newRow("epoch") << qint64(0) << 0 << QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        // The milliseconds are added forwards in time also before 1970: -1 * 1000 + 500 = -500 ms.
        QTest::newRow("before epoch") << qint64(-1) << 500 << QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC);
        // 1000 is the first value past the valid range. It must not be carried over into second
        // 11; the whole time becomes invalid.
        QTest::newRow("milliseconds out of range") << qint64(10) << 1000 << QDateTime();
        QTest::newRow("negative milliseconds") << qint64(10) << -1 << QDateTime();
        // The largest qint64 times 1000 does not fit into a qint64, so the conversion has to
        // notice the range before it multiplies.
        QTest::newRow("seconds past the millisecond range")
            << std::numeric_limits<qint64>::max() << 0 << QDateTime();
    }
    void engineTimes()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, milliseconds);
        QFETCH(QDateTime, expected);
        const nuvv::sim::DateTime engineTime(seconds, milliseconds);
        const QDateTime time = talk::fromEngineDateTime(&engineTime);
        QCOMPARE(time.isValid(), expected.isValid());
        // Checked for invalid results too: a default QDateTime() is in local time, so returning
        // one would fail here. That is also why invalid rows compare validity and not the value
        // itself.
        QCOMPARE(time.timeSpec(), Qt::UTC);
        if (expected.isValid())
            QCOMPARE(time, expected);
    }

    void nullEngineTimeIsInvalidUtc()
    {
        const QDateTime time = talk::fromEngineDateTime(nullptr);
        QVERIFY(!time.isValid());
        QCOMPARE(time.timeSpec(), Qt::UTC);
    }

    void engineTextsAndJids()
    {
        QCOMPARE(talk::fromEngineText(nullptr), QString());
        // The bytes are the UTF-8 form of the two last letters, so reading the text as Latin-1
        // would give four characters in their place.
        QCOMPARE(talk::fromEngineText("gr\xc3\xbc\xc3\x9f"), QStringLiteral("grüß"));
        const nuvv::sim::Jid jid("anna@talk.zubbapp.example/desk");
        QCOMPARE(talk::bareJid(&jid), anna);
        QCOMPARE(talk::fullJid(&jid), anna + QStringLiteral("/desk"));
        QCOMPARE(talk::bareJid(nullptr), QString());
        // Text that does not parse as a JID reads like a null one: an empty string, with no error
        // for the caller to handle.
        const nuvv::sim::Jid malformed("not a jid");
        QCOMPARE(talk::bareJid(&malformed), QString());
    }

    void participantFromEngine()
    {
        // The resource "/phone" must not reach id(), which holds the bare JID; otherwise one
        // person on two devices would compare as two participants.
        const nuvv::sim::Participant owner(new nuvv::sim::Jid("anna@talk.zubbapp.example/phone"), 1);
        const Participant participant(&owner);
        QCOMPARE(participant.type(), 37);
        QCOMPARE(participant.id(), anna);
        QCOMPARE(participant.affiliation(), 1);
        QVERIFY(participant.hasAffiliation());

        // The cast gives the null pointer the engine interface's type, so that the constructor
        // taking an engine participant is the one tested.
        const Participant empty(static_cast<const nuvv::IParticipant*>(nullptr));
        QCOMPARE(empty.id(), QString());
        QCOMPARE(empty.affiliation(), 0);
        QVERIFY(!empty.hasAffiliation());
        // A participant stays valid without an id, so isValid() cannot be used to find null
        // entries of an engine list; an empty id() can.
        QVERIFY(empty.isValid());
    }

    // Equality ignores the affiliation. Comparing two lists therefore says nothing about roles,
    // and tests that care about them check affiliation() separately.
    void participantsCompareByIdOnly()
    {
        QCOMPARE(Participant(anna, 1), Participant(anna, 0));
        QVERIFY(Participant(anna, 1) != Participant(bert, 1));
    }

    void participantJson()
    {
        const Participant participant(anna, 1);
        // The extra parentheses keep the preprocessor from splitting the macro's argument at the
        // commas inside the braces.
        QCOMPARE(participant.toJson(), (QJsonObject{{"type", 37}, {"id", anna}, {"affiliation", 1}}));
        Participant read;
        // Neither value is converted: the number 5 does not become the text "5", and 1.5 is not an
        // integer, so it falls back to 0 and is not rounded.
        read.fromJson(QJsonObject{{"type", 37}, {"id", 5}, {"affiliation", 1.5}});
        QCOMPARE(read.id(), QString());
        QCOMPARE(read.affiliation(), 0);
    }

    void participantListsFromEngine()
    {
        const auto list = engineParticipants({{"anna@talk.zubbapp.example", 1}, {nullptr, 0},
                                              {"bert@talk.zubbapp.example", 1}, {"carl@talk.zubbapp.example", 0}});
        // Starts with an id that is not in the list, so the check below shows that the function
        // really wrote to it.
        Participant owner(QStringLiteral("nobody"), 0);
        const QList<Participant> participants = talk::participantsFromEngine(list.get(), &owner);
        // The null entry counts: four entries in, four participants out, with an empty one at
        // index 1.
        QCOMPARE(participants.size(), 4);
        QCOMPARE(participants.at(0).id(), anna);
        QCOMPARE(participants.at(1).id(), QString());
        QCOMPARE(participants.at(3).affiliation(), 0);
        // The last owner wins.
        QCOMPARE(owner.id(), bert);

        // A null list gives an empty result and leaves the owner as it was, so a caller must not
        // take an unchanged owner for a freshly found one.
        QVERIFY(talk::participantsFromEngine(nullptr, &owner).isEmpty());
        QCOMPARE(owner.id(), bert);
    }

    void ownerKeptWhenNoneHasAffiliationOne()
    {
        // Affiliation 1 alone marks the owner. Here 2 and 0 occur, so the value passed in has to
        // survive.
        const auto list = engineParticipants({{"anna@talk.zubbapp.example", 2}, {"bert@talk.zubbapp.example", 0}});
        Participant owner(QStringLiteral("before"), 0);
        QCOMPARE(talk::participantsFromEngine(list.get(), &owner).size(), 2);
        QCOMPARE(owner.id(), QStringLiteral("before"));
        // No owner asked for: still read.
        QCOMPARE(talk::participantsFromEngine(list.get()).size(), 2);
    }

    void participantListsThroughJson()
    {
        const QList<Participant> participants{Participant(anna, 1), Participant(bert, 1), Participant(group, 0)};
        const QJsonArray array = talk::participantsToJson(participants);
        QCOMPARE(array.size(), 3);
        QCOMPARE(array.at(1).toObject().value("id").toString(), bert);

        Participant owner;
        // The owner is found by the same rule as in an engine list: anna and bert both have
        // affiliation 1, and bert comes later.
        const QList<Participant> read = talk::participantsFromJson(array, &owner);
        QCOMPARE(read, participants);
        // The list comparison above looks at ids alone, so a lost affiliation would show up just
        // here.
        QCOMPARE(read.at(2).affiliation(), 0);
        QCOMPARE(owner.id(), bert);
    }

    void participantListFromJsonWithOtherValues()
    {
        // The number and the nested array are not objects. They turn into empty participants and
        // are not skipped, so the indexes of the array and of the list stay the same.
        const QJsonArray array{QJsonObject{{"type", 37}, {"id", anna}, {"affiliation", 1}}, 42, QJsonArray()};
        const QList<Participant> read = talk::participantsFromJson(array);
        QCOMPARE(read.size(), 3);
        QCOMPARE(read.at(0).id(), anna);
        QCOMPARE(read.at(1).id(), QString());
        QCOMPARE(read.at(2).affiliation(), 0);
    }

    void subscriptionFromEngine()
    {
        nuvv::sim::Subscription engine;
        // Set with a resource, which the getter must leave out, as for participants.
        engine.setJid(nuvv::sim::jid(anna + QStringLiteral("/desk")).get());
        engine.setMessage("Hallo \xe2\x9c\x93");
        engine.setSubscriptionType(1);
        engine.setTimestamp(nuvv::sim::time(noon).get());
        const Subscription subscription(&engine);
        QCOMPARE(subscription.type(), 39);
        QCOMPARE(subscription.jid(), anna);
        QCOMPARE(subscription.message(), QStringLiteral("Hallo ✓"));
        QCOMPARE(subscription.subscriptionType(), 1);
        QCOMPARE(subscription.timestamp(), noon);

        // Absent texts and time of the engine read as empty and invalid.
        const nuvv::sim::Subscription bare;
        const Subscription fromBare(&bare);
        QCOMPARE(fromBare.jid(), QString());
        QCOMPARE(fromBare.message(), QString());
        QVERIFY(!fromBare.timestamp().isValid());

        // With no engine object at all the getters still answer: type 0 and an invalid time.
        const Subscription none(static_cast<const nuvv::ISubscription*>(nullptr));
        QCOMPARE(none.subscriptionType(), 0);
        QVERIFY(!none.timestamp().isValid());
    }

    void subscriptionJsonHasNoType()
    {
        nuvv::sim::Subscription engine;
        engine.setJid(nuvv::sim::jid(anna).get());
        engine.setMessage("hi");
        engine.setSubscriptionType(2);
        engine.setTimestamp(nuvv::sim::time(noon).get());
        const Subscription subscription(&engine);
        const QJsonObject json = subscription.toJson();
        // The stored form has no type number, so a reader must know from the context that it holds
        // a subscription; type() still gives 39 after reading, as the class itself supplies it.
        QVERIFY(!json.contains("type"));
        // The time is written as a JSON number of milliseconds since 1970. A double holds integers
        // up to 2^53 exactly, so the 250 ms survive the round trip.
        QCOMPARE(json.value("timestamp").toDouble(), double(noon.toMSecsSinceEpoch()));

        Subscription read;
        read.fromJson(json);
        QCOMPARE(read.jid(), anna);
        QCOMPARE(read.message(), QStringLiteral("hi"));
        QCOMPARE(read.subscriptionType(), 2);
        QCOMPARE(read.timestamp(), noon);
        QCOMPARE(read.type(), 39);

        // Reading other value types gives the defaults; a missing time is the epoch.
        read.fromJson(QJsonObject{{"jid", 1}, {"subscriptionType", "2"}});
        // The object is reused on purpose: the values read before must be replaced by defaults and
        // not remain where a key has the wrong type or is absent.
        QCOMPARE(read.jid(), QString());
        QCOMPARE(read.subscriptionType(), 0);
        QCOMPARE(read.timestamp(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    }

    void subscriptionRequestText()
    {
        QCOMPARE(talk::SubscriptionPrivate::defaultMessage(), QStringLiteral("Hi! Please add me to your contact list!"));
        const Subscription request(anna, 1, talk::SubscriptionPrivate::defaultMessage());
        QCOMPARE(request.subscriptionType(), 1);
        // A request made by the client carries no time and is invalid here, unlike one read from
        // JSON without a time, which gets the epoch.
        QVERIFY(!request.timestamp().isValid());
    }

    // The name is compared with "Favorites" regardless of case and wins for users and groups
    // alike. With any other name tried here the JID decides: a conference address gives
    // SavedGroups, a user address Friends. So "Saved groups" on anna still gives Friends.
    void rosterGroupFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("jid");
        QTest::addColumn<int>("group");
        QTest::newRow("favorites") << "Favorites" << anna << int(RosterItem::Favorites);
        QTest::newRow("favorites, lower case") << "favorites" << anna << int(RosterItem::Favorites);
        QTest::newRow("favourite group") << "FAVORITES" << group << int(RosterItem::Favorites);
        QTest::newRow("saved groups, user") << "Saved groups" << anna << int(RosterItem::Friends);
        QTest::newRow("saved groups, group") << "Saved groups" << group << int(RosterItem::SavedGroups);
        QTest::newRow("unknown, group") << "Work" << group << int(RosterItem::SavedGroups);
        QTest::newRow("empty, user") << "" << anna << int(RosterItem::Friends);
    }
    void rosterGroupFromName()
    {
        QFETCH(QString, name);
        QFETCH(QString, jid);
        QFETCH(int, group);
        QCOMPARE(int(RosterItem::groupFromName(name, jid)), group);

        RosterItem read;
        // Reading JSON has to apply the same rule to its "group" and "jid" values, so the table
        // serves for both ways in.
        read.fromJson(QJsonObject{{"type", 38}, {"jid", jid}, {"group", name}});
        QCOMPARE(int(read.group()), group);
    }

    void rosterItemFromEngine()
    {
        nuvv::sim::RosterItem engine;
        engine.setJid(nuvv::sim::jid(group + QStringLiteral("/x")).get());
        // A name that matches no group, so SavedGroups below can come just from the conference
        // JID.
        engine.setGroup("anything");
        engine.setSubscriptionState(3);
        engine.setPending(true);
        engine.setTimestamp(nuvv::sim::time(noon).get());
        const RosterItem item(&engine);
        QCOMPARE(item.type(), 38);
        QCOMPARE(item.jid(), group);
        QCOMPARE(item.group(), RosterItem::SavedGroups);
        QCOMPARE(item.subscriptionState(), 3);
        QVERIFY(item.isPending());
        QCOMPARE(item.timestamp(), noon);

        const RosterItem none(static_cast<const nuvv::IRosterItem*>(nullptr));
        QCOMPARE(none.jid(), QString());
        // Friends is the group of an item without JID or name, the same result as for a user with
        // an empty name.
        QCOMPARE(none.group(), RosterItem::Friends);
        QVERIFY(!none.isPending());
    }

    void rosterItemJson()
    {
        RosterItem item(anna);
        QCOMPARE(item.group(), RosterItem::Friends);
        item.setGroup(RosterItem::Favorites);
        const QJsonObject json = item.toJson();
        // A new item without a time writes 0 as its timestamp, and the group is written by name,
        // not by its enum number.
        QCOMPARE(json, (QJsonObject{{"type", 38}, {"jid", anna}, {"group", "Favorites"}, {"subscriptionState", 0},
                                    {"pending", false}, {"timestamp", 0}}));
        RosterItem read;
        read.fromJson(json);
        QCOMPARE(read.group(), RosterItem::Favorites);
        QCOMPARE(read.jid(), anna);

        // A number outside the named groups is written as an empty string, with the key still
        // present. By the table above, reading that back gives Friends for a user.
        item.setGroup(RosterItem::Group(5));
        QCOMPARE(item.toJson().value("group"), QJsonValue(QString()));
        QCOMPARE(RosterItem::groupName(RosterItem::SavedGroups), QStringLiteral("Saved groups"));
    }

    void rosterGroupSetterCopiesOnWrite()
    {
        const RosterItem original(anna);
        RosterItem copy = original;
        // Sets the value the item already has, which must not detach: the copy goes on sharing its
        // data with the original.
        copy.setGroup(RosterItem::Friends);
        QVERIFY(copy.isSharedWith(original));
        // A real change detaches first, so the original keeps Friends.
        copy.setGroup(RosterItem::Favorites);
        QVERIFY(!copy.isSharedWith(original));
        QCOMPARE(original.group(), RosterItem::Friends);
    }
};

NUVV_TEST_GUILESS_MAIN(TestEngineRecords)
#include "tst_enginerecords.moc"
