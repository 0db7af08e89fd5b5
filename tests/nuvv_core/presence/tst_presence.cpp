/*
 * Checks how the presence store of a signed-in user reacts to three kinds of input: direct calls
 * on the store, callbacks made by hand on its engine session, and traffic between engine sessions
 * through the simulated service. Before each test and each data row a new world and a new
 * signed-in factory are made, the login traffic is let through, and the own presence gets the
 * known value 5. The tests then watch one signal for contacts and one for the own status, and read
 * the recorded engine calls to see what was pushed. Where another person is needed, a second
 * engine session signs in as that contact. What must arrive is waited for; what must not arrive is
 * checked after a round trip.
 */
#include "signedin.h"
#include "statuscontroller.h"
#include "storage/callevent.h"
#include "support/core/enginestatus.h"
#include "support/talk/engineroundtrip.h"
#include "support/talk/sessionlistener.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "testmain.h"

#include "nuvv/exports.h"
#include "nuvv/italk.h"
#include "sim/list.h"
#include "sim/rosteritem.h"
#include "sim/status.h"
#include "sim/subscription.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <memory>

using NuvvTest::presence;
using talk::Status;

namespace {

// Bare JIDs, the form under which the store files and reports a contact. The tests append a
// resource such as "/desk" to get the full JID a presence comes from.
const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");

// Sorts its own copy, so that a comparison does not depend on the order in which a signal lists
// the JIDs.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// An engine session is given back with release(), not with delete. unique_ptr skips the deleter
// for a null pointer, so an empty EnginePtr is fine.
struct EngineReleaser
{
    void operator()(nuvv::ITalk* talk) const { talk->release(); }
};
using EnginePtr = std::unique_ptr<nuvv::ITalk, EngineReleaser>;

// A contact's own client: an engine session signed in to its account.
EnginePtr signedInEngine(const QString& jid)
{
    nuvv::sim::addAccount(jid, QStringLiteral("secret"));
    nuvv::ITalk* talk = nullptr;
    if (!CreateNuvvTalk(&talk))
        return nullptr;
    // Owned from here on, so the early return after a failed login releases the session too.
    EnginePtr session(talk);
    session->login(jid.toUtf8().constData(), "secret");
    // Login completes while the event loop runs, hence the wait. After five seconds without
    // success the caller gets null, which each test checks before it uses the session.
    if (!QTest::qWaitFor([&session] { return session->isLoggedIn(); }, 5000))
        return nullptr;
    return session;
}

// The engine session's account and the contacts are friends, both ways subscribed.
void addToRoster(nuvv::ITalk* session, const QStringList& contacts)
{
    // The roster belongs to the account and not to one client, so the session's own JID is used in
    // its bare form.
    for (const QString& contact : contacts)
        nuvv::sim::addContacts(QString::fromUtf8(session->ownJid()->bare()), contact);
}

// Announces a presence from the contact's side, with this build's full capability mask. The
// feature versions set in the simulator at that moment go out with it, so a test that needs
// another version sets it before this call.
void setEnginePresence(nuvv::ITalk* session, int presence, const char* message = "")
{
    nuvv::sim::Status status;
    status.setPresence(presence, 0);
    status.setMessage(message);
    status.setCapabilities(Status::localCapabilityMask);
    session->setPresence(&status);
}

// The presence number of the user's last presence the listening session heard; -1 for none.
int lastPresenceOfMe(const QSignalSpy& heard)
{
    for (int i = heard.count() - 1; i >= 0; --i) {
        if (heard.at(i).at(0).toString().section(QLatin1Char('/'), 0, 0) == me)
            return heard.at(i).at(1).toInt();
    }
    // Differs from 0, which is a real presence meaning offline. The block test needs to tell
    // "heard offline" from "heard nothing".
    return -1;
}

} // namespace

class TestPresence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Switched on once for the whole run. The tests that count pushes rely on it staying on
        // through the resetWorld() of each init().
        nuvv::sim::recordEngineCalls(true);
    }

    void init()
    {
        // Comes before the sign-in, since the account and session made below must belong to the
        // new world. The factory of the test before is already gone by then, through cleanup().
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_talk = m_factory->talk();
        // Has to be taken right after the sign-in: once a test signs in a contact, the newest
        // session is no longer the user's.
        m_engine = NuvvTest::newestEngineSession();
        m_statuses = m_factory->statusController();
        QVERIFY(m_statuses);
        // Whatever the service sent at login is in; the tests start from there.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        // Drops what the login brought in, then sets the starting point the tests count on: not
        // idle, own presence 5 under this client's full JID.
        m_statuses->clear();
        m_statuses->setIdleState(false);
        m_statuses->onOwnStatusReceived(presence(m_talk->ownFullJid(), 5));
        // Forgets the calls made by login and by the lines above, so that a test counts only its
        // own pushes.
        nuvv::sim::clearEngineCalls(m_engine);
    }
    void cleanup() { m_factory.reset(); }

    void contactListIsOneChange()
    {
        QSignalSpy changed(m_statuses, &StatusController::statusesChanged);
        // Three full JIDs in one call give one signal, which carries the three bare JIDs.
        const QList<Status> list = {presence(anna + "/desk", 5), presence(ben + "/desk", 2),
                                    presence(carl + "/phone", 4)};
        m_statuses->updateStatuses(list);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(sorted(changed.at(0).at(0).toStringList()), (QStringList{anna, ben, carl}));
        QCOMPARE(m_statuses->status(ben).status().presence(), 2);

        // The same list again changes nothing and stays silent. Ben going from 2 to 5 then gives
        // the second signal, which names him alone.
        m_statuses->updateStatuses(list);
        QCOMPARE(changed.count(), 1);
        m_statuses->updateStatuses({presence(ben + "/desk", 5)});
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toStringList(), QStringList{ben});
        // An unknown JID gives an empty set.
        QCOMPARE(m_statuses->status(QStringLiteral("nobody@talk.zubbapp.example")).status().jid(), QString());
    }

    // Only the chosen presence 5 is touched by idling. It becomes 2 and later 5 again, which makes
    // two pushes; 4 and 3 stay as they are and push nothing.
    void idleState_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("whileIdle");
        QTest::addColumn<int>("afterIdle");
        QTest::addColumn<int>("pushes");
        QTest::newRow("available turns away and back") << 5 << 2 << 5 << 2;
        QTest::newRow("busy stays") << 4 << 4 << 4 << 0;
        QTest::newRow("chosen away stays") << 3 << 3 << 3 << 0;
    }
    void idleState()
    {
        QFETCH(int, chosen);
        QFETCH(int, whileIdle);
        QFETCH(int, afterIdle);
        QFETCH(int, pushes);
        m_statuses->setPresence(nuvv::STATUS_SHOW_TYPE(chosen));
        // The choice itself may have been pushed, so the record is emptied again; what is counted
        // below comes from the two idle switches alone.
        nuvv::sim::clearEngineCalls(m_engine);
        m_statuses->setIdleState(true);
        QCOMPARE(m_statuses->loggedUserStatus().status().presence(), whileIdle);
        m_statuses->setIdleState(false);
        QCOMPARE(m_statuses->loggedUserStatus().status().presence(), afterIdle);
        // Read after both switches, so entry 0 belongs to going idle and entry 1 to coming back.
        // The entries are looked at only when there are two of them, because at() needs a valid
        // index.
        const QList<nuvv::sim::EngineCall> pushed = nuvv::sim::engineCalls(m_engine, QStringLiteral("setPresence"));
        QCOMPARE(pushed.size(), pushes);
        if (pushes == 2) {
            QCOMPARE(pushed.at(0).arguments.at(0).toMap().value("presence").toInt(), 2);
            QCOMPARE(pushed.at(1).arguments.at(0).toMap().value("presence").toInt(), 5);
        }
    }

    // 0 and 1 change the own status here without a call to the engine, while 4 is also pushed. The
    // own signal comes once in all three rows.
    void lowPresencesAreStoredNotPushed_data()
    {
        QTest::addColumn<int>("presence");
        QTest::addColumn<int>("pushes");
        QTest::newRow("offline") << 0 << 0;
        QTest::newRow("unavailable") << 1 << 0;
        QTest::newRow("busy") << 4 << 1;
    }
    void lowPresencesAreStoredNotPushed()
    {
        // Within this test the local number hides the helper function presence().
        QFETCH(int, presence);
        QFETCH(int, pushes);
        QSignalSpy own(m_statuses, &StatusController::loggedUserStatusChanged);
        m_statuses->setPresence(nuvv::STATUS_SHOW_TYPE(presence));
        QCOMPARE(own.count(), 1);
        QCOMPARE(m_statuses->loggedUserStatus().status().presence(), presence);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("setPresence")).size(), pushes);
    }

    void presenceMessageIsPushed()
    {
        m_statuses->setPresenceMessage(QStringLiteral("at lunch"));
        QCOMPARE(m_statuses->loggedUserStatus().status().message(), QStringLiteral("at lunch"));
        // The message has no engine call of its own: it travels in the status given to
        // setPresence.
        const auto pushed = nuvv::sim::engineCalls(m_engine, QStringLiteral("setPresence"));
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.at(0).arguments.at(0).toMap().value("message").toString(), QStringLiteral("at lunch"));
    }

    // Right after sign-in the own set is empty until the engine echoes the sign-in presence;
    // a choice made then is kept and pushed as this device's.
    void choiceBeforeTheEchoIsKept()
    {
        // Throws away the own status that init() stored, which gives the empty own set described
        // above.
        m_statuses->clear();
        m_statuses->setPresence(nuvv::STATUS_BUSY);
        QCOMPARE(m_statuses->loggedUserStatus().status().presence(), int(nuvv::STATUS_BUSY));
        // There was no stored status to take a JID from, so the store has to fill in this client's
        // own full JID.
        QCOMPARE(m_statuses->loggedUserStatus().status().jid(), m_talk->ownFullJid());
        m_statuses->setPresenceMessage(QStringLiteral("back at two"));
        QCOMPARE(m_statuses->loggedUserStatus().status().message(), QStringLiteral("back at two"));
        const auto pushed = nuvv::sim::engineCalls(m_engine, QStringLiteral("setPresence"));
        QCOMPARE(pushed.size(), 2);
        QCOMPARE(pushed.at(0).arguments.at(0).toMap().value("presence").toInt(), int(nuvv::STATUS_BUSY));
        QCOMPARE(pushed.at(1).arguments.at(0).toMap().value("message").toString(), QStringLiteral("back at two"));
    }

    void ownStatusWhileIdleStaysAway()
    {
        m_statuses->setIdleState(true);
        // Going idle has itself pushed presence 2. That call is dropped here, so the check for no
        // pushes at the end covers only the status received from the phone.
        nuvv::sim::clearEngineCalls(m_engine);
        QSignalSpy own(m_statuses, &StatusController::loggedUserStatusChanged);
        QSignalSpy contacts(m_statuses, &StatusController::statusesChanged);
        m_statuses->onOwnStatusReceived(presence(me + "/phone", 5, 0, {}, QStringLiteral("from the phone")));
        const Status stored = m_statuses->loggedUserStatus().status();
        // The phone reported 5, but the idle state holds the stored presence at 2. The phone's
        // message is taken over, while the JID stays that of this client and not "/phone".
        QCOMPARE(stored.presence(), 2);
        QCOMPARE(stored.message(), QStringLiteral("from the phone"));
        QCOMPARE(stored.jid(), m_talk->ownFullJid());
        QCOMPARE(own.count(), 1);
        QCOMPARE(contacts.count(), 0);
        QVERIFY(nuvv::sim::engineCalls(m_engine, QStringLiteral("setPresence")).isEmpty());
    }

    void ownStatusBelowAwayIsIgnored()
    {
        QSignalSpy own(m_statuses, &StatusController::loggedUserStatusChanged);
        // Two statuses that must leave the own 5 alone: the user's own with presence 1, and a 4
        // that comes from Anna's JID. The 4 from the user's phone further down is accepted.
        m_statuses->onOwnStatusReceived(presence(me + "/phone", 1));
        m_statuses->onOwnStatusReceived(presence(anna + "/desk", 4));
        QCOMPARE(own.count(), 0);
        QCOMPARE(m_statuses->loggedUserStatus().status().presence(), 5);
        m_statuses->onOwnStatusReceived(presence(me + "/phone", 4));
        QCOMPARE(own.count(), 1);
        QCOMPARE(m_statuses->loggedUserStatus().status().presence(), 4);
    }

    void clearOfEmptyStoreStillTells()
    {
        // Empties the store before the spies exist, so they see only the second clear(). That one
        // finds nothing to remove and still emits both signals, the contacts' one with an empty
        // list.
        m_statuses->clear();
        QSignalSpy own(m_statuses, &StatusController::loggedUserStatusChanged);
        QSignalSpy contacts(m_statuses, &StatusController::statusesChanged);
        m_statuses->clear();
        QCOMPARE(own.count(), 1);
        QCOMPARE(contacts.count(), 1);
        QCOMPARE(contacts.at(0).at(0).toStringList(), QStringList());
    }

    void removeStatusTellsNobody()
    {
        m_statuses->updateStatuses({presence(anna + "/desk", 5)});
        QSignalSpy contacts(m_statuses, &StatusController::statusesChanged);
        // The entry goes without a signal, so whoever calls this has to refresh anything that
        // still shows the contact.
        m_statuses->removeStatus(anna);
        QCOMPARE(contacts.count(), 0);
        QVERIFY(!m_statuses->statuses().contains(anna));
    }

    // The local version of both features is 1. Audio is bit 0x20 and video 0x40, and each
    // differing feature sets its bit. In the last row audio 0 is older and video 3 newer: the mask
    // is 0x20 + 0x40 = 0x60, and the comparison is 1 because a newer feature outweighs an older
    // one.
    void versionChecks_data()
    {
        QTest::addColumn<int>("audioVersion");
        QTest::addColumn<int>("videoVersion");
        QTest::addColumn<bool>("mismatch");
        QTest::addColumn<int>("comparison");
        QTest::addColumn<int>("mask");
        QTest::newRow("same") << 1 << 1 << false << 0 << 0;
        QTest::newRow("newer audio") << 2 << 1 << true << 1 << 0x20;
        QTest::newRow("older audio") << 0 << 1 << true << -1 << 0x20;
        QTest::newRow("one newer wins") << 0 << 3 << true << 1 << 0x60;
    }
    void versionChecks()
    {
        QFETCH(int, audioVersion);
        QFETCH(int, videoVersion);
        QFETCH(bool, mismatch);
        QFETCH(int, comparison);
        QFETCH(int, mask);
        const int capabilities = Status::localCapabilityMask;
        m_statuses->updateStatuses({presence(anna + "/desk", 5, capabilities, {{0x20, audioVersion}, {0x40, videoVersion}})});
        int foundComparison = 0;
        int foundMask = 0;
        QCOMPARE(m_statuses->hasVersionMismatch(anna, &foundComparison, &foundMask), mismatch);
        QCOMPARE(foundComparison, comparison);
        // Compares only the two bits this test gives versions for.
        QCOMPARE(foundMask & 0x60, mask);
        // Both output pointers can be left out, and the answer stays the same.
        QCOMPARE(m_statuses->hasVersionMismatch(anna), mismatch);

        // The user's own JID never mismatches.
        m_statuses->onOwnStatusReceived(presence(me + "/other", 5, capabilities, {{0x20, audioVersion}, {0x40, videoVersion}}));
        // The own status carries the same differing versions as Anna's, yet the answer is false
        // and the comparison 0 in each row.
        int ownComparison = 0;
        QVERIFY(!m_statuses->hasVersionMismatch(me, &ownComparison));
        QCOMPARE(ownComparison, 0);
    }

    void capabilityMessages()
    {
        const int capabilities = Status::localCapabilityMask;
        // The local version lies between the two: Anna's 2 counts as newer, so the user is told to
        // update, and Ben's 0 as older, so the text speaks of asking him. Carl has no stored
        // presence, and for 0x40 Anna gave no version; both of these give an empty text.
        m_statuses->updateStatuses({presence(anna + "/desk", 5, capabilities, {{0x800, 2}}),
                                    presence(ben + "/desk", 5, capabilities, {{0x800, 0}})});
        const QString app = QCoreApplication::applicationName();
        QCOMPARE(m_statuses->capabilityMessage(anna, 0x800),
                 anna + " is on a newer version of the " + app
                     + " application.\nPlease check for updates by going to Help - Check for Updates \n and update "
                       "to the newest version (if available) in order to be able to transfer files.");
        QCOMPARE(m_statuses->capabilityMessage(ben, 0x800),
                 ben + " is on an older version of the " + app
                     + " application.\nPlease ask him/her to check for updates by going to Help - Check for Updates "
                       "\n and update to the newest version (if available) in order to be able to transfer files.");
        QCOMPARE(m_statuses->capabilityMessage(carl, 0x800), QString());
        QCOMPARE(m_statuses->capabilityMessage(anna, 0x40), QString());
    }

    // Through the engine wrapper.

    void loginPresenceListReachesTheStoreOnce()
    {
        QSignalSpy changed(m_statuses, &StatusController::statusesChanged);
        nuvv::sim::List list;
        list.append(NuvvTest::engineStatus(anna + "/desk", 5));
        list.append(NuvvTest::engineStatus(ben + "/desk", 4));
        // Calls the listener method directly, without the service. The two entries must come out
        // as one signal, just as with updateStatuses().
        m_engine->presenceListReceived(&list);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(sorted(changed.at(0).at(0).toStringList()), (QStringList{anna, ben}));
        // A null list is accepted and tells nobody.
        m_engine->presenceListReceived(nullptr);
        QCOMPARE(changed.count(), 1);
    }

    void ownPresenceNeverReachesContacts()
    {
        QSignalSpy changed(m_statuses, &StatusController::statusesChanged);
        QSignalSpy own(m_statuses, &StatusController::loggedUserStatusChanged);
        // The caller owns this status, so it is kept alive until the callback has returned.
        const std::unique_ptr<nuvv::sim::Status> status(NuvvTest::engineStatus(me + "/phone", 4));
        m_engine->presenceChanged(status.get());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(own.count(), 1);
        QCOMPARE(m_statuses->loggedUserStatus().status().presence(), 4);
    }

    void contactGoingOfflineStopsTypingThenStores()
    {
        QSignalSpy changed(m_statuses, &StatusController::statusesChanged);
        QSignalSpy chatState(m_talk, &talk::Talk::chatStateMessageReceived);
        const std::unique_ptr<nuvv::sim::Status> status(NuvvTest::engineStatus(anna + "/desk", 0));
        // One offline presence must give one chat state message from the wrapper and one change in
        // the store.
        m_engine->presenceChanged(status.get());
        QCOMPARE(chatState.count(), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_statuses->status(anna).isOffline());
    }

    void connectionLossEmptiesTheStore()
    {
        m_statuses->updateStatuses({presence(anna + "/desk", 5)});
        QSignalSpy changed(m_statuses, &StatusController::statusesChanged);
        QSignalSpy lost(m_talk, &talk::Talk::connectionLost);
        nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_REASON(0));
        // wait() notices only a signal emitted after it starts. If the loss was already reported
        // during dropConnection(), it returns false and the count decides.
        QVERIFY(lost.wait(5000) || lost.count() == 1);
        QVERIFY(m_statuses->statuses().isEmpty());
        QVERIFY(changed.count() >= 1);
        // The first change names the contacts that were dropped, so a listener knows whom to
        // redraw although the store is empty by then.
        QVERIFY(changed.at(0).at(0).toStringList().contains(anna));
    }

    // Roster state 3 keeps the stored presence, 1 and 4 drop it. As with removeStatus(), no change
    // of statuses is signalled.
    void rosterEntryGoingPendingForgetsPresence_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("kept");
        QTest::newRow("mutual") << 3 << true;
        QTest::newRow("pending") << 1 << false;
        QTest::newRow("removed") << 4 << false;
    }
    void rosterEntryGoingPendingForgetsPresence()
    {
        QFETCH(int, state);
        QFETCH(bool, kept);
        m_statuses->updateStatuses({presence(anna + "/desk", 5)});
        QSignalSpy changed(m_statuses, &StatusController::statusesChanged);
        nuvv::sim::RosterItem item;
        item.setJid(nuvv::sim::jid(anna).get());
        item.setGroup("Friends");
        item.setSubscriptionState(state);
        m_engine->rosterItemChanged(&item, 77);
        QCOMPARE(m_statuses->statuses().contains(anna), kept);
        QCOMPARE(changed.count(), 0);
    }

    // Through the simulated service.

    void contactPresenceArrives()
    {
        // Set before Anna announces herself, so that her presence carries audio version 2, which
        // is read back from the store below.
        nuvv::sim::setFeatureVersion(Status::audioCallCapability, 2);
        EnginePtr annaEngine = signedInEngine(anna);
        EnginePtr benEngine = signedInEngine(ben);
        QVERIFY(annaEngine && benEngine);
        addToRoster(m_engine, {anna});
        // Anna's presence is set only once the client knows her as a contact.
        QTRY_VERIFY_WITH_TIMEOUT(m_talk->isInRoster(anna), 5000);
        QSignalSpy changed(m_statuses, &StatusController::statusesChanged);

        setEnginePresence(annaEngine.get(), 4, "in a meeting");
        // Not in the roster: nothing of Ben arrives.
        setEnginePresence(benEngine.get(), 5);
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.at(0).at(0).toStringList(), QStringList{anna});
        const Status status = m_statuses->status(anna).status();
        QCOMPARE(status.presence(), 4);
        QCOMPARE(status.message(), QStringLiteral("in a meeting"));
        QCOMPARE(status.jid(), QString::fromUtf8(annaEngine->ownJid()->full()));
        QCOMPARE(status.capabilityVersions().value(Status::audioCallCapability), 2);
        // Absence cannot be waited for. Ben's session makes its round trip first and the user's
        // second, so anything the service passed on from Ben would be in by now.
        QVERIFY(NuvvTest::passRoundTrips({benEngine.get(), m_engine}));
        QVERIFY(!m_statuses->statuses().contains(ben));

        // Invisible and signed out both show as offline.
        setEnginePresence(annaEngine.get(), 7);
        QTRY_VERIFY_WITH_TIMEOUT(m_statuses->status(anna).isOffline(), 5000);
        // Makes Anna visible again in between; otherwise she would still be offline from the step
        // before, and the check after logout() would prove nothing.
        setEnginePresence(annaEngine.get(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(m_statuses->status(anna).status().presence(), 5, 5000);
        annaEngine->logout();
        QTRY_VERIFY_WITH_TIMEOUT(m_statuses->status(anna).isOffline(), 5000);
    }

    // Anna asks, the user accepts: each side has the other's presence at once, not only
    // after the next change of it.
    void acceptedRequestShowsPresenceAtOnce()
    {
        EnginePtr annaEngine = signedInEngine(anna);
        QVERIFY(annaEngine);
        // Collects what Anna's session hears, so the test can check the other direction as well.
        NuvvTest::SessionListener annaHears(annaEngine.get());
        QSignalSpy heard(&annaHears, &NuvvTest::SessionListener::presence);
        setEnginePresence(annaEngine.get(), 4, "in a meeting");
        nuvv::sim::Subscription request;
        request.setJid(nuvv::sim::jid(me).get());
        request.setSubscriptionType(1);
        request.setMessage("Hi");
        annaEngine->sendSubscription(&request);
        QTRY_VERIFY_WITH_TIMEOUT(m_talk->hasSubscription(anna), 5000);
        // The request has arrived and the round trip is over, yet neither side has the other's
        // presence: asking alone reveals nothing.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        QVERIFY(!m_statuses->statuses().contains(anna));
        QCOMPARE(lastPresenceOfMe(heard), -1);

        // Nobody sets a presence after this point, so the 4 and the 5 seen below are the ones from
        // before the acceptance.
        m_talk->sendSubscription(talk::Subscription(anna, 1));
        QTRY_COMPARE_WITH_TIMEOUT(m_statuses->status(anna).status().presence(), 4, 5000);
        QCOMPARE(m_statuses->status(anna).status().message(), QStringLiteral("in a meeting"));
        QTRY_COMPARE_WITH_TIMEOUT(lastPresenceOfMe(heard), 5, 5000);
    }

    // The user blocks Anna: she goes offline here and the user goes offline for her, and
    // neither side's changes reach the other. Lifted, each has the other's presence again.
    void blockWithholdsPresenceBothWays()
    {
        EnginePtr annaEngine = signedInEngine(anna);
        QVERIFY(annaEngine);
        NuvvTest::SessionListener annaHears(annaEngine.get());
        QSignalSpy heard(&annaHears, &NuvvTest::SessionListener::presence);
        // Starts as friends who see each other, 4 for Anna and 5 for the user, so that the zeros
        // after the block are a real change.
        nuvv::sim::addContacts(me, anna);
        setEnginePresence(annaEngine.get(), 4);
        QTRY_COMPARE_WITH_TIMEOUT(m_statuses->status(anna).status().presence(), 4, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(lastPresenceOfMe(heard), 5, 5000);

        m_talk->sendContactBlockUpdate(anna, true);
        QTRY_COMPARE_WITH_TIMEOUT(m_statuses->status(anna).status().presence(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(lastPresenceOfMe(heard), 0, 5000);
        QVERIFY(m_talk->isBlocked(anna));
        // Without this, lastPresenceOfMe() would find the old 0 from the block. Emptied, it
        // returns -1 as long as nothing new is heard.
        heard.clear();
        setEnginePresence(annaEngine.get(), 5);
        m_statuses->setPresence(nuvv::STATUS_BUSY);
        // The user's session goes first so that its change is with the service, then Anna's, which
        // would hear it, then the user's again, which would hear hers.
        QVERIFY(NuvvTest::passRoundTrips({m_engine, annaEngine.get(), m_engine}));
        QCOMPARE(m_statuses->status(anna).status().presence(), 0);
        QCOMPARE(lastPresenceOfMe(heard), -1);

        m_talk->sendContactBlockUpdate(anna, false);
        // What shows up are the presences set during the block, 5 for Anna and 4 for the user, not
        // the 4 and 5 from before it.
        QTRY_COMPARE_WITH_TIMEOUT(m_statuses->status(anna).status().presence(), 5, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(lastPresenceOfMe(heard), 4, 5000);
    }

    void ownPresenceComesBackAsOwn()
    {
        QSignalSpy changed(m_statuses, &StatusController::statusesChanged);
        QSignalSpy own(m_statuses, &StatusController::loggedUserStatusChanged);
        m_statuses->setPresence(nuvv::STATUS_BUSY);
        // The first signal comes at once from the local change. The wait below needs a further
        // one, from the service.
        QCOMPARE(own.count(), 1);
        // The service's echo of the own presence is the user's again, never a contact's.
        QVERIFY(own.wait(5000));
        QCOMPARE(m_statuses->loggedUserStatus().status().presence(), 4);
        QCOMPARE(changed.count(), 0);
    }

    void loginReceivesThePresenceList()
    {
        // The first session of init() has to go: this test is about a new login that meets
        // contacts who are already there. From here on the pointers set in init() are not used,
        // only the local one fetched after the second sign-in.
        m_factory.reset();
        EnginePtr annaEngine = signedInEngine(anna);
        EnginePtr benEngine = signedInEngine(ben);
        EnginePtr carlEngine = signedInEngine(carl);
        QVERIFY(annaEngine && benEngine && carlEngine);
        setEnginePresence(annaEngine.get(), 5, "here");
        setEnginePresence(benEngine.get(), 7);
        setEnginePresence(carlEngine.get(), 4);
        {
            // The roster of the account, from an earlier session.
            EnginePtr earlier = signedInEngine(me);
            QVERIFY(earlier);
            addToRoster(earlier.get(), {anna, ben});
            // Makes sure the roster change is through before the session is released at the end of
            // this block.
            QVERIFY(NuvvTest::EngineRoundTrip(earlier.get()).pass());
        }

        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        StatusController* statuses = m_factory->statusController();
        // Anna is there; Ben is invisible and Carl not in the roster.
        QTRY_VERIFY_WITH_TIMEOUT(statuses->statuses().contains(anna), 5000);
        QCOMPARE(statuses->status(anna).status().presence(), 5);
        QCOMPARE(statuses->status(anna).status().message(), QStringLiteral("here"));
        // Asks for the newest session again, because m_engine still points to the one from init().
        // After the round trip, anything still to come about Ben or Carl would be in the store.
        QVERIFY(NuvvTest::EngineRoundTrip(NuvvTest::newestEngineSession()).pass());
        QVERIFY(!statuses->statuses().contains(ben));
        QVERIFY(!statuses->statuses().contains(carl));
    }

    // What is recorded is the contact's audio version compared with the local 1: 2 gives 1, 0
    // gives -1, 1 gives 0. Any version difference is left out for a normal hangup, so the last row
    // records 0 despite version 2.
    void versionHangupRecordsTheAudioCallComparison_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("audioVersion");
        QTest::addColumn<int>("recorded");
        QTest::newRow("newer contact") << int(nuvv::HANGUP_INCOMPATIBLE_VERSION) << 2 << 1;
        QTest::newRow("older contact") << int(nuvv::HANGUP_INCOMPATIBLE_VERSION) << 0 << -1;
        QTest::newRow("same version") << int(nuvv::HANGUP_INCOMPATIBLE_VERSION) << 1 << 0;
        QTest::newRow("other reason") << int(nuvv::HANGUP_NORMAL) << 2 << 0;
    }
    // The contact's versions come with its presence; the call's item, with the call.
    void versionHangupRecordsTheAudioCallComparison()
    {
        QFETCH(int, reason);
        QFETCH(int, audioVersion);
        QFETCH(int, recorded);
        EnginePtr annaEngine = signedInEngine(anna);
        QVERIFY(annaEngine);
        addToRoster(m_engine, {anna});
        nuvv::sim::setFeatureVersion(Status::audioCallCapability, audioVersion);
        setEnginePresence(annaEngine.get(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(m_statuses->statuses().contains(anna), 5000);
        // Back to the local version before the call starts. Anna's stored presence must keep the
        // version it arrived with, which the next line checks, since the hangup is compared
        // against that.
        nuvv::sim::setFeatureVersion(Status::audioCallCapability, 1);
        QCOMPARE(m_statuses->status(anna).status().capabilityVersions().value(Status::audioCallCapability), audioVersion);

        QSignalSpy inserted(m_talk, &talk::Talk::eventsInserted);
        nuvv::sim::CallSpec script;
        script.id = QStringLiteral("c1");
        script.remoteJid = anna;
        nuvv::ICallInstance* call = nuvv::sim::createCall(m_engine, script);
        nuvv::sim::initiateCall(call);
        // The call's item reaches the timeline first.
        QVERIFY(inserted.wait(5000));
        // Removes the call's own item, so entry 0 below is what the hangup inserts.
        inserted.clear();
        nuvv::sim::CallSessionSpec party;
        party.id = QStringLiteral("s1");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::ICallSession* session = nuvv::sim::addCallSession(call, party);
        nuvv::sim::hangupCallSession(call, session, nuvv::HANGUP_REASON(reason));
        nuvv::sim::destroyCall(call);
        // Read without waiting: the hangup's event has to be inserted by the time destroyCall()
        // returns.
        QCOMPARE(inserted.count(), 1);
        const QList<EventStorage::Event> events = inserted.at(0).at(1).value<QList<EventStorage::Event>>();
        QCOMPARE(events.size(), 1);
        const EventStorage::CallEvent stored(events.at(0));
        QCOMPARE(stored.hangupReason(), reason);
        // Despite its name, the value read here is the comparison result -1, 0 or 1, not a version
        // number.
        QCOMPARE(stored.capabilityVersion(), recorded);
    }

private:
    std::unique_ptr<Factory> m_factory;
    // These three are not owned here. They are fetched anew in each init() and must be taken as
    // stale once m_factory is reset.
    talk::Talk* m_talk = nullptr;
    nuvv::ITalk* m_engine = nullptr;
    StatusController* m_statuses = nullptr;
};

// The service locator's call list draws pictures: calls need a GUI application.
NUVV_TEST_MAIN(TestPresence)
#include "tst_presence.moc"
