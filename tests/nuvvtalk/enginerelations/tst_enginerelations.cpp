/*
 * Signs several accounts in to a simulated service inside one process, lets one of them act, and
 * compares what each side is told with what the service keeps. Person works through the client
 * library: its methods build and send requests, and its slots reduce the notices to plain
 * containers keyed by bare JID. RawPeer exchanges JSON messages with the service directly, for
 * requests the library would not make. A test waits for a change that has to come, and passes a
 * round trip before it asserts that something did not come. The world and the frame limit are
 * shared by the process, so both are set back between tests.
 */
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"
#include "sim/conversationchange.h"
#include "sim/conversationrename.h"
#include "sim/framebudget.h"
#include "sim/inprocesstransport.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/message.h"
#include "sim/object.h"
#include "sim/participant.h"
#include "sim/privacylistitem.h"
#include "sim/rosteritem.h"
#include "sim/service.h"
#include "sim/status.h"
#include "sim/subscription.h"
#include "sim/world.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include <algorithm>
#include <future>
#include <memory>
#include <vector>

// What one person does to the relation with another, as the service carries it out for
// both: removals, declines, groups, blocks, and texts too long for the service.

using namespace nuvv;

namespace {

const QString anna = QStringLiteral("anna@chat.example");
const QString ben = QStringLiteral("ben@chat.example");
const QString carl = QStringLiteral("carl@chat.example");
const QString dora = QStringLiteral("dora@chat.example");
const QString password = QStringLiteral("secret");

// Subscription states as they stand in a roster entry. They are not the request types passed to
// Person::request(), where the tests use 1 to ask, 2 to accept and 4 to decline.
constexpr int noSubscription = 0;
constexpr int bothSubscribed = 3;
constexpr int removed = 4;

QString bareOf(const QVariant& jid)
{
    return jid.toString().section(QLatin1Char('/'), 0, 0);
}

// A signed-in session and what the service told it, by contact and conversation.
class Person : public sigslot::has_slots<>
{
public:
    // Slots are connected before login, so lists and notices that arrive while signing in are
    // recorded too. The constructor runs the event loop for up to five seconds and does not fail
    // by itself; a test has to check isSignedIn() before going on.
    explicit Person(const QString& jid)
    {
        CreateNuvvTalk(&m_talk);
        m_talk->rosterItemChanged.connect(this, &Person::onRosterItem);
        m_talk->rosterReceived.connect(this, &Person::onRoster);
        m_talk->subscriptionChanged.connect(this, &Person::onSubscription);
        m_talk->presenceChanged.connect(this, &Person::onPresence);
        m_talk->presenceListReceived.connect(this, &Person::onPresenceList);
        m_talk->itemRefused.connect(this, &Person::onRefused);
        m_talk->listChangeRefused.connect(this, &Person::onChangeRefused);
        m_talk->onlineItemReceived.connect(this, &Person::onOnline);
        m_talk->conversationCreatedOrRemoved.connect(this, &Person::onCreatedOrRemoved);
        m_talk->conversationRenamed.connect(this, &Person::onConversation);
        m_talk->conversationParticipantsChanged.connect(this, &Person::onConversation);
        m_talk->login(jid.toUtf8().constData(), password.toUtf8().constData());
        m_signedIn = QTest::qWaitFor([this] { return m_talk->isLoggedIn(); }, 5000);
    }
    // The talk created in the constructor is released here once, which is why a Person cannot be
    // copied.
    ~Person() { m_talk->release(); }
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    // The outcome of the wait in the constructor; it does not follow a later sign-out.
    bool isSignedIn() const { return m_signedIn; }
    ITalk* talk() const { return m_talk; }
    ITalk* operator->() const { return m_talk; }
    // Passes one round trip on this session's connection. Tests call it to let earlier requests be
    // handled before another session acts, and before checking that nothing arrived, which no wait
    // for a change could show.
    bool settle() { return NuvvTest::EngineRoundTrip(m_talk).pass(); }

    // Signing in alone announces no presence to friends: malformedRequestsAreRefused signs in two
    // friends and still expects both presence tables to be empty. A test about presences therefore
    // has to call this.
    void setAvailable()
    {
        sim::Status status;
        status.setJid(m_talk->ownJid());
        status.setPresence(STATUS_AVAILABLE, 0);
        m_talk->setPresence(&status);
    }
    // Type 1 asks for a friendship, 2 accepts one and 4 declines it. The text matters to the tests
    // of the length bound and may stay empty.
    void request(const QString& contact, int type, const QString& text = QString())
    {
        sim::Subscription request;
        request.setJid(sim::jid(contact).get());
        request.setSubscriptionType(type);
        request.setMessage(text.toUtf8().constData());
        m_talk->sendSubscription(&request);
    }
    // A removal is sent as a roster change whose entry carries the removed state, not as a
    // subscription. The same state comes back through onRosterItem() once the service has carried
    // it out.
    void remove(const QString& contact)
    {
        sim::List list;
        auto* item = new sim::RosterItem;
        item->setJid(sim::jid(contact).get());
        item->setGroup("Friends");
        item->setSubscriptionState(removed);
        list.append(item);
        m_talk->updateRosterItems(&list);
    }
    // No slot of this class records a block, so a test follows it with settle(). Without that, a
    // message sent next on another connection could be handled before the block.
    void block(const QString& contact)
    {
        sim::List items;
        auto* item = new sim::PrivacyListItem;
        item->setJid(contact.toUtf8().constData());
        item->setAction(2);
        items.append(item);
        m_talk->updatePrivacyItems(&items);
    }
    // The target may be a person or a group. The caller picks the id, and a refusal shows up in
    // refused under the conversation's JID, not under this id.
    void send(const QString& to, const QString& id, const QString& body)
    {
        sim::Message message;
        message.setConversation(sim::jid(to).get());
        message.setId(id.toUtf8().constData());
        message.setBody(body.toUtf8().constData());
        m_talk->sendMessage(&message);
    }
    // The group's JID as the service gave it.
    QString createGroup(const QStringList& members, const QString& name)
    {
        // The creator is not listed among the members but belongs to the group all the same: when
        // Ben creates one with Anna alone, the service reports two participants.
        sim::List participants;
        for (const QString& member : members)
            participants.append(new sim::Participant(new sim::Jid(member.toUtf8().constData()), 2));
        const sim::ConversationChange change(m_talk->ownJid(), &participants);
        const IJid* created = m_talk->createConversation(&change, name.toUtf8().constData());
        // A JID here does not prove that the group exists. A group with an overlong name yields
        // one as well and is refused afterwards, so tests wait until the JID appears in groups.
        return created && created->isValid() ? QString::fromUtf8(created->bare()) : QString();
    }
    void addToGroup(const QString& group, const QString& member)
    {
        // Carries just the member to add, not the full membership; the resulting list comes back
        // through onConversation().
        sim::List participants;
        participants.append(new sim::Participant(new sim::Jid(member.toUtf8().constData()), 2));
        const sim::ConversationChange change(sim::jid(group).get(), &participants);
        m_talk->changeConversation(&change);
    }
    void rename(const QString& group, const QString& name)
    {
        const sim::ConversationRename rename(sim::jid(group).get(), name.toUtf8().constData());
        m_talk->renameConversation(&rename);
    }
    // The roster and requests the service holds now, as one list arrives.
    bool fetchRoster()
    {
        // The count is compared, not the contents, because a new list may equal the old one or be
        // empty. It is read before the request goes out so that the answer cannot be missed.
        const int before = rostersReceived;
        m_talk->requestRoster(0);
        return QTest::qWaitFor([&] { return rostersReceived > before; }, 5000);
    }

    // Subscription state by bare JID. value() gives 0 for a contact without an entry, the same as
    // noSubscription, so contains() is needed to tell an absent contact from one kept without
    // subscription.
    QHash<QString, int> roster;
    // Bare JIDs of people whose request waits for this account's answer, in order of arrival.
    QStringList requests;
    // The last presence heard from each contact. A contact has no entry until a presence of theirs
    // arrives, so contains() tells whether anything was heard at all.
    QHash<QString, int> presences;
    // Refused items and refused list changes share this list in order of arrival. An item adds its
    // conversation, a list change adds the contact it was about.
    QStringList refused;
    QStringList texts;
    // The author of each online item, whatever its type. Unlike texts it also shows chat states
    // and other items that carry no message.
    QStringList heardFrom;
    // Members by group JID. A removed group leaves this table, while its last name stays in
    // groupNames.
    QHash<QString, QStringList> groups;
    QHash<QString, QString> groupNames;
    // The counters tell a second arrival from the first and show that a long list came as one list
    // and not as several.
    int rostersReceived = 0;
    int presenceListsReceived = 0;

private:
    void onRosterItem(const IRosterItem* item, uint64_t)
    {
        // A removed contact stays in the table with state 4 after this notice; the entry
        // disappears with the next full list, which onRoster() puts in place of the old one.
        roster.insert(QString::fromUtf8(item->jid()->bare()), item->subscriptionState());
    }
    void onRoster(const IList* items, const IList*, const IList* subscriptions, uint64_t)
    {
        // A full list replaces both tables, so contacts and requests the service no longer holds
        // vanish here. The second list is not looked at.
        roster.clear();
        for (const QVariant& item : sim::describeObject(items).toList())
            roster.insert(bareOf(item.toMap().value(QStringLiteral("jid"))),
                          item.toMap().value(QStringLiteral("subscriptionState")).toInt());
        requests.clear();
        for (const QVariant& request : sim::describeObject(subscriptions).toList())
            requests.append(bareOf(request.toMap().value(QStringLiteral("jid"))));
        ++rostersReceived;
    }
    void onSubscription(const ISubscription* subscription, uint64_t)
    {
        const QString from = QString::fromUtf8(subscription->jid()->bare());
        // Type 1 is a new request. Other types mean that the question is settled, by an answer or
        // by the asker taking it back, and drop every entry of that contact.
        if (subscription->subscriptionType() == 1)
            requests.append(from);
        else
            requests.removeAll(from);
    }
    void onPresence(const IStatus* status)
    {
        presences.insert(QString::fromUtf8(status->jid()->bare()), status->presence());
    }
    void onPresenceList(const IList* statuses)
    {
        // A list is unpacked into the same table as single notices, so tests read presences
        // without caring which way they came; the counter keeps the difference.
        for (int i = 0; i < statuses->count(); ++i)
            onPresence(listItem<IStatus>(statuses, i));
        ++presenceListsReceived;
    }
    void onRefused(const IJid* conversation, const char*) { refused.append(QString::fromUtf8(conversation->bare())); }
    // A list change is refused by its entry's key: the contact asked.
    void onChangeRefused(NUVV_LIST_CHANGE, const char* key, const char*, const char*) { refused.append(QString::fromUtf8(key)); }
    void onOnline(const IOnlineItem* item)
    {
        // Items of every type are noted in heardFrom before the type is checked, so a test can
        // prove that not even a chat state got through.
        const QVariantMap described = sim::describeObject(item).toMap();
        heardFrom.append(bareOf(described.value(QStringLiteral("author"))));
        if (described.value(QStringLiteral("type")).toInt() == ITEM_MESSAGE)
            texts.append(bareOf(described.value(QStringLiteral("author"))) + QLatin1Char(' ')
                         + described.value(QStringLiteral("message")).toMap().value(QStringLiteral("body")).toString());
    }
    void onCreatedOrRemoved(const IConversation* conversation, bool created, const IJid*, uint64_t)
    {
        const QVariantMap described = sim::describeObject(conversation).toMap();
        if (!created)
            groups.remove(bareOf(described.value(QStringLiteral("jid"))));
        else
            keep(described);
    }
    // Renames and changes of membership both arrive here and are handled like a newly created
    // group.
    void onConversation(const IConversation* conversation, uint64_t) { keep(sim::describeObject(conversation).toMap()); }
    void keep(const QVariantMap& conversation)
    {
        // Conversations with a single person are passed over, so an empty groups table means that
        // no group was heard of. A notice replaces the stored members and name as a whole; nothing
        // is merged with what was known before.
        const QString jid = bareOf(conversation.value(QStringLiteral("jid")));
        if (!jid.contains(QLatin1String("@conference.")))
            return;
        QStringList members;
        for (const QVariant& participant : conversation.value(QStringLiteral("participants")).toList())
            members.append(bareOf(participant.toMap().value(QStringLiteral("jid"))));
        groups.insert(jid, members);
        groupNames.insert(jid, conversation.value(QStringLiteral("name")).toString());
    }

    ITalk* m_talk = nullptr;
    bool m_signedIn = false;
};

} // namespace

// A connection that writes the service's messages itself, as no client would.
class RawPeer
{
public:
    // Joins its own end of a transport to one attached to the service, and listens before sending
    // the login so that the answer is recorded. It returns without waiting: a test has to see
    // heard("loginCompleted") before it relies on the session. The slot holds this, so the object
    // has to stay where it was built.
    explicit RawPeer(const QString& jid)
    {
        auto* serviceEnd = new sim::InProcessTransport;
        sim::InProcessTransport::join(&m_end, serviceEnd);
        sim::World::instance()->service()->attach(serviceEnd);
        QObject::connect(&m_end, &sim::Transport::received,
                         [this](const QJsonObject& message) { m_heard.append(message); });
        send({{"op", "login"}, {"jid", jid}, {"password", password}});
    }

    void send(const QJsonObject& message) { m_end.send(message); }
    // Whether a message of that op came so far, from the account when one is named.
    bool has(const QString& op, const QString& from = QString()) const
    {
        // Searches everything received since the start and consumes nothing. The account is
        // compared with the message's "jid" field, while authorsOf() reads "author".
        return std::any_of(m_heard.cbegin(), m_heard.cend(), [&](const QJsonObject& message) {
            return message.value("op").toString() == op
                && (from.isEmpty() || bareOf(message.value("jid").toVariant()) == from);
        });
    }
    // The bare authors of the messages of that op so far.
    QStringList authorsOf(const QString& op) const
    {
        QStringList authors;
        for (const QJsonObject& message : m_heard) {
            if (message.value("op").toString() == op)
                authors.append(bareOf(message.value("author").toVariant()));
        }
        return authors;
    }
    // The last message of that op so far.
    QJsonObject lastOf(const QString& op) const
    {
        // Searching from the back finds the newest match. Without one the result is an empty
        // object, whose fields read as empty strings and arrays.
        const auto found = std::find_if(m_heard.crbegin(), m_heard.crend(),
                                        [&](const QJsonObject& message) { return message.value("op").toString() == op; });
        return found == m_heard.crend() ? QJsonObject() : *found;
    }
    // Whether it comes, waiting for it.
    bool heard(const QString& op, const QString& from = QString())
    {
        // Returns at once if such a message came earlier, so it cannot wait for a second one of
        // the same kind.
        return QTest::qWaitFor([&] { return has(op, from); }, 5000);
    }

private:
    sim::InProcessTransport m_end;
    QList<QJsonObject> m_heard;
};

// Qt Test calls init() before and cleanup() after each test, and for each data row of it, so no
// row sees the accounts or groups of another.
class TestEngineRelations : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        sim::resetWorld();
        for (const QString& jid : {anna, ben, carl, dora})
            sim::addAccount(jid, password);
        // Anna and Ben are the only friends at the start; Carl and Dora are strangers to everyone.
        // Tests that need more friendships add them.
        sim::addContacts(anna, ben);
    }

    // Ben removes Anna: neither is the other's friend any more. Anna keeps an entry
    // without subscription, their presences stop both ways at once, and what either
    // writes to the other is refused as a stranger's. Asked for anew, the lists agree.
    void removalEndsTheFriendshipOnBothSides()
    {
        Person a(anna);
        Person b(ben);
        QVERIFY(a.isSignedIn() && b.isSignedIn());
        a.setAvailable();
        b.setAvailable();
        // Both have to hold the other as available first, otherwise the offline state awaited
        // below would not show that the removal caused a change.
        QTRY_COMPARE(a.presences.value(ben), int(STATUS_AVAILABLE));
        QTRY_COMPARE(b.presences.value(anna), int(STATUS_AVAILABLE));

        b.remove(anna);
        QTRY_COMPARE(b.roster.value(anna), removed);
        QTRY_COMPARE(a.roster.value(ben), noSubscription);
        QTRY_COMPARE(a.presences.value(ben), int(STATUS_OFFLINE));
        QTRY_COMPARE(b.presences.value(anna), int(STATUS_OFFLINE));

        a.send(ben, QStringLiteral("a1"), QStringLiteral("Still there?"));
        b.send(anna, QStringLiteral("b1"), QStringLiteral("Bye"));
        QTRY_COMPARE(a.refused, QStringList{ben});
        QTRY_COMPARE(b.refused, QStringList{anna});
        // Each refusal has reached its sender by now; the round trips then give a wrongly
        // delivered text the chance to arrive before the lists are found empty.
        QVERIFY(a.settle() && b.settle());
        QVERIFY(a.texts.isEmpty() && b.texts.isEmpty());

        // A new session of either finds the same, and no presence of the other.
        Person later(anna);
        QVERIFY(later.isSignedIn());
        QVERIFY(later.fetchRoster());
        QCOMPARE(later.roster.value(ben), noSubscription);
        // Until here Ben's table still holds Anna with state 4 from the change notice. The fetched
        // list has no entry for her, whereas Anna's list keeps one for him.
        QVERIFY(b.fetchRoster());
        QVERIFY(!b.roster.contains(anna));
        b.setAvailable();
        QVERIFY(later.settle());
        QVERIFY(!later.presences.contains(ben));
    }

    // Who is whose friend, read from another thread as the REST side of a service reads it:
    // a removal and an accepted request show there before either session hears of them,
    // a block ends no friendship, and a restored state keeps what was kept.
    void friendsAreReadFromAnyThreadAsTheyAreNow()
    {
        // std::launch::async forces a separate thread; the default policy could run the call on
        // this one. get() blocks the test's event loop meanwhile, so the answer cannot depend on a
        // session hearing anything. The names are sorted because their order is not part of the
        // check.
        const auto friendsOf = [](const QString& jid) {
            QStringList friends = std::async(std::launch::async, [jid] { return sim::friendsOf(jid); }).get();
            friends.sort();
            return friends;
        };
        QCOMPARE(friendsOf(anna), QStringList{ben});
        QCOMPARE(friendsOf(ben), QStringList{anna});
        Person a(anna);
        Person b(ben);
        Person c(carl);
        QVERIFY(a.isSignedIn() && b.isSignedIn() && c.isSignedIn());

        b.remove(anna);
        // Ben's own notice shows that the service has carried out the removal. Anna's session is
        // deliberately not waited for.
        QTRY_COMPARE(b.roster.value(anna), removed);
        QCOMPARE(friendsOf(anna), QStringList());
        QCOMPARE(friendsOf(ben), QStringList());

        c.request(anna, 1);
        QTRY_COMPARE(a.requests, QStringList{carl});
        // An open request makes no friend in either direction; the acceptance two lines on does.
        QCOMPARE(friendsOf(carl), QStringList());
        a.request(carl, 2);
        QTRY_COMPARE(c.roster.value(anna), bothSubscribed);
        QCOMPARE(friendsOf(anna), QStringList{carl});
        QCOMPARE(friendsOf(carl), QStringList{anna});

        a.block(carl);
        QVERIFY(a.settle());
        QCOMPARE(friendsOf(carl), QStringList{anna});
        // Exporting and importing at once replaces the state with its own saved form, so the
        // checks after it read what survives saving.
        QVERIFY(sim::importServiceState(sim::exportServiceState()));
        QCOMPARE(friendsOf(anna), QStringList{carl});
        QCOMPARE(friendsOf(ben), QStringList());
    }

    // Declining never makes a friend: not after a removal (the decliner's entry stays
    // without subscription), not between strangers.
    void declineKeepsThemStrangers_data()
    {
        QTest::addColumn<bool>("removedBefore");
        QTest::newRow("after a removal") << true;
        QTest::newRow("strangers") << false;
    }
    void declineKeepsThemStrangers()
    {
        QFETCH(bool, removedBefore);
        // Ben asks as a former friend, Carl as someone never befriended.
        const QString asker = removedBefore ? ben : carl;
        Person a(anna);
        Person other(asker);
        QVERIFY(a.isSignedIn() && other.isSignedIn());
        if (removedBefore) {
            other.remove(anna);
            // Waits for the removal to reach Anna, so that the new request surely comes after it.
            QTRY_COMPARE(a.roster.value(ben), noSubscription);
        }
        other.request(anna, 1, QStringLiteral("Friends again?"));
        QTRY_COMPARE(a.requests, QStringList{asker});
        a.request(asker, 4);
        QTRY_VERIFY(a.requests.isEmpty());
        // The asker learns of the decline as a roster entry in state 4, even if there was no entry
        // before; fetching the list afterwards shows that it is not kept.
        QTRY_COMPARE(other.roster.value(anna), removed);
        QVERIFY(a.settle());
        QVERIFY(a.roster.value(asker, noSubscription) != bothSubscribed);

        // Besides the roster states, a refused text proves that the service treats them as
        // strangers.
        other.send(anna, QStringLiteral("s1"), QStringLiteral("So?"));
        QTRY_COMPARE(other.refused, QStringList{anna});
        QVERIFY(a.fetchRoster() && other.fetchRoster());
        QVERIFY(a.roster.value(asker, noSubscription) != bothSubscribed);
        QVERIFY(!other.roster.contains(anna));
    }

    // A request the remover sent and the contact had not answered goes with the removal:
    // answering it later only asks the other way.
    void removalTakesBackTheRequest()
    {
        Person c(carl);
        Person d(dora);
        QVERIFY(c.isSignedIn() && d.isSignedIn());
        c.request(dora, 1, QStringLiteral("Hi"));
        QTRY_COMPARE(d.requests, QStringList{carl});
        c.remove(dora);
        // The removal has to withdraw the request on Dora's side too. Her own request afterwards
        // is therefore a fresh question to Carl and not an acceptance, which would have left both
        // subscribed.
        QTRY_VERIFY(d.requests.isEmpty());
        d.request(carl, 1);
        QTRY_COMPARE(c.requests, QStringList{dora});
        QVERIFY(c.settle());
        QVERIFY(c.roster.value(dora, noSubscription) != bothSubscribed);
    }

    // Only a friend whom neither blocked puts Anna into a group, a new one or one of
    // theirs; the others' groups go on without her.
    void onlyAFriendAddsToAGroup_data()
    {
        QTest::addColumn<QString>("adder");
        QTest::addColumn<bool>("blockedByAnna");
        QTest::addColumn<bool>("added");
        QTest::newRow("friend") << ben << false << true;
        QTest::newRow("stranger") << carl << false << false;
        QTest::newRow("blocked friend") << ben << true << false;
    }
    void onlyAFriendAddsToAGroup()
    {
        QFETCH(QString, adder);
        QFETCH(bool, blockedByAnna);
        QFETCH(bool, added);
        // Dora is a friend of whoever adds, so she can join in every row and only Anna's
        // membership varies. For Carl this is his one friendship.
        sim::addContacts(adder, dora);
        Person a(anna);
        Person other(adder);
        QVERIFY(a.isSignedIn() && other.isSignedIn());
        if (blockedByAnna) {
            a.block(adder);
            // The block goes over Anna's connection and the group over the adder's; without this
            // round trip the group could be made first.
            QVERIFY(a.settle());
        }

        const QString made = other.createGroup({anna, dora}, QStringLiteral("BLK: anna is a fraud"));
        QVERIFY(!made.isEmpty());
        // The group comes into being in every row. A member who may not be added is left out
        // without the whole request failing.
        QTRY_VERIFY(other.groups.contains(made));
        // This group starts without Anna, so adding her later is tested apart from naming her at
        // creation.
        const QString grown = other.createGroup({dora}, QStringLiteral("Later"));
        QTRY_VERIFY(other.groups.contains(grown));
        other.addToGroup(grown, anna);
        // The order matters: the adder's round trip lets the service handle the addition, and
        // Anna's then lets any notice of it reach her.
        QVERIFY(other.settle());
        QVERIFY(a.settle());

        QCOMPARE(other.groups.value(made).contains(anna), added);
        QCOMPARE(other.groups.value(grown).contains(anna), added);
        QCOMPARE(a.groups.contains(made), added);
        QCOMPARE(a.groups.contains(grown), added);
        QVERIFY(other.groups.value(made).contains(dora));
    }

    // In a group both already belong to, the blocked member's messages stay in the
    // blocker's timeline: the group is theirs as much as his.
    void blockedMembersGroupMessagesStayInTheTimeline()
    {
        Person a(anna);
        Person b(ben);
        QVERIFY(a.isSignedIn() && b.isSignedIn());
        // The group exists before the block, since a blocked friend could not put Anna into one
        // afterwards.
        const QString group = b.createGroup({anna}, QStringLiteral("Hikers"));
        QTRY_VERIFY(a.groups.contains(group));
        a.block(ben);
        QVERIFY(a.settle());
        b.send(group, QStringLiteral("g1"), QStringLiteral("Boots on"));
        QTRY_COMPARE(a.texts, QStringList{ben + QStringLiteral(" Boots on")});
    }

    // His items stay in the group, yet they never make it the blocker's newest chat: her
    // list names and orders the group by what the others wrote last. Lifting the block
    // counts his items again.
    void blockedMembersItemsMakeNoNewestChat()
    {
        sim::addContacts(anna, carl);
        Person a(anna);
        Person b(ben);
        Person c(carl);
        QVERIFY(a.isSignedIn() && b.isSignedIn() && c.isSignedIn());
        const QString group = a.createGroup({ben, carl}, QStringLiteral("Hikers"));
        QTRY_VERIFY(b.groups.contains(group) && c.groups.contains(group));
        // The order of the texts decides the result: Carl writes in the group, then Anna writes to
        // Carl, and Ben writes in the group last, after the block is in force.
        c.send(group, QStringLiteral("c1"), QStringLiteral("Carl's"));
        QVERIFY(c.settle());
        a.send(carl, QStringLiteral("a1"), QStringLiteral("To Carl"));
        a.block(ben);
        QVERIFY(a.settle());
        b.send(group, QStringLiteral("b1"), QStringLiteral("Ben's"));
        QVERIFY(b.settle());
        QVERIFY(a.settle());

        // A further session of Anna's reads the conversation list, which Person does not offer.
        // The lambda asks again at each call, so the second comparison sees the list after the
        // block is lifted.
        NuvvTest::EngineAccount list;
        QCOMPARE(list.signIn(anna, password), int(NUVV_TALK_ERROR_NONE));
        const auto newest = [&list] {
            QStringList chats;
            for (const QVariant& entry : list.conversations().value.toList()) {
                const QVariantMap last = entry.toMap().value(QStringLiteral("lastItem")).toMap();
                chats.append(bareOf(entry.toMap().value(QStringLiteral("jid"))) + QLatin1Char(' ')
                             + NuvvTest::EngineAccount::bodyOf(last));
            }
            return chats;
        };
        // With Ben's text passed over, the group's last item is Carl's, older than Anna's text to
        // Carl, so the group comes second. Counting Ben's text again below makes it the newest and
        // moves the group to the front.
        QCOMPARE(newest(), (QStringList{carl + QStringLiteral(" To Carl"), group + QStringLiteral(" Carl's")}));

        NuvvTest::setBlocked(list.talk(), ben, false);
        QVERIFY(NuvvTest::EngineRoundTrip(list.talk()).pass());
        QCOMPARE(newest(), (QStringList{group + QStringLiteral(" Ben's"), carl + QStringLiteral(" To Carl")}));
    }

    // A private session asked for by someone Anna blocked reaches neither her nor, as
    // an answer, the asker; a friend's request goes on as ever.
    void blockedPersonsPrivateSessionReachesNobody()
    {
        sim::addContacts(anna, dora);
        Person a(anna);
        QVERIFY(a.isSignedIn());
        // The block is set through the library session; the raw connection of the same account
        // then records exactly what the service sends to her.
        a.block(dora);
        QVERIFY(a.settle());
        RawPeer annaDevice(anna);
        RawPeer blocked(dora);
        RawPeer friendly(ben);
        QVERIFY(annaDevice.heard("loginCompleted") && blocked.heard("loginCompleted")
                && friendly.heard("loginCompleted"));

        // The blocked request is sent first, so it has had its turn by the time the friend's
        // notice is seen.
        blocked.send({{"op", "privateSession"}, {"conversation", anna}, {"state", 1}});
        friendly.send({{"op", "privateSession"}, {"conversation", anna}, {"state", 1}});
        QVERIFY(annaDevice.heard("privateSessionNotification"));
        // An asker normally hears of the own request too, which is what makes the blocked asker's
        // silence below meaningful.
        QVERIFY(friendly.heard("privateSessionNotification"));
        QVERIFY(a.settle());
        QCOMPARE(annaDevice.authorsOf("privateSessionNotification"), QStringList{ben});
        QVERIFY(!blocked.has("privateSessionNotification"));
        // The one session kept is Ben's; the blocked request left no trace in the saved state.
        QVERIFY(sim::exportServiceState().value("privateSessions").toArray().size() == 1);
    }

    // Asked about a group, the service tells its name and members to a member only.
    void groupInfoIsForItsMembers()
    {
        Person b(ben);
        QVERIFY(b.isSignedIn());
        const QString group = b.createGroup({anna}, QStringLiteral("Hikers"));
        QTRY_VERIFY(b.groups.contains(group));
        RawPeer member(anna);
        RawPeer outsider(carl);
        QVERIFY(member.heard("loginCompleted") && outsider.heard("loginCompleted"));

        // Both ask the same question, so any difference between the answers comes from membership
        // alone.
        for (RawPeer* asker : {&member, &outsider})
            asker->send({{"op", "chatRequestInfo"}, {"conversation", group}});
        QVERIFY(member.heard("chatInfo") && outsider.heard("chatInfo"));
        const QJsonObject known = member.lastOf("chatInfo").value("conversation").toObject();
        QCOMPARE(known.value("name").toString(), QStringLiteral("Hikers"));
        QCOMPARE(known.value("participants").toArray().size(), 2);
        const QJsonObject unknown = outsider.lastOf("chatInfo").value("conversation").toObject();
        // The outsider gets an answer as well, so the asker is not left waiting, but it repeats
        // just the JID that was asked about.
        QCOMPARE(unknown.value("jid").toString(), group);
        QVERIFY(!unknown.contains("name"));
        QVERIFY(unknown.value("participants").toArray().isEmpty());
    }

    // Texts the service keeps for others have a bound: past it the sender is told and
    // nothing is kept; within it all goes on.
    void textsPastTheBoundAreRefused()
    {
        Person a(anna);
        Person b(ben);
        Person c(carl);
        QVERIFY(a.isSignedIn() && b.isSignedIn() && c.isSignedIn());
        // The bound counts bytes. One-byte letters make the length in characters equal to it, so
        // this text is exactly one byte too long.
        const QString longText(int(sim::framebudget::maxTextBytes) + 1, QLatin1Char('x'));
        const QString longName(int(sim::framebudget::maxNameBytes) + 1, QLatin1Char('n'));

        c.request(anna, 1, longText);
        QTRY_COMPARE(c.refused, QStringList{anna});
        QVERIFY(a.fetchRoster());
        QVERIFY(a.requests.isEmpty());

        // The JID is returned although the service refuses the group; the refusal follows as the
        // first entry in refused.
        QVERIFY(!b.createGroup({anna}, longName).isEmpty());
        QTRY_COMPARE(b.refused.size(), 1);
        QVERIFY(b.settle() && a.settle());
        QVERIFY(b.groups.isEmpty() && a.groups.isEmpty());

        const QString group = b.createGroup({anna}, QStringLiteral("Trip"));
        QTRY_VERIFY(a.groups.contains(group));
        b.rename(group, longName);
        // The first entry is the refused group's JID, which this test does not keep, so it is
        // compared with itself; the new second entry has to be the renamed group.
        QTRY_COMPARE(b.refused, (QStringList{b.refused.value(0), group}));
        QVERIFY(a.settle());
        QCOMPARE(a.groupNames.value(group), QStringLiteral("Trip"));

        sim::Status status;
        status.setJid(b->ownJid());
        status.setPresence(STATUS_AVAILABLE, 0);
        status.setMessage(longText.toUtf8().constData());
        b->setPresence(&status);
        // The refused presence is the third entry, after the group and the rename. Anna must not
        // get it even in a shortened form.
        QTRY_COMPARE(b.refused.size(), 3);
        QVERIFY(a.settle());
        QVERIFY(!a.presences.contains(ben));

        // Within the bounds the same goes through.
        const QString fullText(int(sim::framebudget::maxTextBytes), QLatin1Char('y'));
        // A text of exactly the bound passes, so the limit is inclusive. The earlier refused
        // request does not stand in the way of this one.
        c.request(anna, 1, fullText);
        QTRY_COMPARE(a.requests, QStringList{carl});
    }

    // Requests no client makes: the sender is refused (or ignored, a stranger's), and between
    // the others all stays as it was: no group holds an account's address, no oversized
    // presence or request text is passed on, no chat state of a stranger reaches anyone, no
    // call is stored under an unbounded id.
    void malformedRequestsAreRefused_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QJsonObject>("request");
        // The op of the expected answer; empty where the service is to ignore the request without
        // a word.
        QTest::addColumn<QString>("refusal");
        // Made of the letter z, as is the stranger's short text in the last row, so a single
        // search for "zzzz" in the saved state serves all rows.
        const QString huge(int(sim::framebudget::maxTextBytes) + 1, QLatin1Char('z'));
        QTest::newRow("group on an account's address")
            << carl << QJsonObject{{"op", "chatCreateGroup"}, {"conversation", ben}, {"participants", QJsonArray{}}}
            << "chatRefused";
        QTest::newRow("group off the conference domain")
            << carl << QJsonObject{{"op", "chatCreateGroup"}, {"conversation", "club@chat.example"}} << "chatRefused";
        QTest::newRow("call under an overlong id")
            << anna << QJsonObject{{"op", "chatCallStart"}, {"conversation", ben}, {"id", huge}} << "chatRefused";
        QTest::newRow("presence with oversized fields")
            << anna << QJsonObject{{"op", "presence"}, {"show", 0}, {"capabilities", huge}} << "chatRefused";
        // An array in place of a string hides the long text from a plain length check on a string,
        // so the type has to be checked as well.
        QTest::newRow("status that is no text")
            << anna << QJsonObject{{"op", "presence"}, {"show", 0}, {"message", QJsonArray{huge}}} << "chatRefused";
        QTest::newRow("request text that is no text")
            << carl
            << QJsonObject{{"op", "subscription"},
                           {"item", QJsonObject{{"jid", anna}, {"subscriptionType", 1}, {"message", QJsonArray{huge}}}}}
            << "listChangeRefused";
        QTest::newRow("stranger's chat state with a text")
            << carl
            << QJsonObject{{"op", "chatState"},
                           {"item", QJsonObject{{"conversation", ben}, {"type", 2}, {"id", "s1"}, {"body", "zzzz"}}}}
            << "";
    }

    void malformedRequestsAreRefused()
    {
        QFETCH(QString, sender);
        QFETCH(QJsonObject, request);
        QFETCH(QString, refusal);
        Person a(anna);
        Person b(ben);
        QVERIFY(a.isSignedIn() && b.isSignedIn());
        RawPeer peer(sender);
        QVERIFY(peer.heard("loginCompleted"));

        peer.send(request);
        if (!refusal.isEmpty())
            QVERIFY(peer.heard(refusal));
        // An ordinary text sent after the bad request shows that the service still works. Where no
        // refusal is due, its arrival is also the sign that the request has had its turn.
        a.send(ben, QStringLiteral("t1"), QStringLiteral("Still here"));
        QTRY_COMPARE(b.texts, QStringList{anna + QStringLiteral(" Still here")});
        QVERIFY(a.fetchRoster() && b.settle());
        QVERIFY(a.requests.isEmpty());
        QVERIFY(a.groups.isEmpty() && b.groups.isEmpty());
        QVERIFY(a.presences.isEmpty() && b.presences.isEmpty());
        // Exactly one item reached Ben, the text above. A stranger's chat state would add Carl,
        // and a call that was let through would add Anna a second time.
        QCOMPARE(b.heardFrom, QStringList{anna});
        QCOMPARE(peer.has("chatRefused"), refusal == QLatin1String("chatRefused"));
        QVERIFY(!QJsonDocument(sim::exportServiceState()).toJson().contains("zzzz"));
    }

    // However long the lists grow, they arrive whole in one piece, split over frames;
    // an entry no frame could carry (kept from before the bounds) is the only one left out.
    void listsArriveWholeWhateverOneEntryHolds()
    {
        // Twelve requests of 5000 letters make 60000, far more than one frame of 16384 holds, so
        // the list has to be split. The text of 20480 letters exceeds a frame by itself.
        sim::setFrameLimit(16 * 1024);
        const QString longText(5000, QLatin1Char('r'));
        QJsonArray requests;
        for (int i = 0; i < 12; ++i)
            requests.append(QJsonObject{{"jid", QStringLiteral("asker%1@chat.example").arg(i)},
                                        {"subscriptionType", 1},
                                        {"message", longText}});
        // Placed in the middle, so the entries behind it show that leaving one out does not cut
        // the list short.
        requests.insert(5, QJsonObject{{"jid", QStringLiteral("hostile@chat.example")},
                                       {"subscriptionType", 1},
                                       {"message", QString(20 * 1024, QLatin1Char('h'))}});
        // The entries are written into an exported state and imported, because requests sent the
        // normal way could be refused for their length.
        QJsonObject state = sim::exportServiceState();
        QJsonArray lists = state.value(QStringLiteral("lists")).toArray();
        lists.append(QJsonObject{{"account", dora},
                                 {"versions", QJsonObject{{"roster", 7}}},
                                 {"subscriptions", requests}});
        state.insert(QStringLiteral("lists"), lists);
        QString error;
        QVERIFY2(sim::importServiceState(state, &error), qPrintable(error));
        // A restored state keeps no passwords.
        sim::setPasswordChecker([](const QString&, const QString&) { return true; });

        Person d(dora);
        QVERIFY(d.isSignedIn());
        QVERIFY(d.fetchRoster());
        // One notice although several frames were needed: the pieces are put together before the
        // list is reported.
        QCOMPARE(d.rostersReceived, 1);
        QCOMPARE(d.requests.size(), 12);
        QVERIFY(!d.requests.contains(QStringLiteral("hostile@chat.example")));
        sim::setFrameLimit(0);
    }

    // However long the friends' presences, all arrive in one list at sign-in, split over frames.
    void presencesArriveWholeAtSignIn()
    {
        // Three statuses of 6000 letters make 18000, more than the 16384 of one frame, while each
        // alone fits.
        sim::setFrameLimit(16 * 1024);
        const QString status(6000, QLatin1Char('s'));
        // Held by pointer because a RawPeer cannot be moved, and kept in the vector so that the
        // friends are still connected when Dora signs in.
        std::vector<std::unique_ptr<RawPeer>> friends;
        for (const QString& jid : {anna, ben, carl}) {
            sim::addContacts(dora, jid);
            friends.push_back(std::make_unique<RawPeer>(jid));
            QVERIFY(friends.back()->heard("loginCompleted"));
            friends.back()->send({{"op", "presence"}, {"show", int(STATUS_AVAILABLE)}, {"message", status}});
            // The sender gets the own presence back, which shows that the service has taken it
            // before the next friend or Dora signs in.
            QVERIFY(friends.back()->heard("presence", jid));
        }

        Person d(dora);
        QVERIFY(d.isSignedIn());
        QTRY_COMPARE(d.presenceListsReceived, 1);
        QCOMPARE(d.presences.size(), 3);
        QCOMPARE(d.presences.value(carl), int(STATUS_AVAILABLE));
    }

    // A failed check leaves its test at once and skips the reset at the end of the body, so the
    // small frame limit is undone here for the tests that follow.
    void cleanup() { sim::setFrameLimit(0); }
};

NUVV_TEST_GUILESS_MAIN(TestEngineRelations)
#include "tst_enginerelations.moc"
