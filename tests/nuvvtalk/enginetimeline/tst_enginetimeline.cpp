/*
 * Signs sessions in to a simulated chat service and checks what its timelines deliver live, hold
 * back for signed-out accounts, return as history and refuse. Each session is a Party, whose
 * Listener turns the session's callbacks into Qt signals carrying plain maps and lists, so that a
 * QSignalSpy can record them and wait for them. The tests share one simulated world with one
 * settable clock, which is rebuilt before each test. Because the service answers asynchronously, a
 * test creates its spies before it acts, and lets a round trip or a history fetch pass before it
 * moves the clock or claims that nothing came.
 */
#include "jsonfixture.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"
#include "sim/conversationchange.h"
#include "sim/conversationrename.h"
#include "sim/datetime.h"
#include "sim/historyrequest.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/message.h"
#include "sim/participant.h"
#include "sim/chatservice.h"
#include "sim/service.h"
#include "sim/sockettransport.h"
#include "sim/world.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

using namespace nuvv;

namespace {

const QString anna = QStringLiteral("anna@chat.example");
const QString bob = QStringLiteral("bob@chat.example");
const QString carl = QStringLiteral("carl@chat.example");
const QString password = QStringLiteral("secret");
// Fixed in UTC, so the expected millisecond stamps don't depend on the time zone of the machine.
const QDateTime noon(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

QString bareOf(const QVariant& jid)
{
    return jid.toString().section(QLatin1Char('/'), 0, 0);
}

// Turns an interface object into a map of values. The listener emits this and not the pointer, so
// what a spy has recorded stays readable after the callback has returned.
QVariantMap described(const IObject* object)
{
    return sim::describeObject(object).toMap();
}

// Milliseconds since the epoch. An item without a time gives 0, which fetch() takes as "no bound".
qint64 timeOf(const QVariantMap& item)
{
    return item.value(QStringLiteral("time")).toLongLong();
}

int typeOf(const QVariantMap& item)
{
    return item.value(QStringLiteral("type")).toInt();
}

// The body sits one level down, in the nested "message" map; an item of another type has none
// there and gives an empty string.
QString bodyOf(const QVariantMap& item)
{
    return item.value(QStringLiteral("message")).toMap().value(QStringLiteral("body")).toString();
}

// A session's live items, the ones that waited marked as such, and its history pages.
class Listener : public QObject, public sigslot::has_slots<>
{
    Q_OBJECT

public:
    // Ties the listener to one session for its lifetime. The has_slots base drops these
    // connections when the listener is destroyed.
    explicit Listener(ITalk* talk)
    {
        talk->loginCompleted.connect(this, &Listener::onLoginCompleted);
        talk->onlineItemReceived.connect(this, &Listener::onOnline);
        talk->pendingOnlineItemReceived.connect(this, &Listener::onPending);
        talk->historyReceived.connect(this, &Listener::onHistory);
        talk->historyRequestFinished.connect(this, &Listener::onHistoryFinished);
        talk->itemRefused.connect(this, &Listener::onRefused);
    }

    void onLoginCompleted(const IJid*) { emit loggedIn(); }
    void onOnline(const IOnlineItem* item) { emit online(described(item)); }
    void onPending(const IOnlineItem* item) { emit pending(described(item)); }
    // A page is turned into a list as a whole, so one history signal carries many items, unlike
    // online and pending, which carry one item each.
    void onHistory(const IHistoryRequest*, const IList* items) { emit history(sim::describeObject(items).toList()); }
    void onHistoryFinished(const IHistoryRequest*, NUVV_HISTORY_END) { emit historyFinished(); }
    void onRefused(const IJid* conversation, const char*)
    {
        // The conversation may be null here; the signal then carries an empty string, and the
        // refusal is still counted.
        emit refused(conversation ? QString::fromUtf8(conversation->bare()) : QString());
    }

signals:
    void loggedIn();
    void online(const QVariantMap& item);
    void pending(const QVariantMap& item);
    void history(const QVariantList& items);
    void historyFinished();
    void refused(const QString& conversation);
};

// Lets unique_ptr give a session back through release() where it would otherwise use delete.
struct SessionReleaser
{
    void operator()(ITalk* talk) const { talk->release(); }
};

// One signed-in user of a test: the session and the listener attached to it. It can be moved but
// not copied, as both members are unique_ptr.
struct Party
{
    // Must stay declared before the listener: members are destroyed in reverse order, so the
    // listener disconnects while the session still exists.
    std::unique_ptr<ITalk, SessionReleaser> talk;
    std::unique_ptr<Listener> listener;
    // Const, yet it returns a mutable session, so helpers that take a const Party can still send
    // and fetch.
    ITalk* operator->() const { return talk.get(); }

    // Starts a login and runs the event loop until it completes, for at most 5 seconds. The
    // listener passes on completed logins only, so a failed one shows as the timeout and returns
    // false.
    bool signIn(const QString& jid)
    {
        // Created before login(), so a completion that comes quickly is not missed.
        QSignalSpy loggedIn(listener.get(), &Listener::loggedIn);
        talk->login(jid.toUtf8().constData(), password.toUtf8().constData());
        return loggedIn.wait(5000);
    }

    // One page of the conversation's history, before `before` (ms since the epoch) when given.
    QVariantList fetch(const QString& conversation, qint64 before = 0) const
    {
        QSignalSpy pages(listener.get(), &Listener::history);
        QSignalSpy finished(listener.get(), &Listener::historyFinished);
        // Splits milliseconds into whole seconds and the rest: 1500 becomes 1 and 500. Dropping
        // the rest would move the bound, and items can lie just 1 ms apart.
        const sim::DateTime to(before / 1000, int(before % 1000));
        // With `before` at 0 the upper bound is passed as null, which asks for the newest page.
        const sim::HistoryRequest request(sim::jid(conversation).get(), nullptr, before > 0 ? &to : nullptr, 0, 0, "page");
        talk->fetchEvents(&request);
        // A request that never ends returns one marker string, so it can't be mistaken for a
        // history that is empty.
        if (!finished.wait(5000))
            return {QStringLiteral("no end")};
        QVariantList items;
        // Each recorded signal holds one argument, a list of items. Adding a list to a list
        // appends its elements, so several signals become one flat list in the order they came.
        for (const QList<QVariant>& page : qAsConst(pages))
            items += page.at(0).toList();
        return items;
    }
};

// Creates a session and attaches its listener before any login, so nothing from the first sign-in
// is lost. When creation fails, both members stay null.
Party newParty()
{
    Party party;
    ITalk* talk = nullptr;
    if (CreateNuvvTalk(&talk)) {
        party.talk.reset(talk);
        party.listener = std::make_unique<Listener>(talk);
    }
    return party;
}

// Keeps the order of the items. An item without an id gives an empty string and isn't skipped, so
// it still shows up in a comparison.
QStringList idsOf(const QVariantList& items)
{
    QStringList ids;
    for (const QVariant& item : items)
        ids << item.toMap().value(QStringLiteral("id")).toString();
    return ids;
}

// Sends without waiting for anything. A caller that needs the message to have arrived must wait on
// a spy or fetch the conversation afterwards.
void sendText(ITalk* talk, const QString& to, const char* id, const char* body)
{
    sim::Message message;
    message.setConversation(sim::jid(to).get());
    message.setId(id);
    message.setBody(body);
    talk->sendMessage(&message);
}

// Sends at `at` and waits until the service has posted it: times are stamped there.
void say(const Party& author, const QString& to, const char* id, const char* body, const QDateTime& at)
{
    // The clock has to be set before the message goes out, as the stamp is taken when the service
    // handles it.
    sim::setClock(at);
    sendText(author.talk.get(), to, id, body);
    // The page itself is not used. The request follows the message to the service, so its end
    // shows that the message has been stamped, and a later say() may move the clock without
    // touching it.
    author.fetch(to);
}

// Creates a group named "Team" with the given members and returns its bare address, or an empty
// string when no conversation was created. The owner is not part of `members`.
QString createGroup(const Party& owner, const QStringList& members)
{
    sim::List participants;
    for (const QString& member : members)
        participants.append(new sim::Participant(new sim::Jid(member.toUtf8().constData()), 2));
    // The address given here is Anna's whoever `owner` is, so the helper fits only her session,
    // which is the one the tests pass.
    const sim::ConversationChange change(sim::jid(anna).get(), &participants);
    const IJid* created = owner->createConversation(&change, "Team");
    return created ? QString::fromUtf8(created->bare()) : QString();
}

// The rename notices of the group in an account's entry under `key` ("conversations":
// its timeline, "waiting": what waits for it to sign in) of an exported state.
int renameNotices(const QJsonObject& state, const char* key, const QString& account, const QString& group)
{
    int count = 0;
    for (const QJsonValue& entry : state.value(QLatin1String(key)).toArray()) {
        if (entry.toObject().value(QStringLiteral("account")).toString() != account)
            continue;
        // Entries come in two shapes. One keeps its items directly under "items"; the other keeps
        // them per chat under "chats", and then the items of the chat with the group's address
        // replace this first value. An entry with neither counts as having no items.
        QJsonArray items = entry.toObject().value(QStringLiteral("items")).toArray();
        for (const QJsonValue& chat : entry.toObject().value(QStringLiteral("chats")).toArray()) {
            if (chat.toObject().value(QStringLiteral("jid")).toString() == group)
                items = chat.toObject().value(QStringLiteral("items")).toArray();
        }
        for (const QJsonValue& item : qAsConst(items)) {
            // Checks the conversation too, since items stored directly in an entry can belong to
            // other conversations.
            if (item.toObject().value(QStringLiteral("type")).toInt() == ITEM_CONVERSATION_RENAME
                && bareOf(item.toObject().value(QStringLiteral("conversation")).toString()) == group)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestEngineTimeline : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again for each data row, so no row sees
    // accounts, groups or items of another.
    void init()
    {
        sim::resetWorld();
        for (const QString& jid : {anna, bob, carl})
            sim::addAccount(jid, password);
        // The three pairs make everyone a contact of everyone else, which the tests rely on for
        // messages and groups to go through.
        for (const auto& [jid, contact] : {qMakePair(anna, bob), qMakePair(anna, carl), qMakePair(bob, carl)})
            sim::addContacts(jid, contact);
    }

    // Qt Test also calls this after a failed check has left a test early, so the limit that the
    // two batch tests set doesn't reach the tests that follow.
    void cleanup() { sim::SocketTransport::setMaxUnread(0); }

    // Long items make short pages: the newest that fit one batch, at least one, and paging on
    // from the oldest shown brings the rest in order, each once.
    void longItemsComeInShorterPages()
    {
        // Batches of 16 KiB: two of the long items fit one, three do not.
        sim::SocketTransport::setMaxUnread(64 * 1024);
        Party a = newParty();
        Party b = newParty();
        QVERIFY(a.signIn(anna) && b.signIn(bob));
        // At 6 KiB each, two bodies take 12 KiB and fit a 16 KiB batch, while three would take 18
        // KiB.
        const QByteArray longBody(6 * 1024, 'x');
        QStringList sent;
        for (int i = 0; i < 5; ++i) {
            sent << QStringLiteral("m%1").arg(i);
            // One second apart, so each item has a time of its own and paging by time can't fall
            // between two items with equal stamps.
            say(a, bob, sent.last().toUtf8().constData(), longBody.constData(), noon.addSecs(i));
        }
        // Longer than a whole batch: it still comes, alone.
        sent << QStringLiteral("m5");
        say(a, bob, "m5", QByteArray(20 * 1024, 'y').constData(), noon.addSecs(5));

        QList<QStringList> pages;
        qint64 before = 0;
        // Walks from the newest page back to the oldest until an empty page comes. There can't be
        // more pages than items sent, so the size check ends the loop if paging never runs out.
        for (QVariantList page = b.fetch(anna); !page.isEmpty() && pages.size() < sent.size();
             page = b.fetch(anna, before)) {
            // Pages come newest first; prepending puts them in the order of the conversation.
            pages.prepend(idsOf(page));
            // Items within a page run from old to new, so the first is the oldest shown, and its
            // time bounds the next page. After {m5} the bound is noon + 5 s, which gives {m3, m4};
            // then noon + 3 s gives {m1, m2}. The bound itself is excluded, or m3 would come
            // twice.
            before = timeOf(page.first().toMap());
        }
        // m5 alone exceeds a batch, the next two pages hold a pair each, and m0 is what remains.
        const QList<QStringList> expected{{"m0"}, {"m1", "m2"}, {"m3", "m4"}, {"m5"}};
        QCOMPARE(pages, expected);
    }

    // What waits past one batch follows in batches, each once the session read the last,
    // in its order: nothing is dropped, nothing comes twice, and the next sign-in finds
    // nothing waiting.
    void itemsPastOneBatchFollowOnceItIsRead()
    {
        sim::SocketTransport::setMaxUnread(64 * 1024);
        Party a = newParty();
        Party b = newParty();
        QVERIFY(a.signIn(anna));
        const QByteArray longBody(6 * 1024, 'x');
        // Bob is not signed in yet, so all five wait for him: 30 KiB in total, which needs at
        // least two batches of 16 KiB.
        for (int i = 0; i < 5; ++i)
            say(a, bob, QStringLiteral("m%1").arg(i).toUtf8().constData(), longBody.constData(), noon.addSecs(i));

        // Created before the sign-in, because waiting items may arrive while signIn() is still
        // running the event loop.
        QSignalSpy pending(b.listener.get(), &Listener::pending);
        // Reads the spy anew on each call, so that QTRY_COMPARE sees the list grow between its
        // tries.
        const auto arrived = [&] {
            QStringList ids;
            for (const QList<QVariant>& item : qAsConst(pending))
                ids << item.at(0).toMap().value(QStringLiteral("id")).toString();
            return ids;
        };
        QVERIFY(b.signIn(bob));
        QTRY_COMPARE(arrived(), QStringList({"m0", "m1", "m2", "m3", "m4"}));
        // All five have arrived by now; the round trip gives a repeated item time to show up
        // before the count is checked again.
        QVERIFY(NuvvTest::passRoundTrips({b.talk.get()}));
        QCOMPARE(arrived().size(), 5);
        b->logout();
        // Forgets the first delivery, so anything recorded from here on would be a second one.
        pending.clear();
        QVERIFY(b.signIn(bob));
        // An empty list proves something only after the session has had time to receive what might
        // still be waiting.
        QVERIFY(NuvvTest::passRoundTrips({b.talk.get()}));
        QCOMPARE(arrived(), QStringList());
    }

    void itemsAreStampedByTheSettableClock()
    {
        Party a = newParty();
        Party b = newParty();
        QVERIFY(a.signIn(anna) && b.signIn(bob));
        QSignalSpy online(b.listener.get(), &Listener::online);

        sim::setClock(noon);
        sendText(a.talk.get(), bob, "m1", "one");
        sendText(a.talk.get(), bob, "m2", "two");
        // Makes sure both messages are stamped at noon before the clock is moved on.
        a.fetch(bob);
        sim::advanceClock(60000);
        sendText(a.talk.get(), bob, "m3", "three");
        a.fetch(bob);
        // Set back: the next item falls between the stored ones.
        say(a, bob, "m4", "between", noon.addSecs(30));
        QTRY_COMPARE_WITH_TIMEOUT(online.count(), 4, 5000);

        const qint64 start = noon.toMSecsSinceEpoch();
        QList<qint64> times;
        for (const QList<QVariant>& item : qAsConst(online))
            times.append(timeOf(item.at(0).toMap()));
        // In order of arrival. m1 and m2 meet the same clock value, and the second is put 1 ms
        // later so that no two items share a time. m4 arrives last but carries the earlier stamp,
        // noon + 30 s.
        QCOMPARE(times, (QList<qint64>{start, start + 1, start + 60000, start + 30000}));
        QStringList bodies;
        for (const QVariant& item : b.fetch(anna))
            bodies.append(bodyOf(item.toMap()));
        // History goes by time and not by arrival, so "between" at 30 s comes before "three" at 60
        // s.
        QCOMPARE(bodies, (QStringList{"one", "two", "between", "three"}));

        sim::resetClock();
        // Read before sending, so the stamp that the real clock gives m5 can't be smaller.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        sendText(a.talk.get(), bob, "m5", "now");
        QVERIFY(online.wait(5000));
        QVERIFY(timeOf(online.last().at(0).toMap()) >= before);
    }

    // Two ways to be signed out: an account that has had no session yet, and one whose session was
    // cut off without a logout.
    void itemsWaitForASignedOutAccount_data()
    {
        QTest::addColumn<bool>("signedInBefore");
        QTest::newRow("never signed in") << false;
        QTest::newRow("connection dropped") << true;
    }

    void itemsWaitForASignedOutAccount()
    {
        QFETCH(bool, signedInBefore);
        Party a = newParty();
        Party b = newParty();
        QVERIFY(a.signIn(anna));
        if (signedInBefore) {
            QVERIFY(b.signIn(bob));
            sim::dropConnection(b.talk.get(), NUVV_DISCONNECT_NETWORK_ERROR);
            // The messages must not be sent until the drop has taken effect, or they could still
            // go out as live items.
            QTRY_VERIFY_WITH_TIMEOUT(b->isOffline(), 5000);
        }
        QSignalSpy online(b.listener.get(), &Listener::online);
        QSignalSpy pending(b.listener.get(), &Listener::pending);
        say(a, bob, "m1", "one", noon);
        say(a, bob, "m2", "two", noon.addSecs(1));
        // Settled on the service: the author's own history holds both.
        QCOMPARE(a.fetch(bob).size(), 2);
        // Bob's session is offline, so nothing may reach its listener yet.
        QCOMPARE(pending.count(), 0);

        QVERIFY(b.signIn(bob));
        QTRY_COMPARE_WITH_TIMEOUT(pending.count(), 2, 5000);
        // An item that waited comes through the pending callback alone and isn't repeated as a
        // live one.
        QCOMPARE(online.count(), 0);
        const QVariantMap first = pending.at(0).at(0).toMap();
        const QVariantMap second = pending.at(1).at(0).toMap();
        QCOMPARE(first.value(QStringLiteral("id")).toString(), QStringLiteral("m1"));
        // The time is that of posting, not of delivery, however much later Bob signs in.
        QCOMPARE(timeOf(first), noon.toMSecsSinceEpoch());
        QCOMPARE(second.value(QStringLiteral("id")).toString(), QStringLiteral("m2"));
        QCOMPARE(timeOf(second), noon.toMSecsSinceEpoch() + 1000);
        // In a chat between two, the conversation is the other side's address: Bob finds the item
        // under Anna.
        QCOMPARE(bareOf(first.value(QStringLiteral("conversation"))), anna);

        // Delivered once: a later login brings nothing more, and live items are live again.
        b->logout();
        QVERIFY(b.signIn(bob));
        sendText(a.talk.get(), bob, "m3", "three");
        QVERIFY(online.wait(5000));
        // The spy was not cleared, so 2 still means the first delivery only.
        QCOMPARE(pending.count(), 2);
    }

    void groupChangesAndRenamesArePostedIntoTheTimelines()
    {
        Party a = newParty();
        Party b = newParty();
        Party c = newParty();
        QVERIFY(a.signIn(anna) && b.signIn(bob) && c.signIn(carl));
        // Carl is left out on purpose: his joining is the first change under test.
        const QString group = createGroup(a, {bob});
        QVERIFY(!group.isEmpty());
        // The spies start after the group exists, so the indexes below count from the join: 0 is
        // the join, 1 the rename, 2 the leave.
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        QSignalSpy bobOnline(b.listener.get(), &Listener::online);
        QSignalSpy carlOnline(c.listener.get(), &Listener::online);

        sim::List joining;
        joining.append(new sim::Participant(new sim::Jid(carl.toUtf8().constData()), 2));
        a->changeConversation(std::make_unique<sim::ConversationChange>(sim::jid(group).get(), &joining).get());
        // The notice goes to the one who made the change and to the newcomer as well, not just to
        // the members who were there before.
        QTRY_VERIFY_WITH_TIMEOUT(annaOnline.count() == 1 && bobOnline.count() == 1 && carlOnline.count() == 1, 5000);
        const QVariantMap joined = bobOnline.at(0).at(0).toMap();
        QCOMPARE(typeOf(joined), int(ITEM_CONVERSATION_CHANGE));
        QCOMPARE(bareOf(joined.value(QStringLiteral("conversation"))), group);
        QCOMPARE(bareOf(joined.value(QStringLiteral("author"))), anna);
        const QVariantList changed =
            joined.value(QStringLiteral("conversationChange")).toMap().value(QStringLiteral("participants")).toList();
        // The notice names only the participant who changed, not the whole list of members.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(bareOf(changed.at(0).toMap().value(QStringLiteral("jid"))), carl);
        QCOMPARE(changed.at(0).toMap().value(QStringLiteral("affiliation")).toInt(), 2);

        const sim::ConversationRename rename(sim::jid(group).get(), "Crew");
        b->renameConversation(&rename);
        QTRY_VERIFY_WITH_TIMEOUT(annaOnline.count() == 2 && carlOnline.count() == 2, 5000);
        const QVariantMap renamed = annaOnline.at(1).at(0).toMap();
        QCOMPARE(typeOf(renamed), int(ITEM_CONVERSATION_RENAME));
        QCOMPARE(renamed.value(QStringLiteral("conversationRename")).toMap().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Crew"));

        // A member who leaves hears of it too; the others keep both notices in history.
        sim::List leaving;
        // The same entry that added Carl, affiliation 2 included, now sent from his own session
        // while he is a member.
        leaving.append(new sim::Participant(new sim::Jid(carl.toUtf8().constData()), 2));
        c->changeConversation(std::make_unique<sim::ConversationChange>(sim::jid(group).get(), &leaving).get());
        QTRY_VERIFY_WITH_TIMEOUT(carlOnline.count() == 3 && annaOnline.count() == 3, 5000);
        const QVariantMap left = carlOnline.at(2).at(0).toMap();
        QCOMPARE(typeOf(left), int(ITEM_CONVERSATION_CHANGE));
        const QVariantList gone =
            left.value(QStringLiteral("conversationChange")).toMap().value(QStringLiteral("participants")).toList();
        // The request carried 2 and the notice says 0, so the service works out the affiliation
        // itself and doesn't repeat what it was sent.
        QCOMPARE(gone.at(0).toMap().value(QStringLiteral("affiliation")).toInt(), 0);
        QList<int> types;
        for (const QVariant& item : a.fetch(group))
            types.append(typeOf(item.toMap()));
        // Anna's history keeps join, rename and leave in the order they happened.
        QCOMPARE(types, (QList<int>{ITEM_CONVERSATION_CHANGE, ITEM_CONVERSATION_RENAME, ITEM_CONVERSATION_CHANGE}));
    }

    void noticeIsStoredForEveryMemberOrNone_data()
    {
        QTest::addColumn<bool>("carlSignedIn");
        QTest::newRow("all signed in") << true;
        QTest::newRow("one signed out") << false;
    }

    // Whenever the service's state is stored (before anything leaves it, and after each
    // turn), a rename notice is in every member's timeline, and waits for each member who
    // is signed out, or in none: a service killed at any point keeps it for all or none.
    void noticeIsStoredForEveryMemberOrNone()
    {
        QFETCH(bool, carlSignedIn);
        Party a = newParty();
        Party b = newParty();
        Party c = newParty();
        QVERIFY(a.signIn(anna) && b.signIn(bob) && c.signIn(carl));
        // The group is made while all three are signed in, so both rows start from the same
        // membership.
        const QString group = createGroup(a, {bob, carl});
        QVERIFY(!group.isEmpty());
        if (!carlSignedIn) {
            c->logout();
            // Carl's logout has to be known to the service before the renames, or he would get
            // them live and nothing would wait for him.
            QVERIFY(NuvvTest::EngineRoundTrip(a.talk.get()).pass());
        }
        QList<QJsonObject> stored;
        // Each call appends a full copy of the state at that moment, so the loop further down can
        // inspect the states in between and not just the last one.
        sim::setServiceChangeHandler([&stored] {
            stored.append(sim::exportServiceState());
            return true;
        });

        // Each name differs from the one before: the group starts as "Team", then becomes "Crew",
        // "Team" and "Band". That makes three real renames, sent without waiting in between.
        for (const char* name : {"Crew", "Team", "Band"}) {
            const sim::ConversationRename rename(sim::jid(group).get(), name);
            b->renameConversation(&rename);
        }
        QVERIFY(NuvvTest::EngineRoundTrip(b.talk.get()).pass());
        QTRY_COMPARE_WITH_TIMEOUT(renameNotices(sim::exportServiceState(), "conversations", anna, group), 3, 5000);
        // Without a stored state the loop below would pass without checking anything.
        QVERIFY(!stored.isEmpty());
        for (const QJsonObject& state : qAsConst(stored)) {
            // Anna's count is the measure for the others, whatever it is at that moment. A state
            // with 2 notices for her and 1 for Bob would mean that a rename was stored halfway.
            const int annas = renameNotices(state, "conversations", anna, group);
            QCOMPARE(renameNotices(state, "conversations", bob, group), annas);
            QCOMPARE(renameNotices(state, "conversations", carl, group), annas);
            if (!carlSignedIn)
                QCOMPARE(renameNotices(state, "waiting", carl, group), annas);
        }
        // Equal counts could also be zeros throughout; this makes sure that the stored states end
        // with all three renames.
        QCOMPARE(renameNotices(stored.last(), "conversations", carl, group), 3);
    }

    // Each row holds a request that is acceptable as it stands, the path to one value in it, and
    // the wrong value to put there.
    void valueThatIsNoTextIsRefused_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QJsonValue>("value");
        // "GROUP" stands for a group Anna is in, "NEW" for a free group address.
        const QJsonObject create{{"op", "chatCreateGroup"}, {"conversation", "NEW"}, {"name", "Team"},
                                 {"participants", QJsonArray{QJsonArray{bob, 2}}}};
        const QJsonObject rename{{"op", "chatRenameGroup"}, {"conversation", "GROUP"}, {"name", "Crew"}};
        const QJsonObject post{
            {"op", "chatPost"},
            {"item", QJsonObject{{"conversation", bob}, {"type", int(ITEM_MESSAGE)}, {"id", "m1"}, {"body", "hi"}}}};
        const QJsonObject store{{"op", "chatStore"}, {"conversation", bob}, {"id", "s1"}, {"data", "AAAA"}};
        QTest::newRow("group name a list") << create << QStringList{"name"} << QJsonValue(QJsonArray{"Team"});
        QTest::newRow("group name a number") << create << QStringList{"name"} << QJsonValue(7);
        QTest::newRow("group name an object") << create << QStringList{"name"} << QJsonValue(QJsonObject{{"t", "T"}});
        QTest::newRow("group name true") << create << QStringList{"name"} << QJsonValue(true);
        QTest::newRow("new name a list") << rename << QStringList{"name"} << QJsonValue(QJsonArray{"Crew"});
        QTest::newRow("message body a list") << post << QStringList{"item", "body"} << QJsonValue(QJsonArray{"hi"});
        QTest::newRow("message id a number") << post << QStringList{"item", "id"} << QJsonValue(12);
        QTest::newRow("stored data an object") << store << QStringList{"data"} << QJsonValue(QJsonObject{{"a", 1}});
        const QJsonObject call{{"op", "chatCallStart"}, {"conversation", bob}, {"id", "c1"}, {"incoming", false}};
        QTest::newRow("call id a list") << call << QStringList{"id"} << QJsonValue(QJsonArray{"c1"});
        // The base post has no "htmlBody", and none of the quoted fields used below either:
        // optional texts are checked as well once they are present.
        QTest::newRow("html text an object") << post << QStringList{"item", "htmlBody"} << QJsonValue(QJsonObject{{"x", 1}});
        QTest::newRow("quoted text a list") << post << QStringList{"item", "repliedToBody"} << QJsonValue(QJsonArray{1, 2});
        QTest::newRow("quoted author a number") << post << QStringList{"item", "repliedToAuthor"} << QJsonValue(5);
        QTest::newRow("quoted id true") << post << QStringList{"item", "repliedToId"} << QJsonValue(true);
        const QJsonObject cloudFile{
            {"op", "chatPost"},
            {"item", QJsonObject{{"conversation", bob}, {"type", int(ITEM_CLOUD_FILE)}, {"id", "f1"},
                                 {"url", "https://files.example/f1"}, {"name", "f1.png"}, {"size", 10}}}};
        QTest::newRow("file address a list") << cloudFile << QStringList{"item", "url"} << QJsonValue(QJsonArray{"x"});
        QTest::newRow("file name an object") << cloudFile << QStringList{"item", "name"} << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("file type a number") << cloudFile << QStringList{"item", "mimeType"} << QJsonValue(3);
        const QJsonObject contact{{"op", "chatPost"},
                                  {"item", QJsonObject{{"conversation", bob}, {"type", int(ITEM_SHARED_CONTACT)},
                                                       {"id", "k1"}, {"contact", "carol@chat.example"}}}};
        QTest::newRow("shared contact an object") << contact << QStringList{"item", "contact"} << QJsonValue(QJsonObject{{"x", 1}});
        // This one is a text, but an empty one: a shared contact needs an address, not just the
        // right kind of value.
        QTest::newRow("shared contact empty") << contact << QStringList{"item", "contact"} << QJsonValue("");
        const QJsonObject place{{"op", "chatPost"},
                                {"item", QJsonObject{{"conversation", bob}, {"type", int(ITEM_GEO_LOCATION)},
                                                     {"id", "g1"}, {"latitude", 48.3}, {"longitude", 14.3}}}};
        QTest::newRow("latitude a text") << place << QStringList{"item", "latitude"} << QJsonValue("north");
        // A finite number, so only a check of the range can refuse it.
        QTest::newRow("latitude off the globe") << place << QStringList{"item", "latitude"} << QJsonValue(1e308);
        // One degree past the limit of -180, close enough to show where the range ends.
        QTest::newRow("longitude off the globe") << place << QStringList{"item", "longitude"} << QJsonValue(-181);
        // A list holding one list is built by appending: braces would copy the inner one.
        QJsonArray attributes;
        attributes.append(QJsonArray{"w", "64"});
        // The same shape as the valid attributes, [["w", 64]] against [["w", "64"]], so only the
        // kind of the inner value differs.
        QJsonArray numberAttribute;
        numberAttribute.append(QJsonArray{"w", 64});
        const QJsonObject sticker{
            {"op", "chatPost"},
            {"item", QJsonObject{{"conversation", bob}, {"type", int(ITEM_STICKER)}, {"id", "t1"}, {"categoryId", 2},
                                 {"stickerId", 5}, {"attributes", attributes}}}};
        QTest::newRow("sticker attribute a number") << sticker << QStringList{"item", "attributes"}
                                                    << QJsonValue(numberAttribute);
        // The value inside is a proper text here; it is the object in place of the list that must
        // be refused.
        QTest::newRow("sticker attributes an object") << sticker << QStringList{"item", "attributes"}
                                                      << QJsonValue(QJsonObject{{"w", "64"}});
        QTest::newRow("sticker id a text") << sticker << QStringList{"item", "stickerId"} << QJsonValue("five");
    }

    // A value of another kind where the service keeps a text is refused to the sender,
    // and nothing changes: no group named "", no item without its text. The same message
    // with a text there is taken.
    void valueThatIsNoTextIsRefused()
    {
        QFETCH(QJsonObject, message);
        QFETCH(QStringList, path);
        QFETCH(QJsonValue, value);
        Party a = newParty();
        Party b = newParty();
        QVERIFY(a.signIn(anna) && b.signIn(bob));
        const QString group = createGroup(a, {bob});
        QVERIFY(!group.isEmpty());
        // Lets the creation of the group settle first, as a late effect of it would make the two
        // exported states differ.
        QVERIFY(NuvvTest::EngineRoundTrip(a.talk.get()).pass());
        // Only requests with the address at the top level can hold a placeholder; a post keeps it
        // inside "item", gives an empty string here and is left alone. "NEW" becomes the existing
        // group's address with an "x" in front, which no group has yet.
        const QString address = message.value("conversation").toString();
        if (address == QLatin1String("GROUP") || address == QLatin1String("NEW"))
            message.insert("conversation", address == QLatin1String("GROUP") ? group : QStringLiteral("x") + group);
        QSignalSpy refused(a.listener.get(), &Listener::refused);
        const QJsonObject before = sim::exportServiceState();
        // Hands the JSON straight to the service in Anna's name. The session's own calls take
        // typed arguments and couldn't express a list where a text belongs.
        const auto handle = [&a](const QJsonObject& sent) {
            sim::World::instance()->service()->chat()->handle(anna, QString::fromUtf8(a->ownJid()->full()), sent,
                                                              nullptr);
        };

        handle(NuvvTest::editedJson(message, path, value).toObject());
        QVERIFY(refused.wait(5000));
        // Compares the whole exported state, so a partial effect anywhere in it would be noticed.
        QCOMPARE(sim::exportServiceState(), before);

        handle(message);
        QVERIFY(NuvvTest::EngineRoundTrip(a.talk.get()).pass());
        // Still the one refusal from before: the unedited request was not refused.
        QCOMPARE(refused.count(), 1);
        // Shows that the base request really has an effect, so the refusal above was due to the
        // edited value alone.
        QVERIFY(sim::exportServiceState() != before);
    }

    // A receipt goes only where a message would: not to someone the reader is a stranger
    // to, nor to someone who removed the reader; the reader's own read still counts.
    void noReceiptWhereNoChatGoes_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::newRow("a stranger") << QStringLiteral("dora@chat.example");
        QTest::newRow("someone she removed") << bob;
    }

    void noReceiptWhereNoChatGoes()
    {
        QFETCH(QString, reader);
        // Dora gets an account but no contacts, which makes her a stranger to Anna.
        sim::addAccount(QStringLiteral("dora@chat.example"), password);
        Party a = newParty();
        Party r = newParty();
        QVERIFY(a.signIn(anna) && r.signIn(reader));
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        QSignalSpy readerOnline(r.listener.get(), &Listener::online);
        // Bob has an unread message of hers when she removes him.
        if (reader == bob) {
            sendText(a.talk.get(), bob, "m1", "one");
            // The message must have reached Bob before the removal, so that he has something
            // unread to mark.
            QTRY_COMPARE_WITH_TIMEOUT(readerOnline.count(), 1, 5000);
            NuvvTest::removeContact(a.talk.get(), bob);
            QVERIFY(NuvvTest::EngineRoundTrip(a.talk.get()).pass());
        }
        // Drops what Anna received so far, such as the copy of her own message, so that any item
        // counted later would be a receipt.
        annaOnline.clear();

        // Tries both forms: the one conversation, then null for all conversations. Neither may
        // produce a receipt.
        r->markConversationRead(sim::jid(anna).get());
        r->markConversationRead(nullptr);
        // Both sessions complete a round trip, so the read marks have been handled and a receipt
        // would have had time to reach Anna.
        QVERIFY(NuvvTest::passRoundTrips({r.talk.get(), a.talk.get()}));
        QCOMPARE(annaOnline.count(), 0);
    }

    void readingSendsTheOthersAReceipt()
    {
        Party a = newParty();
        Party b = newParty();
        QVERIFY(a.signIn(anna) && b.signIn(bob));
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        QSignalSpy bobOnline(b.listener.get(), &Listener::online);
        sendText(a.talk.get(), bob, "m1", "one");
        QVERIFY(bobOnline.wait(5000));
        // Her own message comes back to her first, as the service's copy.
        QTRY_COMPARE_WITH_TIMEOUT(annaOnline.count(), 1, 5000);
        annaOnline.clear();

        // Stops the clock at a known value, so the time of reading can be compared exactly.
        sim::setClock(noon);
        b->markConversationRead(sim::jid(anna).get());
        QVERIFY(annaOnline.wait(5000));
        const QVariantMap seen = annaOnline.at(0).at(0).toMap();
        QCOMPARE(typeOf(seen), int(ITEM_SEEN));
        // For Anna the conversation is Bob, and he is also the author, since the receipt comes
        // from the reader.
        QCOMPARE(bareOf(seen.value(QStringLiteral("conversation"))), bob);
        QCOMPARE(bareOf(seen.value(QStringLiteral("author"))), bob);
        const QVariantList readers = seen.value(QStringLiteral("seen")).toMap().value(QStringLiteral("seenBy")).toList();
        QCOMPARE(readers.size(), 1);
        QCOMPARE(bareOf(readers.at(0).toMap().value(QStringLiteral("jid"))), bob);
        QCOMPARE(readers.at(0).toMap().value(QStringLiteral("time")).toLongLong(), noon.toMSecsSinceEpoch());
        // Receipts stay out of history, and the reader gets none.
        QCOMPARE(a.fetch(bob).size(), 1);
        // Only the message itself: Bob's own reading brought nothing back to him.
        QCOMPARE(bobOnline.count(), 1);

        // Reading everything: only conversations that had unread items are told.
        b->markConversationRead(nullptr);
        sendText(a.talk.get(), bob, "m2", "two");
        QVERIFY(bobOnline.wait(5000));
        // The receipts were cleared from nothing since the first one, so 2 is that receipt and
        // Anna's copy of m2. The read-all just before found nothing unread and added none.
        QTRY_COMPARE_WITH_TIMEOUT(annaOnline.count(), 2, 5000);
        b->markConversationRead(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(annaOnline.count(), 3, 5000);
        QVERIFY(NuvvTest::passRoundTrips({b.talk.get(), a.talk.get()}));
        // After the round trips the count is still 3: one more receipt for m2 and no second one.
        QCOMPARE(annaOnline.count(), 3);
        // If reading with nothing unread had sent a receipt, it would stand here in place of the
        // message.
        QCOMPARE(typeOf(annaOnline.at(1).at(0).toMap()), int(ITEM_MESSAGE));
        QCOMPARE(typeOf(annaOnline.at(2).at(0).toMap()), int(ITEM_SEEN));
    }
};

// Both Q_OBJECT classes are defined in this source file, so the generated moc code has to be
// included after them.
NUVV_TEST_GUILESS_MAIN(TestEngineTimeline)
#include "tst_enginetimeline.moc"
