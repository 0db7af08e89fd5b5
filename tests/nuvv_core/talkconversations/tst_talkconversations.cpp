/*
 * Drives talk::Talk through a simulated engine and checks the signals it emits against the
 * conversations and rooms it then holds. Before each test the simulated world is reset and a new
 * factory signed in, so no stored list version carries over. Tests either call the engine
 * session's callbacks directly with a version they choose, and compare signal counts straight
 * after, or start a real request and wait for its signal. A spy records from its construction on,
 * so it has to exist before the step it is meant to see.
 */
#include "testmain.h"
#include "signedin.h"
#include "support/talk/engineaccount.h"
#include "support/talk/conversationsfetch.h"
#include "support/talk/engineroundtrip.h"

#include "storage/messageevent.h"
#include "storage/request.h"
#include "talk/conversation.h"
#include "talk/talk.h"

#include "nuvv/italk.h"
#include "nuvv/sim.h"
#include "sim/conversation.h"
#include "sim/conversationchange.h"
#include "sim/list.h"
#include "sim/participant.h"
#include "sim/room.h"

#include <QSignalSpy>

#include <memory>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString group = QStringLiteral("g1@conference.talk.zubbapp.example");

// Looked up at each call: init() signs in anew before each test, so a pointer kept from one test
// would name an earlier session in the next.
nuvv::ITalk* engineOf()
{
    return NuvvTest::newestEngineSession();
}

// Returns a bare pointer, so the caller must give it one owner. The tests either append it to a
// List or put it in a unique_ptr, never both for the same object.
nuvv::sim::Conversation* engineConversation(const QString& jid, const char* name, uint64_t unread = 0)
{
    auto* conversation = new nuvv::sim::Conversation;
    conversation->setJid(nuvv::sim::jid(jid).get());
    conversation->setName(name);
    conversation->setUnreadCount(unread);
    // The account itself takes part in each conversation built here, unlike the bare one that
    // talk() returns for an unknown group, which has no participants.
    conversation->participantList()->append(new nuvv::sim::Participant(new nuvv::sim::Jid(me.toUtf8().constData()), 1));
    return conversation;
}

} // namespace

class TestTalkConversations : public QObject
{
    Q_OBJECT

private:
    talk::Talk* talk() const { return m_factory->talk(); }

    // Plays a one-row page for the same group each time, so tests tell pages apart by the name
    // alone. The page lives on the stack and the signal has been emitted by the time this returns,
    // which is why callers compare counts without waiting.
    void receivePage(const char* name, uint64_t version)
    {
        nuvv::sim::List page;
        page.append(engineConversation(group, name));
        NuvvTest::playConversationsAnswer(talk(), engineOf(), &page, version);
    }

private slots:
    void initTestCase()
    {
        // Set once for the whole run, ahead of the first sign-in. The tests that count
        // engineCalls() depend on it.
        nuvv::sim::recordEngineCalls(true);
    }

    void init()
    {
        // The reset has to come first, so that the session is signed in to the new world rather
        // than reset after it was made.
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        // When this fails in init(), Qt Test skips the test function, so talk() is not reached
        // with a null factory.
        QVERIFY(m_factory);
    }
    // Qt Test calls this after each test function, so the old session is gone before the next
    // init() resets the world.
    void cleanup() { m_factory.reset(); }

    // The second signal argument says whether the list was reset. Versions 5, 5 and 7 give false,
    // false and true: a version equal to the stored one continues the list, another one resets it.
    void resetFollowsTheListVersion()
    {
        QSignalSpy pages(talk(), &talk::Talk::fetchedConversationsReceived);
        // An answer without a list emits no page. Its version 3 is not kept either: if it were,
        // the page with version 5 would differ from it and be reported as a reset.
        NuvvTest::playConversationsAnswer(talk(), engineOf(), nullptr, 3);
        QCOMPARE(pages.count(), 0);

        receivePage("first", 5);
        receivePage("same version", 5);
        receivePage("changed", 7);

        QCOMPARE(pages.count(), 3);
        // First page after login; same version; another version.
        QCOMPARE(pages.at(0).at(1).toBool(), false);
        QCOMPARE(pages.at(1).at(1).toBool(), false);
        QCOMPARE(pages.at(2).at(1).toBool(), true);
        // An equal version does not suppress the page: its rows are still delivered.
        QCOMPARE(pages.at(1).at(0).value<QList<talk::Conversation>>().value(0).name(), QStringLiteral("same version"));
        QCOMPARE(talk()->conversations().value(group).name(), QStringLiteral("changed"));
    }

    // Only the answer to a fetch that waits counts, once: one the session never asked, one
    // answered already, or one the connection lost, changes nothing. A fetch the connection
    // lost, or asked offline, ends unanswered.
    void onlyTheAnswerToAWaitingFetchCounts()
    {
        QSignalSpy pages(talk(), &talk::Talk::fetchedConversationsReceived);
        QSignalSpy finished(talk(), &talk::Talk::fetchFinished);
        // Calls the engine callback with a request id of the test's choosing, where receivePage()
        // can only answer a fetch that was really made. The rows carry different names, so a
        // wrongly accepted answer would show in the stored conversation.
        const auto answer = [](const QString& id, const char* name) {
            nuvv::sim::List page;
            page.append(engineConversation(group, name));
            engineOf()->conversationsReceived(id.toUtf8().constData(), &page, 5);
        };
        // The null list ends this fetch as NotAnswered, and the returned id lets the test match
        // the finish signal to it.
        const QString answered = NuvvTest::playConversationsAnswer(talk(), engineOf(), nullptr, 5);
        receivePage("first", 5);
        QCOMPARE(pages.count(), 1);
        // Two fetches have ended but only one page came: a finish is signalled for the unanswered
        // fetch as well. Argument 1 is the request id, argument 2 how the fetch ended.
        QCOMPARE(finished.count(), 2);
        QCOMPARE(finished.at(0).at(1).toString(), answered);
        QCOMPARE(finished.at(0).at(2).value<EventStorage::FetchEnd>().kind, EventStorage::FetchEnd::NotAnswered);
        QCOMPARE(finished.at(1).at(2).value<EventStorage::FetchEnd>().kind, EventStorage::FetchEnd::More);
        // Argument 0 is empty for a fetch of the conversation list.
        QVERIFY(finished.at(1).at(0).toString().isEmpty());

        // Argument 2 of the page signal is the id of the fetch it answers, so this repeats an id
        // that is already used up.
        answer(pages.at(0).at(2).toString(), "again");
        answer(QStringLiteral("never-asked"), "stranger");
        const QString lost = talk()->fetchConversations();
        QVERIFY(!lost.isEmpty());
        nuvv::sim::dropConnection(engineOf(), nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        // The loss of the connection is noticed on a later turn of the event loop, so the checks
        // below have to wait for the offline state.
        QTRY_VERIFY_WITH_TIMEOUT(talk()->isOffline(), 5000);
        // The third end belongs to the lost fetch. The two stray answers before it added none,
        // otherwise the count would be higher and index 2 would hold another id.
        QCOMPARE(finished.count(), 3);
        QCOMPARE(finished.at(2).at(1).toString(), lost);
        QCOMPARE(finished.at(2).at(2).value<EventStorage::FetchEnd>().kind, EventStorage::FetchEnd::NotAnswered);
        // The id was real, but its fetch has already been ended by the lost connection, so the
        // answer comes too late to count.
        answer(lost, "late");
        QCOMPARE(pages.count(), 1);
        // Still the name from the accepted page: neither "again", "stranger" nor "late" got into
        // the stored conversation.
        QCOMPARE(talk()->conversations().value(group).name(), QStringLiteral("first"));

        // Offline, the engine itself ends the fetch unanswered.
        const QString offline = talk()->fetchConversations();
        // This end arrives later than the call, so the count is polled. It must be the fourth:
        // three fetches ended before it.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 4, 5000);
        QCOMPARE(finished.at(3).at(1).toString(), offline);
        QCOMPARE(finished.at(3).at(2).value<EventStorage::FetchEnd>().kind, EventStorage::FetchEnd::NotAnswered);
        QCOMPARE(pages.count(), 1);
    }

    // The jid is returned at once, before the service has answered. The created signal later
    // carries the same jid, which is how a caller matches the two.
    void creatingAGroupEndsWithConversationCreated()
    {
        // Only a friend is added to a group.
        nuvv::sim::addAccount(bob, QStringLiteral("x"));
        nuvv::sim::addContacts(me, bob);
        QSignalSpy created(talk(), &talk::Talk::conversationCreated);
        QSignalSpy updated(talk(), &talk::Talk::conversationUpdated);

        // Outer white space is cut and each inner run, here a space, a line break and a space,
        // becomes one space: the stored name is "Our team".
        const QString jid = talk()->createConversation(me, {talk::Participant(bob, 2)}, QStringLiteral("  Our \n team "));

        QVERIFY(jid.endsWith(QLatin1String("@conference.talk.zubbapp.example")));
        QVERIFY(created.wait(5000));
        QCOMPARE(created.at(0).at(0).toString(), jid);
        // The creation also makes exactly one update, so a listener to both signals hears of the
        // new group twice.
        QCOMPARE(updated.count(), 1);
        const talk::Conversation conversation = talk()->conversations().value(jid);
        QCOMPARE(conversation.name(), QStringLiteral("Our team"));
        QCOMPARE(conversation.owner().id(), me);
        QVERIFY(conversation.hasParticipant(bob));
    }

    // A group the service refuses to make is not asked for again: the user is told at once.
    void groupTheServiceRefusesIsToldAtOnce()
    {
        QSignalSpy notCreated(talk(), &talk::Talk::conversationNotCreated);
        QSignalSpy created(talk(), &talk::Talk::conversationCreated);
        // The 300 characters are what sets this request apart from the one in
        // groupIsRenamedThenLeft(), which also names bob without adding his account and does get
        // its group.
        const QString name(300, QLatin1Char('n'));

        const QString jid = talk()->createConversation(me, {talk::Participant(bob, 2)}, name);

        // A jid is returned even for a group that will be refused, so a non-empty result does not
        // mean the group exists.
        QVERIFY(!jid.isEmpty());
        QVERIFY(notCreated.wait(5000));
        QCOMPARE(notCreated.at(0).at(0).toString(), jid);
        // The signal hands back the requested name unchanged.
        QCOMPARE(notCreated.at(0).at(1).toString(), name);
        // The round trip gives a second attempt time to show itself. Without it the count of 1
        // would be checked too early to prove that the request was not repeated.
        QVERIFY(NuvvTest::EngineRoundTrip(engineOf()).pass());
        QCOMPARE(notCreated.count(), 1);
        QCOMPARE(created.count(), 0);
        QVERIFY(!talk()->conversations().contains(jid));
    }

    void groupIsRenamedThenLeft()
    {
        QSignalSpy created(talk(), &talk::Talk::conversationCreated);
        const QString jid = talk()->createConversation(me, {talk::Participant(bob, 2)}, QStringLiteral("Team"));
        QVERIFY(created.wait(5000));
        // Made after the group exists, so signals from its creation cannot satisfy the waits
        // below.
        QSignalSpy renamed(talk(), &talk::Talk::conversationRenamed);
        QSignalSpy removed(talk(), &talk::Talk::conversationRemoved);

        talk()->renameConversation(jid, QStringLiteral("Crew"));
        QVERIFY(renamed.wait(5000));
        QCOMPARE(talk()->conversations().value(jid).name(), QStringLiteral("Crew"));

        talk()->leaveConversation(jid);
        QVERIFY(removed.wait(5000));
        // The signal carries the conversation as a value, so its jid can still be read although
        // the stored entry is gone.
        QCOMPARE(removed.at(0).at(0).value<talk::Conversation>().jid(), jid);
        QVERIFY(!talk()->conversations().contains(jid));
    }

    // A pending jid normally ties the engine's report to a createConversation() call. No such call
    // was made here, so the report counts as an update of the list and not as a creation.
    void unknownPendingJidIsIgnored()
    {
        QSignalSpy created(talk(), &talk::Talk::conversationCreated);
        QSignalSpy updated(talk(), &talk::Talk::conversationUpdated);
        const std::unique_ptr<nuvv::sim::Conversation> conversation(engineConversation(group, "Team"));

        engineOf()->conversationCreatedOrRemoved(conversation.get(), true, nuvv::sim::jid(group).get(), 4);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(created.count(), 0);
        // The stored version: ignored entirely.
        engineOf()->conversationCreatedOrRemoved(conversation.get(), false, nullptr, 4);
        QVERIFY(talk()->conversations().contains(group));

        QSignalSpy removed(talk(), &talk::Talk::conversationRemoved);
        // Version 5 differs from the stored 4, so the same removal that was just ignored now takes
        // effect.
        engineOf()->conversationCreatedOrRemoved(conversation.get(), false, nullptr, 5);
        QCOMPARE(removed.count(), 1);
        QVERIFY(!talk()->conversations().contains(group));
    }

    // Two rename reports arrive for a group stored as "Team". Both emit an update, but only
    // "Crew", which differs from the stored name, emits a rename.
    void renameKeepingTheNameOnlyUpdates()
    {
        receivePage("Team", 2);
        QSignalSpy renamed(talk(), &talk::Talk::conversationRenamed);
        QSignalSpy updated(talk(), &talk::Talk::conversationUpdated);
        const std::unique_ptr<nuvv::sim::Conversation> same(engineConversation(group, "Team"));
        const std::unique_ptr<nuvv::sim::Conversation> other(engineConversation(group, "Crew"));

        // Both reports carry version 2, which the page already stored, and still take effect. An
        // equal version does not drop a rename as it drops a removal.
        engineOf()->conversationRenamed(same.get(), 2);
        engineOf()->conversationRenamed(other.get(), 2);

        QCOMPARE(updated.count(), 2);
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(renamed.at(0).at(0).value<talk::Conversation>().name(), QStringLiteral("Crew"));
    }

    void conversationInfoArrivesOnTheNextTurn()
    {
        QSignalSpy info(talk(), &talk::Talk::conversationInfoReceived);
        bool cachedWhenTold = false;
        // Reads the cache from inside the signal. A check after the wait could not tell whether
        // the info was stored before or after listeners were told.
        connect(talk(), &talk::Talk::conversationInfoReceived, this,
                [&] { cachedWhenTold = talk()->conversationInfos().contains(group); });
        const std::unique_ptr<nuvv::sim::Conversation> conversation(engineConversation(group, "Team"));

        engineOf()->conversationInfoReceived(conversation.get());
        // Nothing may be emitted during the engine's call itself; the signal comes from the event
        // loop, which wait() runs.
        QCOMPARE(info.count(), 0);
        QVERIFY(info.wait(5000));
        QVERIFY(cachedWhenTold);
        QCOMPARE(talk()->conversation(group).name(), QStringLiteral("Team"));
    }

    // Looking up a group that is not stored returns a conversation without participants and, while
    // online, asks the engine for its info. Offline the lookup gives the same result but sends
    // nothing, so the recorded count stays at 1.
    void bareGroupIsAskedAboutOnlyWhenOnline()
    {
        const QString unknown = QStringLiteral("g2@conference.talk.zubbapp.example");
        QVERIFY(talk()->conversation(unknown).hasNoParticipants());
        QCOMPARE(nuvv::sim::engineCalls(engineOf(), QStringLiteral("requestConversationInfo")).size(), 1);

        nuvv::sim::dropConnection(engineOf(), nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->isOffline(), 5000);
        QVERIFY(talk()->conversation(unknown).hasNoParticipants());
        QCOMPARE(nuvv::sim::engineCalls(engineOf(), QStringLiteral("requestConversationInfo")).size(), 1);
    }

    // The group has 0 unread and bob's conversation 2, so marking both as read reaches the engine
    // once, with bob's jid as first argument.
    void readingSendsOnlyWhatIsUnread()
    {
        nuvv::sim::List page;
        page.append(engineConversation(group, "read", 0));
        page.append(engineConversation(bob, "", 2));
        NuvvTest::playConversationsAnswer(talk(), engineOf(), &page, 3);

        talk()->markConversationRead(group);
        QCOMPARE(nuvv::sim::engineCalls(engineOf(), QStringLiteral("markConversationRead")).size(), 0);
        // Made after the first call, so the single update counted below can only come from marking
        // bob's conversation.
        QSignalSpy updated(talk(), &talk::Talk::conversationUpdated);
        talk()->markConversationRead(bob);
        const QList<nuvv::sim::EngineCall> calls = nuvv::sim::engineCalls(engineOf(), QStringLiteral("markConversationRead"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).arguments.value(0).toString(), bob);
        // The engine tells only the account's other sessions: this one's row clears at once.
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.at(0).at(0).value<talk::Conversation>().jid(), bob);
        QCOMPARE(updated.at(0).at(0).value<talk::Conversation>().unreadCount(), 0u);
        QCOMPARE(talk()->conversation(bob).unreadCount(), 0u);
    }

    // The engine reports everything up to noon as read. The group's last message is from 11:50 and
    // is cleared from 3 to 0; bob's is from 12:10 and keeps its 3.
    void readUpToATimeClearsOnlyOlderConversations()
    {
        const QDateTime noon(QDate(2026, 5, 31), QTime(12, 0), Qt::UTC);
        nuvv::sim::List page;
        for (const auto& [jid, minutes] : {std::pair{group, -10}, std::pair{bob, 10}}) {
            nuvv::sim::Conversation* conversation = engineConversation(jid, "", 3);
            auto* last = new nuvv::sim::HistoryItem;
            last->setType(nuvv::ITEM_MESSAGE);
            auto* message = new nuvv::sim::Message;
            message->setConversation(nuvv::sim::jid(jid).get());
            // Minus 10 minutes becomes minus 600 seconds, giving 11:50; plus 10 gives 12:10.
            message->setTime(nuvv::sim::time(noon.addSecs(60 * minutes)).get());
            last->setMessage(message);
            conversation->setLastItem(last);
            page.append(conversation);
        }
        NuvvTest::playConversationsAnswer(talk(), engineOf(), &page, 3);
        QSignalSpy updated(talk(), &talk::Talk::conversationUpdated);
        QSignalSpy unread(talk(), &talk::Talk::unreadConversationsCountChanged);

        // The number of the stored version: nothing happens.
        engineOf()->conversationUpdated(nuvv::sim::time(noon).get(), 3);
        QCOMPARE(unread.count(), 0);
        engineOf()->conversationUpdated(nuvv::sim::time(noon).get(), 4);

        QCOMPARE(unread.count(), 1);
        // The total is 0 although bob's row still holds 3, so it is not the sum of the stored
        // rows.
        QCOMPARE(unread.at(0).at(0).toULongLong(), 0u);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.at(0).at(0).value<talk::Conversation>().jid(), group);
        QCOMPARE(talk()->conversations().value(group).unreadCount(), 0u);
        QCOMPARE(talk()->conversations().value(bob).unreadCount(), 3u);
    }

    // The list sets version 40. A removal with 40 changes nothing, 41 removes the room and 42 adds
    // it again, so each accepted change also moves the stored version on.
    void roomsFollowTheirVersion()
    {
        QSignalSpy listed(talk(), &talk::Talk::roomsListReceived);
        QSignalSpy added(talk(), &talk::Talk::roomAdded);
        QSignalSpy removed(talk(), &talk::Talk::roomRemoved);
        // Builds a new object per call, so the list and the unique_ptr below each hold their own.
        // The removal therefore has to find the stored room by its jid, not by its address.
        const auto lobby = [] {
            auto* made = new nuvv::sim::Room;
            made->setJid(nuvv::sim::jid(group).get());
            made->setName("Lobby");
            return made;
        };
        const std::unique_ptr<nuvv::sim::Room> room(lobby());
        nuvv::sim::List rooms;
        rooms.append(lobby());

        engineOf()->roomsReceived(&rooms, 40);
        engineOf()->roomAddedOrRemoved(room.get(), false, 40);
        QCOMPARE(listed.count(), 1);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(talk()->rooms().value(group).name(), QStringLiteral("Lobby"));

        engineOf()->roomAddedOrRemoved(room.get(), false, 41);
        QCOMPARE(removed.count(), 1);
        QVERIFY(talk()->rooms().isEmpty());
        engineOf()->roomAddedOrRemoved(room.get(), true, 42);
        QCOMPARE(added.count(), 1);
        QVERIFY(talk()->rooms().contains(group));
    }

    // The count rises to 1 before this test has asked for any page, so it cannot come from fetched
    // rows. The page fetched afterwards has to agree with it.
    void unreadCountsComeFromTheEngine()
    {
        nuvv::sim::addScriptedPeer(bob);
        QSignalSpy unread(talk(), &talk::Talk::unreadConversationsCountChanged);
        EventStorage::MessageEvent message;
        message.setConversationId(bob);
        message.setBody(QStringLiteral("hi"));
        talk()->sendEvent(message);
        QVERIFY(unread.wait(5000));
        QCOMPARE(talk()->unreadConversationsCount(), 1u);

        QSignalSpy pages(talk(), &talk::Talk::fetchedConversationsReceived);
        talk()->fetchConversations();
        QVERIFY(pages.wait(5000));
        const talk::Conversation chat = pages.at(0).at(0).value<QList<talk::Conversation>>().value(0);
        QCOMPARE(chat.jid(), bob);
        QCOMPARE(chat.unreadCount(), 1u);
        QCOMPARE(EventStorage::MessageEvent(chat.lastActivity()).body(), QStringLiteral("hi"));
    }

    // A member who leaves a group, or whom its owner removes, while it holds unread items
    // keeps no count of it: the badge the count makes would have no row to explain it.
    void aGroupLeftWithUnreadItemsCountsNoMore_data()
    {
        // Both rows expect the same end; they differ only in which side makes the change.
        QTest::addColumn<bool>("removedByTheOwner");
        QTest::newRow("removed by the owner") << true;
        QTest::newRow("left") << false;
    }

    void aGroupLeftWithUnreadItemsCountsNoMore()
    {
        QFETCH(bool, removedByTheOwner);
        const QString carol = QStringLiteral("carol@talk.zubbapp.example");
        nuvv::sim::addAccount(carol, QStringLiteral("x"));
        nuvv::sim::addContacts(me, carol);
        // A second session that works on the engine directly, without the wrapper. Carol's account
        // and the contact have to exist before she signs in and adds this account to her group.
        NuvvTest::EngineAccount owner;
        QCOMPARE(owner.signIn(carol, QStringLiteral("x")), int(nuvv::NUVV_TALK_ERROR_NONE));
        const QString hers = owner.createGroup({me}, QStringLiteral("Hers"));
        QVERIFY(!hers.isEmpty());
        owner.sendText(hers, QStringLiteral("m1"), QStringLiteral("unread here"));
        // The unread item must have been counted before the group goes away, otherwise the 0 at
        // the end would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(talk()->unreadConversationsCount(), 1u, 5000);

        QSignalSpy removed(talk(), &talk::Talk::conversationRemoved);
        if (removedByTheOwner) {
            nuvv::sim::List participants;
            participants.append(new nuvv::sim::Participant(new nuvv::sim::Jid(me.toUtf8().constData()), 2));
            const nuvv::sim::ConversationChange change(nuvv::sim::jid(hers).get(), &participants);
            owner.talk()->changeConversation(&change);
        } else {
            talk()->leaveConversation(hers);
        }
        QVERIFY(removed.wait(5000));
        // Round trips before the last checks, so that a count or a row arriving after the removal
        // would still be seen.
        QVERIFY(NuvvTest::passRoundTrips({engineOf(), owner.talk()}));
        QVERIFY(!talk()->conversations().contains(hers));
        QCOMPARE(talk()->unreadConversationsCount(), 0u);
    }

private:
    // Replaced before each test and dropped after it, so nothing obtained through talk() may be
    // kept from one test to the next.
    std::unique_ptr<Factory> m_factory;
};

// The class is declared in a .cpp file, so its moc output has to be included after it, below.
NUVV_TEST_GUILESS_MAIN(TestTalkConversations)

#include "tst_talkconversations.moc"
