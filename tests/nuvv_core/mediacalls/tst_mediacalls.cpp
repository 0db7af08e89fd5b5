/*
 * Drives the client's call handling through a simulated engine and checks what comes out: alert
 * sounds, signals, operations sent back to the engine and stored call events. The first test class
 * works on a plain media fixture, while the second signs in, so that call items travel through
 * chats and history. A typical test creates and initiates a simulated call, finds its CallInstance
 * by conversation JID, changes the state of a party, destroys the call and reads the spies or the
 * recorded engine calls. Both classes run one after the other in the same process and switch on
 * the recording of engine calls before their tests.
 */
#include "testmain.h"

#include "audio/audioplayer.h"
#include "filetransfer/filetransfer.h"
#include "models/callsmodel.h"
#include "shellstate.h"
#include "signedin.h"
#include "storage/callevent.h"
#include "support/core/mediafixture.h"
#include "support/talk/callmember.h"
#include "support/talk/engineroundtrip.h"
#include "support/talk/historyfetch.h"
#include "talk/callinstance.h"
#include "talk/recordtype.h"

#include "nuvv/iaudioplayer.h"
#include "nuvv/icallinstance.h"
#include "nuvv/imediaengine.h"
#include "sim/conversation.h"
#include "sim/participant.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>

using nuvv::sim::CallSessionSpec;
using nuvv::sim::CallSpec;
using talk::CallInstance;

namespace {

// Bare JIDs, which name conversations. Tests append "/desk" where one device of the person is
// meant.
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");

// Records the alerts instead of playing them.
class RecordingAudioPlayer : public AudioPlayer
{
public:
    RecordingAudioPlayer()
        : AudioPlayer(nullptr)
    {
    }

    // Alerts are kept as numbers in text form and stop() as a word, in one list, so a test can
    // check the order of playing and stopping.
    void playAlert(AlertSound::Type type) override { sounds.append(QString::number(type)); }
    void stop() override { sounds.append(QStringLiteral("stop")); }

    QStringList sounds;
};

// Fills in what the calls here have in common. Further fields, such as autoAnswer or
// replacedCallId, have to be set on the result before the call is created from it.
CallSpec callScript(const QString& id, const QString& remote, bool incoming)
{
    CallSpec script;
    script.id = id;
    script.remoteJid = remote;
    script.incoming = incoming;
    return script;
}

} // namespace

class TestMediaCalls : public QObject
{
    Q_OBJECT

private:
    NuvvTest::MediaFixture m_fixture;
    // Created for each test in init() and handed to the factory. The tests read and clear its
    // list; cleanup() drops the pointer without deleting the object.
    RecordingAudioPlayer* m_player = nullptr;

    // Returns the engine's side of the call. The client's wrapper is a different object, which
    // tests look up through media->callInstance() after this returns.
    nuvv::ICallInstance* startCall(const QString& id, const QString& remote, bool incoming)
    {
        nuvv::ICallInstance* call = nuvv::sim::createCall(m_fixture.engineSession, callScript(id, remote, incoming));
        nuvv::sim::initiateCall(call);
        return call;
    }

    // True when both flags are set, so a negated result means that at least one is down, not
    // necessarily both. Starting from false makes a flag that is not written count as down.
    bool outsideCallFlags() const
    {
        bool first = false;
        bool second = false;
        m_fixture.engine()->outsideCallFlag1(&first);
        m_fixture.engine()->outsideCallFlag2(&second);
        return first && second;
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        // Placed in the environment before init() builds the first fixture, so code that reads it
        // during the setup finds it.
        qputenv("ZUBB_TIME_SCALE", "1000");
    }

    void init()
    {
        QVERIFY(m_fixture.setUp());
        m_fixture.media->loadSettings();
        m_player = new RecordingAudioPlayer;
        // Installed before a test starts its first call, so that the opening sound lands in the
        // list too.
        m_fixture.factory->setAudioPlayer(m_player);
        // Comes last, so that engine calls made during the setup do not enter the counts of the
        // tests.
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
    }

    void cleanup()
    {
        // The query is shared state outside the fixture. The onboarding test leaves one that
        // returns true, and with it the incoming calls of later tests would be refused.
        ShellState::setOnboardingShownQuery(nullptr);
        m_player = nullptr;
        // Assigning a fresh fixture throws away the old one with its calls, so init() starts
        // without leftovers.
        m_fixture = NuvvTest::MediaFixture();
    }

    // The ring repeats each time the player finishes and stops once the call runs.
    void ringing()
    {
        nuvv::ICallInstance* first = startCall(QStringLiteral("c1"), anna, true);
        // A lone incoming call rings with 9. The second, arriving while the first still rings, is
        // announced with 10.
        QCOMPARE(m_player->sounds, QStringList{"9"});
        startCall(QStringLiteral("c2"), bob, true);
        QCOMPARE(m_player->sounds, (QStringList{"9", "10"}));

        m_player->sounds.clear();
        // Raised by hand, as if the player had reached the end of a sound. With two calls ringing,
        // one finish gives two alerts, and both are 10 although the first call began with 9.
        m_fixture.engine()->audioPlayer()->finished();
        QCOMPARE(m_player->sounds, (QStringList{"10", "10"}));

        Q_UNUSED(first)
    }

    // A call from one device of the caller is known by the caller's JID.
    void incomingCallFromADevice()
    {
        // Has to exist before the call starts: the signal is emitted during startCall() and
        // checked without waiting.
        QSignalSpy initiated(m_fixture.media, &talk::MediaEngine::callInitiated);
        const QString device = anna + QStringLiteral("/desk");
        startCall(QStringLiteral("c1"), device, true);
        QCOMPARE(initiated.count(), 1);
        // The pages match the call to the conversation they show.
        QCOMPARE(initiated.at(0).at(0).toString(), anna);
        QCOMPARE(m_player->sounds, QStringList{"9"});
        CallInstance* call = m_fixture.media->callInstance(anna);
        QVERIFY(call);
        // The lookup takes the full JID of a device as well as the bare one, with or without the
        // call ID, and leads to the same wrapper.
        QCOMPARE(m_fixture.media->callInstance(device), call);
        QCOMPARE(m_fixture.media->callInstance(device, QStringLiteral("c1")), call);
    }

    void outgoingRingBackStopsWhenAnswered()
    {
        nuvv::ICallInstance* call = startCall(QStringLiteral("c1"), anna, false);
        // An outgoing call starts with 8, the ring-back, where an incoming one starts with 9.
        QCOMPARE(m_player->sounds, QStringList{"8"});
        CallSessionSpec party;
        party.id = QStringLiteral("s1");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::ICallSession* session = nuvv::sim::addCallSession(call, party);
        nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_RINGING_REMOTE);
        // Cleared after the remote ringing, so the first entry from here on belongs to the answer.
        m_player->sounds.clear();
        nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_ACTIVE);
        QCOMPARE(m_fixture.media->callInstance(anna)->state(), CallInstance::InProgress);
        // Just the first entry is compared, as other sounds may follow it. mid() on an empty list
        // gives an empty list, so a missing stop fails the comparison and does not read out of
        // range.
        QCOMPARE(m_player->sounds.mid(0, 1), QStringList{"stop"});
        // Nothing is being set up any more: the finished player stays silent.
        m_player->sounds.clear();
        m_fixture.engine()->audioPlayer()->finished();
        QVERIFY(m_player->sounds.isEmpty());
    }

    // A call from outside is refused as busy while onboarding; one the user placed goes on,
    // announced like any other, so that a window can show it and end it.
    void callsDuringOnboarding_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::newRow("incoming is refused") << true;
        QTest::newRow("outgoing goes on") << false;
    }

    void callsDuringOnboarding()
    {
        QFETCH(bool, incoming);
        // Answers "shown" for the rest of the test. cleanup() takes it away again, also after the
        // early return below.
        ShellState::setOnboardingShownQuery([] { return true; });
        QSignalSpy initiated(m_fixture.media, &talk::MediaEngine::callInitiated);
        startCall(QStringLiteral("c1"), anna, incoming);
        const QList<nuvv::sim::EngineCall> rejects = nuvv::sim::engineCalls(m_fixture.engineSession, "reject");
        if (incoming) {
            // The refusal is sent to the engine once with the argument 1, and the user notices
            // nothing: no sound and no callInitiated.
            QCOMPARE(rejects.size(), 1);
            QCOMPARE(rejects.at(0).arguments, QVariantList{1});
            QVERIFY(m_player->sounds.isEmpty());
            QCOMPARE(initiated.count(), 0);
            return;
        }
        QVERIFY(rejects.isEmpty());
        QCOMPARE(initiated.count(), 1);
        QCOMPARE(initiated.first().first().toString(), anna);
        talk::CallInstance* call = m_fixture.media->callInstance(anna);
        QVERIFY(call);
        // The call goes on as a normal one, which includes that it can be ended through its
        // wrapper.
        QVERIFY(call->endCall());
    }

    void autoAnswer_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("audio") << false;
        QTest::newRow("video") << true;
    }

    void autoAnswer()
    {
        QFETCH(bool, video);
        CallSpec script = callScript(QStringLiteral("c1"), anna, true);
        // Set on the script before createCall(), which is why this test does not use startCall().
        script.autoAnswer = true;
        script.autoAnswerWithVideo = video;
        nuvv::sim::initiateCall(nuvv::sim::createCall(m_fixture.engineSession, script));
        // The answer does not happen inside initiateCall(): the count is still 0 here and becomes
        // 1 once the event loop runs.
        QCOMPARE(m_fixture.engineCallCount("accept"), 0);
        QTRY_COMPARE(m_fixture.engineCallCount("accept"), 1);
        // The argument of accept() says whether to answer with video, so it has to follow the
        // script in both rows.
        QCOMPARE(nuvv::sim::engineCalls(m_fixture.engineSession, "accept").at(0).arguments, QVariantList{video});
    }

    // A second call of a conversation ends at once and, never shown, leaves the first call
    // as the conversation's: nothing says that the conversation's call was dropped.
    void secondCallOfAConversationEnds()
    {
        startCall(QStringLiteral("c1"), anna, false);
        // A QPointer turns null when the wrapper is deleted, so the check after the second call
        // shows that the first survived.
        QPointer<CallInstance> first = m_fixture.media->callInstance(anna, QStringLiteral("c1"));
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        // Counts from before the second call, so a callDestroyed for either call of the
        // conversation would show.
        QSignalSpy dropped(m_fixture.media, &talk::MediaEngine::callDestroyed);
        nuvv::ICallInstance* second = startCall(QStringLiteral("c2"), anna, false);
        QCOMPARE(m_fixture.engineCallCount("hangup"), 1);
        QVERIFY(first);
        // While both exist, a lookup by conversation alone finds the newer c2. The older call can
        // be reached by its ID.
        QCOMPARE(m_fixture.media->callInstance(anna), m_fixture.media->callInstance(anna, QStringLiteral("c2")));

        // With c2 gone the conversation leads to c1 again. A callDestroyed at this point would
        // tell listeners that anna's call was over, as the signal names the conversation and not
        // the call.
        nuvv::sim::destroyCall(second);
        QCOMPARE(dropped.count(), 0);
        QCOMPARE(m_fixture.media->callInstance(anna), first.data());
        QVERIFY(!first->isEnded());
        QCOMPARE(m_fixture.media->activeCallCount(), 1);
    }

    void endSounds_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("sound");
        // The sound depends on the hangup reason: 0 gives 6, 1 gives 5 and 3 gives 4.
        QTest::newRow("ended") << 0 << "6";
        QTest::newRow("rejected") << 1 << "5";
        QTest::newRow("failed") << 3 << "4";
    }

    void endSounds()
    {
        QFETCH(int, reason);
        QFETCH(QString, sound);
        nuvv::ICallInstance* call = startCall(QStringLiteral("c1"), anna, false);
        CallSessionSpec party;
        party.id = QStringLiteral("s1");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::ICallSession* session = nuvv::sim::addCallSession(call, party);
        // The reason is set on the party first, and the call is destroyed afterwards; the end
        // sound has to reflect that earlier reason.
        nuvv::sim::hangupCallSession(call, session, nuvv::HANGUP_REASON(reason));
        QSignalSpy destroyed(m_fixture.media, &talk::MediaEngine::callDestroyed);
        nuvv::sim::destroyCall(call);
        QCOMPARE(destroyed.count(), 1);
        // The signal carries the bare conversation JID, although the party that hung up was the
        // device "/desk".
        QCOMPARE(destroyed.at(0).at(0).toString(), anna);
        // Looked for anywhere in the list, because it also holds the ring-back from the start of
        // the call.
        QVERIFY(m_player->sounds.contains(sound));
        QVERIFY(!m_fixture.media->hasCall(anna));
    }

    // The sounds of a party's own state changes, once the call runs.
    void partyStateSounds_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QStringList>("sounds");
        // Read a row as new state, focus and expected sounds: a remote hold gives 7 in the focused
        // call and nothing in an unfocused one. Connecting is silent even with focus.
        QTest::newRow("remote hold") << int(nuvv::CALL_SESSION_REMOTE_HOLD) << true << QStringList{"7"};
        QTest::newRow("ending") << int(nuvv::CALL_SESSION_ENDING) << true << QStringList{"6"};
        QTest::newRow("ended") << int(nuvv::CALL_SESSION_ENDED) << true << QStringList{"6"};
        QTest::newRow("connecting") << int(nuvv::CALL_SESSION_CONNECTING) << true << QStringList();
        QTest::newRow("remote hold, call not focused") << int(nuvv::CALL_SESSION_REMOTE_HOLD) << false
                                                       << QStringList();
        QTest::newRow("ended, call not focused") << int(nuvv::CALL_SESSION_ENDED) << false << QStringList();
    }

    void partyStateSounds()
    {
        QFETCH(int, state);
        QFETCH(bool, focused);
        QFETCH(QStringList, sounds);
        nuvv::ICallInstance* call = startCall(QStringLiteral("c1"), anna, false);
        CallSessionSpec party;
        party.id = QStringLiteral("s1");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::ICallSession* session = nuvv::sim::addCallSession(call, party);
        // The party becomes active first, so that the state under test is a change within a
        // running call and not a step of setting one up.
        nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_ACTIVE);
        QVERIFY(m_fixture.media->callInstance(anna)->isInProgress());
        // Without a signal: the wrapper reads the focus when the party changes.
        nuvv::sim::setCallFocused(call, focused);
        m_player->sounds.clear();
        nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_STATE(state));
        // The whole list is compared, so an extra alert or a stray stop fails as well as a missing
        // sound.
        QCOMPARE(m_player->sounds, sounds);
    }

    // A call to a telephone rings at the far end with its own tone: the ring-back stops.
    void paidCallRingingStopsTheRingBack()
    {
        nuvv::ICallInstance* call = startCall(QStringLiteral("c1"), anna, false);
        CallSessionSpec party;
        party.id = QStringLiteral("s1");
        party.jid = QStringLiteral("4930777@talk.zubbapp.example");
        // This mark on the party makes the call a paid one. The conversation is still anna's, so
        // the wrapper is found under her JID and not under the number.
        party.phone = true;
        nuvv::ICallSession* session = nuvv::sim::addCallSession(call, party);
        QVERIFY(m_fixture.media->callInstance(anna)->isPaidCall());
        m_player->sounds.clear();
        // Plain RINGING is enough to stop the ring-back here, whereas the ordinary call above is
        // silenced when its party becomes active.
        nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_RINGING);
        QVERIFY(!m_player->sounds.isEmpty());
        // The stop must be the last entry: an alert after it would still be sounding.
        QCOMPARE(m_player->sounds.last(), QStringLiteral("stop"));
        // The finished player does not start the ring-back again.
        m_player->sounds.clear();
        m_fixture.engine()->audioPlayer()->finished();
        QVERIFY(m_player->sounds.isEmpty());
    }

    void outsideCallFlagsComeBack()
    {
        // Without a call both flags are up, which gives the later checks a known starting point.
        QVERIFY(outsideCallFlags());
        nuvv::ICallInstance* first = startCall(QStringLiteral("c1"), anna, false);
        nuvv::ICallInstance* second = startCall(QStringLiteral("c2"), bob, false);
        QVERIFY(!outsideCallFlags());
        nuvv::sim::destroyCall(first);
        // Bob's call is still there, so the flags have to stay down; the wait gives a wrong early
        // return time to show.
        QTest::qWait(20);
        QVERIFY(!outsideCallFlags());
        nuvv::sim::destroyCall(second);
        // The end of the last call does not raise the flags at once. They come back a little
        // later, from the event loop, so an immediate check finds them down and the repeated one
        // finds them up.
        QVERIFY(!outsideCallFlags());
        QTRY_VERIFY(outsideCallFlags());
    }

    void strayEngineSignals()
    {
        nuvv::ICallInstance* call = startCall(QStringLiteral("c1"), anna, false);
        QSignalSpy count(m_fixture.media, &talk::MediaEngine::callsAndActiveConversationCountChanged);
        QSignalSpy destroyed(m_fixture.media, &talk::MediaEngine::callDestroyed);
        CallInstance* wrapper = m_fixture.media->callInstance(anna);
        // The engine announces a call the client already has, then null for both signals. None of
        // this may add a wrapper or crash.
        m_fixture.engine()->callCreated(call);
        m_fixture.engine()->callCreated(nullptr);
        m_fixture.engine()->callDestroyed(nullptr);
        nuvv::ICallInstance* other =
            nuvv::sim::createCall(m_fixture.engineSession, callScript(QStringLiteral("c9"), bob, false));
        // Dropped by the client unseen: its destruction is unknown.
        m_fixture.media->clearCalls();
        // Two calls are dropped: c1 and c9, which was created but not initiated. A wrapper added
        // by the repeated announcement would have made it three.
        QCOMPARE(destroyed.count(), 2);
        destroyed.clear();
        nuvv::sim::destroyCall(other);
        nuvv::sim::destroyCall(call);
        QCOMPARE(destroyed.count(), 0);
        Q_UNUSED(wrapper)
        QVERIFY(!m_fixture.media->hasActiveCalls());
    }

    void clearCallsWritesNoEvent()
    {
        startCall(QStringLiteral("c1"), anna, false);
        // Gives the call a start item by hand. An ordinary end would complete that item, so the
        // empty result below shows that clearCalls() takes another path.
        EventStorage::CallEvent start;
        start.setConversationId(anna);
        start.setId(QStringLiteral("e1"));
        m_fixture.media->addCallStartEvent(start);
        QSignalSpy destroyed(m_fixture.media, &talk::MediaEngine::callDestroyed);
        // Created after the start event was added, so it counts what clearCalls() itself inserts.
        QSignalSpy inserted(m_fixture.factory->talk(), &talk::Talk::eventsInserted);
        m_fixture.media->clearCalls();
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(destroyed.at(0).at(0).toString(), anna);
        QVERIFY(!m_fixture.media->hasCall(anna));
        QCOMPARE(inserted.count(), 0);
    }

    void placingCalls()
    {
        QVERIFY(m_fixture.media->placeCall(anna, false));
        // placeCall() returns true before the call exists. The wrapper turns up later through the
        // event loop.
        QTRY_VERIFY(m_fixture.media->hasCall(anna));
        // One call per conversation.
        QVERIFY(!m_fixture.media->placeCall(anna, false));
        // A group the user is not part of is not called.
        QVERIFY(!m_fixture.media->placeCall(QStringLiteral("g9@conference.zubbapp.example"), false));
        QCOMPARE(m_fixture.engineCallCount("placeConferenceCall"), 0);
        // The one engine call stems from the first attempt: the other two were refused before they
        // reached the engine, whether as a call or as a conference.
        QCOMPARE(m_fixture.engineCallCount("placeCall"), 1);
    }

    void groupChatCalls()
    {
        const QString group = QStringLiteral("g1@conference.zubbapp.example");
        const QString conference = QStringLiteral("g1-call@conference.zubbapp.example/x");
        QSignalSpy count(m_fixture.media, &talk::MediaEngine::callsAndActiveConversationCountChanged);
        // An entry holds the group, the conference JID and a key. The client lists the call under
        // the group.
        nuvv::sim::setActiveGroupChatCalls(m_fixture.engineSession, {{group, conference, QStringLiteral("k1")}});
        QCOMPARE(m_fixture.media->activeGroupChatCalls(), QStringList{group});
        QCOMPARE(count.last().at(0).toInt(), 1);

        // A running call of the conversation is joined.
        QVERIFY(m_fixture.media->placeConferenceCall({anna}, group));
        const QList<nuvv::sim::EngineCall> joins = nuvv::sim::engineCalls(m_fixture.engineSession, "joinConferenceCall");
        QCOMPARE(joins.size(), 1);
        // The second argument of the join is the key from the list, which ties it to the running
        // call.
        QCOMPARE(joins.at(0).arguments.at(1).toString(), QStringLiteral("k1"));
        QCOMPARE(m_fixture.engineCallCount("placeConferenceCall"), 0);

        nuvv::sim::setActiveGroupChatCalls(m_fixture.engineSession, {});
        QVERIFY(m_fixture.media->activeGroupChatCalls().isEmpty());
    }

    void conferenceJidMoves()
    {
        const QString group = QStringLiteral("g1@conference.zubbapp.example");
        // The call begins under a provisional JID, the state a conference is in until its group
        // has one of its own.
        nuvv::ICallInstance* call = startCall(QStringLiteral("c1"), QStringLiteral("pending@conference.zubbapp.example"), false);
        QSignalSpy moved(m_fixture.media, &talk::MediaEngine::conferenceJidUpdated);
        // The new JID comes first and the old one second. With false as the last argument, an
        // existing call is moved.
        m_fixture.media->updatedConferenceJid(group, QStringLiteral("pending@conference.zubbapp.example"), false);
        QCOMPARE(moved.count(), 1);
        // The signal names them the other way round: the old JID first, then the new one.
        QCOMPARE(moved.at(0), (QList<QVariant>{QStringLiteral("pending@conference.zubbapp.example"), group}));
        QVERIFY(m_fixture.media->hasCall(group));
        QVERIFY(!m_fixture.media->hasCall(QStringLiteral("pending@conference.zubbapp.example")));
        Q_UNUSED(call)

        // No call to move: joining places one at the new JID.
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        m_fixture.media->updatedConferenceJid(group, QStringLiteral("other@conference.zubbapp.example"), true);
        QCOMPARE(m_fixture.engineCallCount("placeCall"), 1);
    }
};

// With a signed-in engine: the call items of the chats and the group's participants.
class TestCallHistory : public QObject
{
    Q_OBJECT

private:
    // The call events of `conversation` among the inserted events, in order.
    static QList<EventStorage::CallEvent> callEvents(const QSignalSpy& inserted, const QString& conversation)
    {
        QList<EventStorage::CallEvent> events;
        for (const QList<QVariant>& arguments : inserted) {
            // The arguments of eventsInserted are the conversation and its list of events. One
            // signal may carry several events, among them some that are not calls.
            if (arguments.at(0).toString() != conversation)
                continue;
            for (const EventStorage::Event& event : arguments.at(1).value<QList<EventStorage::Event>>()) {
                if (event.type() == talk::CallEventRecord)
                    events.append(EventStorage::CallEvent(event));
            }
        }
        return events;
    }

    // The call item the engine writes as a call starts, as it reached the timeline.
    static EventStorage::CallEvent liveCallStart(const QSignalSpy& inserted, const QString& conversation)
    {
        // Waits up to five seconds, but returns without delay if the item is already there. A
        // timeout gives an empty event, which callers recognise by its empty ID.
        if (!QTest::qWaitFor([&] { return !callEvents(inserted, conversation).isEmpty(); }, 5000))
            return EventStorage::CallEvent();
        // Takes the first item and not the newest, so a spy that has already seen a call of this
        // conversation must be cleared before the next one.
        return callEvents(inserted, conversation).constFirst();
    }

    // Builds a membership list for callParticipants(), which compares two of them. The own account
    // appears only if it is among the given members.
    static talk::Conversation groupConversation(const QString& group, const QStringList& members)
    {
        nuvv::sim::Conversation conversation;
        conversation.setJid(nuvv::sim::jid(group).get());
        for (const QString& member : members)
            conversation.participantList()->append(
                new nuvv::sim::Participant(new nuvv::sim::Jid(member.toUtf8().constData()), 2));
        return talk::Conversation(&conversation);
    }

    // The same two steps as the helper of the other class, but on a session passed in, since this
    // class has no fixture.
    static nuvv::ICallInstance* startCall(nuvv::ITalk* session, const CallSpec& script)
    {
        nuvv::ICallInstance* call = nuvv::sim::createCall(session, script);
        nuvv::sim::initiateCall(call);
        return call;
    }

    // A call with anna that she answers ends, and its end completes its item: the history
    // keeps it. `inserted` watches the events from before the call.
    bool nextCallEndIsKept(QSignalSpy& inserted)
    {
        nuvv::ICallInstance* call = startCall(m_session, callScript(QStringLiteral("c1"), anna, false));
        // The start item has to arrive before the call ends, as its ID is what the end is compared
        // with.
        const EventStorage::CallEvent start = liveCallStart(inserted, anna);
        if (start.id().isEmpty())
            return false;
        annaAnswers(call);
        // Removes the start item, so exactly one event may remain: the end.
        inserted.clear();
        nuvv::sim::destroyCall(call);
        const QList<EventStorage::CallEvent> ended = callEvents(inserted, anna);
        // The equal ID shows that the end completes the existing item and does not add another;
        // the last check shows that the answer was recorded.
        return ended.size() == 1 && ended.first().id() == start.id() && ended.first().wasCallInProgress();
    }

    // Anna's device takes the call: it runs.
    static nuvv::ICallSession* annaAnswers(nuvv::ICallInstance* call)
    {
        // The session ID is fixed, so this is meant for one answer per call. The returned party
        // can be used to hang up from the other side.
        CallSessionSpec party;
        party.id = QStringLiteral("s1");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::ICallSession* peer = nuvv::sim::addCallSession(call, party);
        nuvv::sim::setCallSessionState(peer, nuvv::CALL_SESSION_ACTIVE);
        return peer;
    }

    // The one party of a peer's call; -1 while it has none.
    static int partyState(nuvv::ICallInstance* call)
    {
        // sessions() fills in a list that has to be released after use. The early return covers a
        // null call and a failed request, where there is nothing to release.
        nuvv::IList* live = nullptr;
        if (!call || !call->sessions(&live))
            return -1;
        // More than one party also gives -1, so the result describes a one-to-one call.
        const int state = live->count() == 1 ? int(static_cast<nuvv::ICallSession*>(live->at(0))->state()) : -1;
        live->release();
        return state;
    }

    // The state text of the call with `jid` in the calls list.
    static QString callsListText(const QAbstractItemModel* model, const QString& jid)
    {
        // The model has two levels: sections at the top and the calls below them, so the search
        // needs the parent index for its rows.
        for (int section = 0; section < model->rowCount(); ++section) {
            const QModelIndex parent = model->index(section, 0);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex call = model->index(row, 0, parent);
                if (call.data(AbstractConversationModel::IdRole).toString() == jid)
                    return call.data(AbstractConversationModel::DetailsRole).toString();
            }
        }
        // Empty when the call is not listed. A check that a text lacks "On Hold" therefore also
        // passes for a missing row.
        return QString();
    }

    // The history page of `conversation` that the engine gives back.

    std::unique_ptr<Factory> m_factory;
    // The engine session behind m_factory, fetched anew in init(). Tests use it to script the
    // engine and to read its recorded calls.
    nuvv::ITalk* m_session = nullptr;

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        qputenv("ZUBB_TIME_SCALE", "1000");
    }

    void init()
    {
        // Every test starts from empty chats, with anna an account the service keeps chats
        // with and a friend, whose calls the service records for both.
        nuvv::sim::resetWorld();
        // Comes after the reset, which empties the world, and before the contact below, which
        // refers to this account.
        nuvv::sim::addAccount(anna, QStringLiteral("secret"));
        m_factory = NuvvTest::signedInFactory(QStringLiteral("me@talk.zubbapp.example"));
        QVERIFY(m_factory);
        nuvv::sim::addContacts(QStringLiteral("me@talk.zubbapp.example"), anna);
        // Taken right after the sign-in, while the newest session is this one. Tests that sign in
        // further accounts create newer ones.
        m_session = NuvvTest::newestEngineSession();
    }

    // The factory goes before the next init() resets the world it is signed in to.
    void cleanup() { m_factory.reset(); }

    // The engine's call item is the call's start; the finished call completes it, and
    // the history gives it back with the duration and flags the wrapper stored.
    void finishedCallComesBackFromHistory()
    {
        Factory* factory = m_factory.get();
        nuvv::ITalk* session = m_session;
        // Watches from before the call, because the start item arrives as an inserted event.
        QSignalSpy inserted(factory->talk(), &talk::Talk::eventsInserted);

        nuvv::ICallInstance* call = startCall(session, callScript(QStringLiteral("c1"), anna, false));
        const EventStorage::CallEvent start = liveCallStart(inserted, anna);
        QVERIFY(!start.id().isEmpty());
        QVERIFY(start.isOutgoing());
        // A running call is stored with a reason of its own, so an item without an end can be told
        // from one that ended normally.
        QCOMPARE(start.hangupReason(), int(EventStorage::CallEvent::NotEnded));
        // Live, it runs: a row of the item that said otherwise shows it running.
        QVERIFY(start.runsNow());

        CallSessionSpec party;
        party.id = QStringLiteral("s1");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::ICallSession* peer = nuvv::sim::addCallSession(call, party);
        nuvv::sim::setCallSessionState(peer, nuvv::CALL_SESSION_ACTIVE);
        // Gives the call a known minimum length: after 30 ms of running, the stored duration must
        // be at least 30.
        QTest::qWait(30);
        nuvv::sim::hangupCallSession(call, peer, nuvv::HANGUP_NORMAL);
        // From here the spy holds what the end of the call inserts, without the start item.
        inserted.clear();
        nuvv::sim::destroyCall(call);

        const QList<EventStorage::CallEvent> stored = callEvents(inserted, anna);
        QCOMPARE(stored.size(), 1);
        const EventStorage::CallEvent finished = stored.constFirst();
        // The finished event has the ID of the start, so the timeline replaces the item and does
        // not show the call twice.
        QCOMPARE(finished.id(), start.id());
        QVERIFY(finished.wasCallInProgress());
        QVERIFY(!finished.isMissed());
        QVERIFY(finished.duration() >= 30);
        QCOMPARE(finished.hangupReason(), int(nuvv::HANGUP_NORMAL));

        QList<EventStorage::CallEvent> history;
        // Reads the item back from the engine, which shows that the end was stored there and not
        // just inserted locally.
        for (const EventStorage::Event& event : NuvvTest::fetchHistory(factory->talk(), anna).events) {
            if (event.type() == talk::CallEventRecord)
                history.append(EventStorage::CallEvent(event));
        }
        QCOMPARE(history.size(), 1);
        const EventStorage::CallEvent fetched = history.constFirst();
        QCOMPARE(fetched.id(), start.id());
        // The timestamp is still that of the start: the end adds a duration and leaves the item in
        // its place in the chat.
        QCOMPARE(fetched.timestamp(), start.timestamp());
        QCOMPARE(fetched.duration(), finished.duration());
        QCOMPARE(fetched.hangupReason(), finished.hangupReason());
        QCOMPARE(fetched.wasCallInProgress(), true);
        QCOMPARE(fetched.isMissed(), false);
        QCOMPARE(fetched.wasCallRemotelyAnswered(), false);
    }

    // An incoming call's item is the caller's, and so is the finished call.
    void incomingCallIsTheCallersItem()
    {
        Factory* factory = m_factory.get();
        QSignalSpy inserted(factory->talk(), &talk::Talk::eventsInserted);

        nuvv::ICallInstance* call =
            startCall(m_session, callScript(QStringLiteral("c1"), anna, true));
        const EventStorage::CallEvent start = liveCallStart(inserted, anna);
        QCOMPARE(start.authorId(), anna);
        QVERIFY(start.isIncoming());
        nuvv::sim::destroyCall(call);
        const QList<EventStorage::CallEvent> events = callEvents(inserted, anna);
        // The spy was not cleared, so entry 0 is the start and entry 1 the end of the same item.
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(1).id(), start.id());
        QCOMPARE(events.at(1).authorId(), anna);
        // Nobody answered before the call was destroyed, so it must not count as one that ran.
        QVERIFY(!events.at(1).wasCallInProgress());
    }

    // A call with someone who is not a friend rang nobody: the service writes no item into
    // the callee's history, and the caller keeps only its own attempt.
    void callWithANonFriendLeavesTheCalleeNoItem_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::newRow("placed to a stranger") << false;
        QTest::newRow("come in from a stranger") << true;
    }
    void callWithANonFriendLeavesTheCalleeNoItem()
    {
        QFETCH(bool, incoming);
        const QString erin = QStringLiteral("erin@talk.zubbapp.example");
        nuvv::sim::addAccount(erin, QStringLiteral("secret"));
        QSignalSpy inserted(m_factory->talk(), &talk::Talk::eventsInserted);

        nuvv::ICallInstance* call = startCall(m_session, callScript(QStringLiteral("c1"), erin, incoming));
        // An item on its way would arrive within this round trip, so a count of zero afterwards
        // means something.
        QVERIFY(NuvvTest::EngineRoundTrip(m_session).pass());
        // For the call placed here the own attempt is kept. For the one coming in, this account is
        // the callee and gets nothing.
        QCOMPARE(callEvents(inserted, erin).size(), incoming ? 0 : 1);
        nuvv::sim::destroyCall(call);

        // Signs in as the stranger to read the other side of the chat, which is empty in both
        // rows.
        NuvvTest::EngineAccount strangersSide;
        QCOMPARE(strangersSide.signIn(erin, QStringLiteral("secret")), int(nuvv::NUVV_TALK_ERROR_NONE));
        QCOMPARE(strangersSide.history(QStringLiteral("me@talk.zubbapp.example")), QVariantList());
    }

    // The replacing call keeps the item of the call it replaces and writes none itself.
    void replacedCallWritesNone()
    {
        Factory* factory = m_factory.get();
        nuvv::ITalk* session = m_session;
        QSignalSpy inserted(factory->talk(), &talk::Talk::eventsInserted);

        nuvv::ICallInstance* call = startCall(session, callScript(QStringLiteral("c1"), anna, true));
        const EventStorage::CallEvent start = liveCallStart(inserted, anna);
        QVERIFY(!start.id().isEmpty());
        CallSpec replacing = callScript(QStringLiteral("c2"), anna, true);
        // The link is made by the ID of the first call and must be set before the second is
        // created.
        replacing.replacedCallId = QStringLiteral("c1");
        nuvv::ICallInstance* second = nuvv::sim::createCall(session, replacing);
        // An item of its own would have come back by now.
        QVERIFY(NuvvTest::EngineRoundTrip(session).pass());
        inserted.clear();
        nuvv::sim::destroyCall(call);
        // The end of the replaced call is silent: its item stays open, as the replacing call
        // carries on.
        QCOMPARE(inserted.count(), 0);

        // Now the end is written, under the ID of the first call's item, though that call is
        // already gone. Neither call was answered, so the item counts as missed.
        nuvv::sim::destroyCall(second);
        const QList<EventStorage::CallEvent> stored = callEvents(inserted, anna);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).id(), start.id());
        QVERIFY(stored.at(0).isMissed());
        QVERIFY(!stored.at(0).wasCallInProgress());
        // One item in the history: the replacing call left none.
        int calls = 0;
        for (const EventStorage::Event& event : NuvvTest::fetchHistory(factory->talk(), anna).events)
            calls += event.type() == talk::CallEventRecord ? 1 : 0;
        // The inserted events alone could hide a second item written by the engine, so the history
        // is counted as well.
        QCOMPARE(calls, 1);
    }

    // A group made from a call takes the call over while the engine still names the first
    // conversation: whoever hangs up, the call ends once, as the item of the chat it began
    // in, its whole length counted there and nothing in the group's chat, and nothing of it
    // is left to tick.
    void callMadeIntoAGroupEndsOnce_data()
    {
        QTest::addColumn<bool>("weHangUp");
        QTest::newRow("we hang up") << true;
        QTest::newRow("they hang up") << false;
    }

    void callMadeIntoAGroupEndsOnce()
    {
        QFETCH(bool, weHangUp);
        const QString group = QStringLiteral("team@conference.talk.zubbapp.example");
        talk::MediaEngine* media = m_factory->mediaEngine();
        QSignalSpy inserted(m_factory->talk(), &talk::Talk::eventsInserted);
        nuvv::ICallInstance* call = startCall(m_session, callScript(QStringLiteral("c1"), anna, false));
        const EventStorage::CallEvent firstStart = liveCallStart(inserted, anna);
        QVERIFY(!firstStart.id().isEmpty());
        // The call runs before the group exists, so its length has a part from each side of the
        // change.
        nuvv::ICallSession* peer = annaAnswers(call);

        // The group arrives: the call goes on there, and its first chat does not end it.
        inserted.clear();
        // Moves the running call from anna to the group; nothing may be stored for anna at this
        // moment.
        media->updatedConferenceJid(group, anna, false);
        QVERIFY(callEvents(inserted, anna).isEmpty());
        const QPointer<CallInstance> wrapper = media->callInstance(group);
        QVERIFY(wrapper);
        // The wrapper is now found under the group, but its own jid() still gives anna. The end
        // relies on both: one names the signal and the other the chat of the item.
        QCOMPARE(wrapper->jid(), anna);
        // What the call list does on every tick.
        QSignalSpy ticks(wrapper.data(), &CallInstance::callDurationChanged);
        connect(wrapper.data(), &CallInstance::callDurationChanged, this, [wrapper] { QVERIFY(!wrapper->jid().isEmpty()); });
        // At least one tick must come after the move, which shows that the duration goes on
        // counting in the group.
        QVERIFY(ticks.wait(5000));

        // A lower bound for the stored duration. If counting had started again with the group or
        // stopped there, the final value could fall below it.
        const qint64 lengthSoFar = wrapper->callDuration();
        QSignalSpy destroyed(media, &talk::MediaEngine::callDestroyed);
        inserted.clear();
        // The two rows end the call from opposite sides, through the wrapper or through the party.
        // The engine then destroys it in both.
        if (weHangUp)
            QVERIFY(wrapper->endCall());
        else
            nuvv::sim::hangupCallSession(call, peer, nuvv::HANGUP_NORMAL);
        nuvv::sim::destroyCall(call);

        QCOMPARE(destroyed.count(), 1);
        // The signal names the group, where the call is held now, while the stored end below
        // belongs to anna.
        QCOMPARE(destroyed.at(0).at(0).toString(), group);
        // The QPointer shows that the wrapper is deleted and not merely taken off the list.
        QVERIFY(!wrapper);
        QVERIFY(!media->hasCall(group));
        QVERIFY(!media->hasCall(anna));
        QVERIFY(!media->hasActiveCalls());
        QVERIFY(callEvents(inserted, group).isEmpty());
        const QList<EventStorage::CallEvent> history = callEvents(inserted, anna);
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.at(0).id(), firstStart.id());
        QCOMPARE(history.at(0).hangupReason(), int(nuvv::HANGUP_NORMAL));
        QVERIFY(history.at(0).wasCallInProgress());
        // Its whole length, from before the group.
        QVERIFY(history.at(0).duration() >= lengthSoFar);
        QVERIFY(history.at(0).duration() > 0);
        ticks.clear();
        QTest::qWait(50);
        QCOMPARE(ticks.count(), 0);
    }

    // A join the service turns away, as the account is in the call on another device, ends
    // at once as answered elsewhere: the user hears where the call is, it keeps no end of
    // its own (the call's item is the other device's), and the next call's end is kept.
    // A ringing call that another device answered is no such join.
    void joinTurnedAwayKeepsNoEnd()
    {
        const QString group = QStringLiteral("team@conference.talk.zubbapp.example");
        talk::MediaEngine* media = m_factory->mediaEngine();
        QSignalSpy elsewhere(media, &talk::MediaEngine::callRunsOnAnotherDevice);
        QSignalSpy inserted(m_factory->talk(), &talk::Talk::eventsInserted);
        // The ringing call from anna comes first and must raise no notice; the join of the group
        // must raise one. Both end with the same reason, so the difference lies in the kind of
        // call.
        for (const auto& [remote, incoming] : {std::make_pair(anna, true), std::make_pair(group, false)}) {
            // The flag becomes part of the ID: "j1" for the incoming call and "j0" for the join.
            nuvv::ICallInstance* join = startCall(m_session, callScript(QStringLiteral("j%1").arg(incoming), remote, incoming));
            if (incoming)
                QVERIFY(!liveCallStart(inserted, anna).id().isEmpty());
            // annaAnswers() runs first, as an argument, so the party is active when it is hung up
            // as answered elsewhere.
            nuvv::sim::hangupCallSession(join, annaAnswers(join), nuvv::HANGUP_ANSWERED_ELSEWHERE);
            nuvv::sim::destroyCall(join);
        }
        // One notice after two calls, and it names the group.
        QCOMPARE(elsewhere.count(), 1);
        QCOMPARE(elsewhere.first().first().toString(), group);
        QVERIFY(callEvents(inserted, group).isEmpty());

        // Needed because the helper takes the first call item of anna it finds, which would
        // otherwise be the one of the ringing call.
        inserted.clear();
        QVERIFY(nextCallEndIsKept(inserted));
        QCOMPARE(elsewhere.count(), 1);
    }

    // A call whose item never comes (a group the service does not keep) keeps its end
    // waiting; the end of the next call, in another chat, is kept all the same.
    void anEndWithoutItsStartHoldsNoOtherBack()
    {
        QSignalSpy inserted(m_factory->talk(), &talk::Talk::eventsInserted);
        // Ended right after its start, with no item to complete. The end is left waiting when the
        // next call begins.
        nuvv::sim::destroyCall(startCall(
            m_session, callScript(QStringLiteral("l1"), QStringLiteral("nowhere@conference.talk.zubbapp.example"), true)));
        // The spy needs no clearing here: the first call belongs to another conversation, and the
        // helper looks at anna's items.
        QVERIFY(nextCallEndIsKept(inserted));
    }

    // A group's new participants join its outgoing call and those who left are hung
    // up; the own account leaving ends the call. An incoming call is the host's.
    void callParticipants_data()
    {
        // The columns are the members before and after the change, the people who have a party in
        // the call, and the engine operations expected from it, written as text. An empty last
        // column means that the change must leave the call alone.
        const QString me = QStringLiteral("me@talk.zubbapp.example");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("parties");
        QTest::addColumn<QStringList>("expected");
        // bob is new in the group and has no party yet, so he is added. In the next row he already
        // has one, and nothing is sent.
        QTest::newRow("joins") << false << QStringList{me, anna} << QStringList{me, anna, bob} << QStringList{anna}
                               << QStringList{"addParticipant " + bob};
        QTest::newRow("joins, already a party") << false << QStringList{me, anna} << QStringList{me, anna, bob}
                                                << QStringList{anna, bob} << QStringList();
        QTest::newRow("own account never added") << false << QStringList{anna} << QStringList{anna, me}
                                                 << QStringList{anna} << QStringList();
        // The text names the session to hang up: bob's party gets the ID "s-bob" in the test, and
        // 0 is the reason passed along.
        QTest::newRow("leaves") << false << QStringList{me, anna, bob} << QStringList{me, anna}
                                << QStringList{anna, bob} << QStringList{"hangupSession s-bob 0"};
        QTest::newRow("leaves, never a party") << false << QStringList{me, anna, bob} << QStringList{me, anna}
                                               << QStringList{anna} << QStringList();
        // Here the whole call is hung up, and anna's party is not ended separately.
        QTest::newRow("own account leaves") << false << QStringList{me, anna} << QStringList{anna}
                                            << QStringList{anna} << QStringList{"hangup"};
        QTest::newRow("incoming: joins") << true << QStringList{me, anna} << QStringList{me, anna, bob}
                                         << QStringList{anna} << QStringList();
        QTest::newRow("incoming: leaves") << true << QStringList{me, anna, bob} << QStringList{me, anna}
                                          << QStringList{anna, bob} << QStringList();
    }

    void callParticipants()
    {
        QFETCH(bool, incoming);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, parties);
        QFETCH(QStringList, expected);
        const QString group = QStringLiteral("team@conference.talk.zubbapp.example");
        Factory* factory = m_factory.get();
        nuvv::ITalk* session = m_session;
        nuvv::ICallInstance* call = startCall(session, callScript(QStringLiteral("c1"), group, incoming));
        for (const QString& jid : parties) {
            CallSessionSpec party;
            party.id = QStringLiteral("s-") + jid.section(QLatin1Char('@'), 0, 0);
            party.jid = jid + QStringLiteral("/desk");
            nuvv::sim::addCallSession(call, party);
        }
        QVERIFY(factory->mediaEngine()->hasCall(group));
        // Leaves out what starting the call and adding the parties sent to the engine.
        nuvv::sim::clearEngineCalls(session);

        factory->mediaEngine()->updateCallParticipants(groupConversation(group, before),
                                                       groupConversation(group, after));
        QStringList made;
        // Operations other than these four are skipped, so unrelated engine traffic does not
        // disturb the comparison. reject is kept because no row expects it: it would show up as a
        // difference.
        for (const nuvv::sim::EngineCall& engineCall : nuvv::sim::engineCalls(session)) {
            QStringList words{engineCall.operation};
            if (engineCall.operation == QLatin1String("addParticipant"))
                words << engineCall.arguments.at(0).toString();
            else if (engineCall.operation == QLatin1String("hangupSession"))
                words << engineCall.arguments.at(0).toString() << engineCall.arguments.at(1).toString();
            else if (engineCall.operation != QLatin1String("hangup") && engineCall.operation != QLatin1String("reject"))
                continue;
            made << words.join(QLatin1Char(' '));
        }
        QCOMPARE(made, expected);
    }

    // Logging out ends the call here as any end does (the other side hears it hung up,
    // the history keeps how far it got, no feedback is asked for) and stops the running
    // transfer.
    void logoutDuringCall()
    {
        Factory* factory = m_factory.get();
        talk::MediaEngine* media = factory->mediaEngine();
        nuvv::ITalk* session = m_session;
        QSignalSpy started(factory->talk(), &talk::Talk::eventsInserted);
        nuvv::ICallInstance* call = startCall(session, callScript(QStringLiteral("c1"), anna, false));
        // The item must be there before the logout, or the end would have nothing to complete.
        QVERIFY(!liveCallStart(started, anna).id().isEmpty());

        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("big.bin"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(100000, 'x')) == 100000);
        file.close();
        // With 10 bytes a chunk the 100000 bytes take 10000 chunks, so the transfer is still
        // running when the logout comes.
        nuvv::sim::setFileShareChunkSize(10);
        QSignalSpy offered(media, &talk::MediaEngine::fileTransferStarted);
        nuvv::sim::offerFile(session, anna + QStringLiteral("/desk"), source);
        FileTransfer* transfer = media->fileTransfer(offered.at(0).at(0).toString());
        const QString target = dir.filePath(QStringLiteral("got.bin"));
        transfer->saveFile(target);
        QSignalSpy progress(transfer, &FileTransfer::updateProgressChanged);
        // Progress shows that the transfer has really begun; cancelling one that had not started
        // would prove less.
        QVERIFY(progress.wait(5000));

        QSignalSpy destroyed(media, &talk::MediaEngine::callDestroyed);
        // A second spy on the same signal: the first keeps the start item, and this one sees what
        // the logout inserts.
        QSignalSpy inserted(factory->talk(), &talk::Talk::eventsInserted);
        QSignalSpy finished(media, &talk::MediaEngine::fileTransferFinished);
        QSignalSpy feedback(media, &talk::MediaEngine::callQualityFeedbackRequested);
        const EventStorage::CallEvent start = liveCallStart(started, anna);
        // The checks on the call follow without waiting, so logout() has to end it before
        // returning. The transfer may finish later and is waited for.
        factory->talk()->logout();
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(destroyed.at(0).at(0).toString(), anna);
        QVERIFY(!media->hasCall(anna));
        QCOMPARE(nuvv::sim::engineCalls(session, "hangup").size(), 1);
        QCOMPARE(feedback.count(), 0);
        const QList<EventStorage::CallEvent> ended = callEvents(inserted, anna);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.at(0).id(), start.id());
        QCOMPARE(ended.at(0).hangupReason(), int(nuvv::HANGUP_NORMAL));
        // The call was never answered, so the history keeps it as an attempt, though it ended with
        // the normal reason.
        QVERIFY(!ended.at(0).wasCallInProgress());
        QCOMPARE(ended.at(0).authorId(), start.authorId());
        QCOMPARE(nuvv::sim::engineCalls(session, "storeHistoryEvent").size(), 1);
        QVERIFY(finished.wait(5000));
        QCOMPARE(nuvv::sim::engineCalls(session, "cancelFile").size(), 1);
        // The partly written file is removed with the cancelled transfer.
        QVERIFY(!QFile::exists(target));
        // The engine drops its call after the client has already ended it. The count stays at one,
        // so the end is not stored twice.
        nuvv::sim::destroyCall(call);
        QCOMPARE(callEvents(inserted, anna).size(), 1);
        // The chunk size is a setting of the simulation and not of this session, so it is put back
        // for the tests that follow.
        nuvv::sim::setFileShareChunkSize(65536);
    }

    // Ben calls, then cleo while ben's call runs: answering cleo holds ben's call here and
    // for ben, with the hold sound and "On Hold" in the calls list; resuming ben's call
    // swaps them; hanging up cleo's leaves ben's running.
    void secondAnsweredCallHoldsTheFirst()
    {
        const QString me = QStringLiteral("me@talk.zubbapp.example");
        const QString ben = QStringLiteral("ben@talk.zubbapp.example");
        const QString cleo = QStringLiteral("cleo@talk.zubbapp.example");
        auto* player = new RecordingAudioPlayer;
        m_factory->setAudioPlayer(player);
        nuvv::sim::setPeerMediaRouting(true);
        // A failed check returns from the test at once; the guard switches the routing off on that
        // way out too.
        const auto routingOff = qScopeGuard([] { nuvv::sim::setPeerMediaRouting(false); });
        // Ben and cleo are complete accounts with engines of their own, so the test can compare
        // both ends of a call.
        NuvvTest::CallMember benSide(ben, QStringLiteral("ben-secret"));
        NuvvTest::CallMember cleoSide(cleo, QStringLiteral("cleo-secret"));
        QVERIFY(benSide.signedIn && cleoSide.signedIn);
        nuvv::sim::addContacts(me, ben);
        nuvv::sim::addContacts(me, cleo);
        talk::MediaEngine* media = m_factory->mediaEngine();
        const CallsModel* list = m_factory->callsModel();

        QVERIFY(benSide.account.talk()->mediaEngine()->placeCall(nuvv::sim::jid(me).get(), false));
        QTRY_VERIFY_WITH_TIMEOUT(media->callInstance(ben), 5000);
        // Held weakly, because the wrapper is deleted when its call ends and the test checks for
        // that later.
        const QPointer<CallInstance> withBen = media->callInstance(ben);
        // The call can be known here before its party is, so the test waits for the party before
        // it accepts.
        QTRY_COMPARE(partyState(withBen->engineCall()), int(nuvv::CALL_SESSION_CREATED));
        QVERIFY(withBen->accept(false));
        QTRY_VERIFY(withBen->isInProgress());

        QVERIFY(cleoSide.account.talk()->mediaEngine()->placeCall(nuvv::sim::jid(me).get(), false));
        QTRY_VERIFY_WITH_TIMEOUT(media->callInstance(cleo), 5000);
        const QPointer<CallInstance> withCleo = media->callInstance(cleo);
        // A second call that merely rings leaves the first one running. The hold comes with the
        // answer.
        QVERIFY(withBen->isInProgress());
        QTRY_COMPARE(partyState(withCleo->engineCall()), int(nuvv::CALL_SESSION_CREATED));
        // Makes sure that the hold sound found below was caused by answering cleo.
        player->sounds.clear();
        QVERIFY(withCleo->accept(false));
        QTRY_VERIFY(withCleo->isInProgress());
        // Checked without waiting: by the time cleo's call runs, ben's must already be held, or
        // two calls would be live together.
        QVERIFY(withBen->isOnHold());
        QVERIFY(withBen->isUnfocused());
        QCOMPARE(media->focusedCall(), withCleo.data());
        QVERIFY(player->sounds.contains(QString::number(AlertSound::CallOnHold)));
        // The calls list follows the state with a delay, so its text is checked repeatedly.
        QTRY_VERIFY(callsListText(list, ben).endsWith(QLatin1String("On Hold")));
        QVERIFY(!callsListText(list, cleo).contains(QLatin1String("On Hold")));
        // What is a hold here reaches ben as a remote hold. It has to travel to his engine first,
        // hence the wait.
        QTRY_COMPARE(partyState(benSide.call), int(nuvv::CALL_SESSION_REMOTE_HOLD));
        QCOMPARE(partyState(cleoSide.call), int(nuvv::CALL_SESSION_ACTIVE));

        QVERIFY(withBen->resumeCall());
        // One resumeCall() does both halves of the swap before it returns: ben's call runs again
        // and cleo's is held.
        QVERIFY(withBen->isInProgress());
        QVERIFY(withCleo->isOnHold());
        QTRY_VERIFY(callsListText(list, cleo).endsWith(QLatin1String("On Hold")));
        QTRY_VERIFY(!callsListText(list, ben).contains(QLatin1String("On Hold")));
        QTRY_COMPARE(partyState(benSide.call), int(nuvv::CALL_SESSION_ACTIVE));
        QTRY_COMPARE(partyState(cleoSide.call), int(nuvv::CALL_SESSION_REMOTE_HOLD));
        // Only a held call resumes.
        QVERIFY(!withBen->resumeCall());

        QVERIFY(withCleo->endCall());
        // Waits until the wrapper is really gone, then until cleo's own engine has dropped its
        // side.
        QTRY_VERIFY_WITH_TIMEOUT(!withCleo, 5000);
        QTRY_VERIFY(!cleoSide.call);
        // Ending the held call must not touch the running one, on this side or on ben's.
        QVERIFY(withBen->isInProgress());
        QCOMPARE(partyState(benSide.call), int(nuvv::CALL_SESSION_ACTIVE));
        QVERIFY(withBen->endCall());
        QTRY_VERIFY_WITH_TIMEOUT(!withBen, 5000);
    }

    // A call that ends while the connection is lost keeps its end until the session is
    // back, and the history then gives it back ended.
    void callEndedOfflineIsStoredOnceBack()
    {
        Factory* factory = m_factory.get();
        QSignalSpy inserted(factory->talk(), &talk::Talk::eventsInserted);
        nuvv::ICallInstance* call = startCall(m_session, callScript(QStringLiteral("c1"), anna, false));
        const EventStorage::CallEvent start = liveCallStart(inserted, anna);
        QVERIFY(!start.id().isEmpty());
        // An answered call has more to lose: the flag that it ran must survive the time offline as
        // well.
        annaAnswers(call);

        nuvv::sim::dropConnection(m_session, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        // The client has to notice the loss before the call ends, or the end would still be sent
        // over the old session.
        QTRY_VERIFY(!factory->talk()->isLoggedIn());
        nuvv::sim::destroyCall(call);
        // Nothing was handed to the engine while offline, so the end waits in the client.
        QCOMPARE(nuvv::sim::engineCalls(m_session, "storeHistoryEvent").size(), 0);
        // The session manager signs in again.
        QTRY_VERIFY_WITH_TIMEOUT(factory->talk()->isLoggedIn(), 10000);
        // The same session object is used after the reconnect, and the end is sent once it is
        // signed in again.
        QTRY_COMPARE(nuvv::sim::engineCalls(m_session, "storeHistoryEvent").size(), 1);

        QList<EventStorage::CallEvent> history;
        for (const EventStorage::Event& event : NuvvTest::fetchHistory(factory->talk(), anna).events) {
            if (event.type() == talk::CallEventRecord)
                history.append(EventStorage::CallEvent(event));
        }
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.at(0).id(), start.id());
        QVERIFY(history.at(0).wasCallInProgress());
        // A reason of zero or above marks an ended call, so the item is no longer shown as
        // running.
        QVERIFY(history.at(0).hangupReason() >= 0);
        // Stored once: the next sign-in sends nothing again.
        nuvv::sim::dropConnection(m_session, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY(!factory->talk()->isLoggedIn());
        QTRY_VERIFY_WITH_TIMEOUT(factory->talk()->isLoggedIn(), 10000);
        // Gives a repeated store time to appear before the total is checked. The recorded calls
        // were not cleared, so 1 covers both sign-ins.
        QVERIFY(NuvvTest::EngineRoundTrip(m_session).pass());
        QCOMPARE(nuvv::sim::engineCalls(m_session, "storeHistoryEvent").size(), 1);
    }

    // Offline after a lost connection, no group call is listed.
    void noGroupCallsOffline()
    {
        Factory* factory = m_factory.get();
        nuvv::ITalk* session = m_session;
        const QString group = QStringLiteral("g1@conference.zubbapp.example");
        nuvv::sim::setActiveGroupChatCalls(session, {{group, group + QStringLiteral("/c"), QStringLiteral("k1")}});
        // The group is listed while online; without this the empty list after the loss would prove
        // nothing.
        QCOMPARE(factory->mediaEngine()->activeGroupChatCalls(), QStringList{group});
        QSignalSpy lost(factory->talk(), &talk::Talk::connectionLost);
        nuvv::sim::dropConnection(session, nuvv::NUVV_DISCONNECT_REASON(1));
        // Waits for the signal, since the list is cleared as part of handling the loss and not
        // inside dropConnection().
        QVERIFY(lost.wait(5000));
        QVERIFY(factory->talk()->isOffline());
        QVERIFY(factory->mediaEngine()->activeGroupChatCalls().isEmpty());
    }
};

int main(int argc, char** argv)
{
    // Runs before the application object is created, so that what it prepares is in place when Qt
    // starts.
    NuvvTest::TestEnvironment::prepare();
    QApplication app(argc, argv);
    TestMediaCalls calls;
    TestCallHistory history;
    // The single | evaluates both sides, so the second class runs even if the first has failures,
    // where || would skip it. The result is 0 only if both runs return 0.
    return QTest::qExec(&calls, argc, argv) | QTest::qExec(&history, argc, argv);
}

#include "tst_mediacalls.moc"
