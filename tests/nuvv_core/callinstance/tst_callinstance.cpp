/*
 * Tests CallInstance, the wrapper around one engine call, against a simulated engine. makeCall()
 * creates the engine call and wraps it, addSession() puts parties on the line, and the nuvv::sim
 * functions move them through their states; the tests then read the wrapper's state and signals,
 * the operations the engine recorded, and the history record that finish() returns. Normally the
 * call is initiated before parties join, and finish() comes last. The fixture is renewed for each
 * test, and durations are measured on a clock the tests set by hand.
 */
#include "testmain.h"

#include "logcapture.h"
#include "support/core/mediafixture.h"
#include "talk/callinstance.h"
#include "util/clock.h"

#include "nuvv/icallinstance.h"
#include "nuvv/icallsession.h"
#include "nuvv/imediaengine.h"
#include "nuvv/ivideoframe.h"
#include "sim/jid.h"


#include <cstring>
#include <memory>

using nuvv::sim::CallSessionSpec;
using nuvv::sim::CallSpec;
using talk::CallInstance;


namespace {

// The bare address, without a device part. Tests append "/phone" or the like where they need to
// see whether the device is kept or dropped.
const QString peer = QStringLiteral("anna@talk.zubbapp.example");

// The call's operations recorded by the engine, by name.
QStringList operations(const nuvv::ITalk* session)
{
    // Other engine operations are left out, so a test can compare the exact list in order without
    // knowing what else the engine was asked.
    QStringList names;
    for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(session)) {
        static const QStringList callOperations{"accept", "reject", "hangup", "hangupSession", "addParticipant",
                                                 "setVideoMuted", "setConferenceJid"};
        if (callOperations.contains(call.operation))
            names.append(call.operation);
    }
    return names;
}

// Keeps the bytes of the engine's last camera frame, as the engine handed it over.
class FrameTap : public sigslot::has_slots<>
{
public:
    // The has_slots base breaks the connection when either side goes away, so tap and call may be
    // destroyed in any order.
    explicit FrameTap(nuvv::ICallInstance* call) { call->localFrameReceived.connect(this, &FrameTap::onFrame); }

    void onFrame(const nuvv::IVideoFrame* frame)
    {
        // Copies the bytes, so they outlive the callback. Reading byteCount() bytes from dataY()
        // relies on the whole frame lying in one block from there.
        bytes = QByteArray(reinterpret_cast<const char*>(frame->dataY()), frame->byteCount());
        ++count;
    }

    // Each frame replaces the last one.
    QByteArray bytes;
    int count = 0;
};

} // namespace

class TestCallInstance : public QObject
{
    Q_OBJECT

private:
    NuvvTest::MediaFixture m_fixture;

    // The wrapper is owned and goes with this struct. The engine call is only pointed to; tests
    // that want it gone call destroyCall().
    struct Call
    {
        nuvv::ICallInstance* engine = nullptr;
        std::unique_ptr<CallInstance> instance;
    };

    // The id is "call-1" for every call, even when a test makes two, so calls are told apart by
    // their engine pointer or remote address.
    Call makeCall(bool incoming, bool video = false, const QString& remote = peer)
    {
        CallSpec callScript;
        callScript.id = QStringLiteral("call-1");
        callScript.remoteJid = remote;
        callScript.incoming = incoming;
        callScript.video = video;
        Call call;
        call.engine = nuvv::sim::createCall(m_fixture.engineSession, callScript);
        // Wrapped before the call is initiated or has parties, so the wrapper hears every later
        // signal.
        call.instance = std::make_unique<CallInstance>(call.engine);
        return call;
    }

    // The wrapper reacts while the party is being added, so a spy meant to see the joining must
    // exist before this call. The returned pointer is what the state and hangup functions need.
    static nuvv::ICallSession* addSession(const Call& call, const QString& id, const QString& jid,
                                          nuvv::CALL_SESSION_STATE state, bool phone = false, bool mixer = false)
    {
        CallSessionSpec callScript;
        callScript.id = id;
        callScript.jid = jid;
        callScript.state = state;
        callScript.phone = phone;
        callScript.mixer = mixer;
        return nuvv::sim::addCallSession(call.engine, callScript);
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        // Set before a test creates a call, so that the ring timeout runs out within milliseconds.
        qputenv("ZUBB_TIME_SCALE", "1000");
    }

    void init()
    {
        QVERIFY(m_fixture.setUp());
        m_fixture.media->loadSettings();
        // The calls here have only the test's own wrapper, not the media engine's too.
        m_fixture.engine()->callCreated.disconnect(m_fixture.media);
        // Comes last so that operations recorded during set-up do not show up in a test's list.
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
    }

    void cleanup()
    {
        // A clock set by one test would otherwise stay set for the next.
        Clock::resetForTest();
        m_fixture = NuvvTest::MediaFixture();
    }

    // The call's state after the first party went through the states, in order.
    void stateWalk_data()
    {
        // Plain numbers stand for session states and are cast in the test, so a row can also send
        // values such as -1 or 12 that are no state at all.
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("established");

        QTest::newRow("rings, then answers") << QList<int>{2, 5} << true << int(CallInstance::InProgress) << true;
        QTest::newRow("connects while initiating") << QList<int>{4} << true << int(CallInstance::Connecting) << false;
        // Connecting does not take a ringing call back: {1, 4} stays Ringing, while {4} alone
        // moves an initiating call to Connecting.
        QTest::newRow("connecting after ringing") << QList<int>{1, 4} << true << int(CallInstance::Ringing) << false;
        // Hold counts as answered, so the call is in progress without an active state before it.
        QTest::newRow("held while initiating") << QList<int>{6} << true << int(CallInstance::InProgress) << true;
        // A call in progress does not return to Ringing when its party reports ringing again.
        QTest::newRow("rings again in progress") << QList<int>{5, 2} << true << int(CallInstance::InProgress) << true;
        // Without the focus an answered call goes straight to OnHold. It has not been in progress
        // by then, so the record says it was not.
        QTest::newRow("answers while unfocused") << QList<int>{5} << false << int(CallInstance::OnHold) << false;
        QTest::newRow("no session states") << QList<int>{-1, 9, 12} << true << int(CallInstance::Initiating) << false;
    }

    void stateWalk()
    {
        QFETCH(QList<int>, states);
        QFETCH(bool, focused);
        QFETCH(int, expected);
        QFETCH(bool, established);

        Call call = makeCall(false);
        QSignalSpy initiated(call.instance.get(), &CallInstance::callInitiated);
        // Set before the party answers, because the focus decides between InProgress and OnHold at
        // that moment.
        nuvv::sim::setCallFocused(call.engine, focused);
        nuvv::sim::initiateCall(call.engine);
        QCOMPARE(initiated.count(), 1);
        QCOMPARE(initiated.at(0), (QList<QVariant>{peer, QStringLiteral("call-1")}));
        QCOMPARE(call.instance->state(), CallInstance::Initiating);

        // A party that is just created leaves the call Initiating, so the listed states alone
        // account for the result.
        nuvv::ICallSession* session = addSession(call, "s1", peer + "/phone", nuvv::CALL_SESSION_CREATED);
        for (int state : states)
            nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_STATE(state));
        QCOMPARE(int(call.instance->state()), expected);
        // finish() is called for its record, which must agree with the path taken and not just
        // with the last state.
        const EventStorage::CallEvent event = call.instance->finish();
        QCOMPARE(event.wasCallInProgress(), established);
    }

    // A party that joins in a state moves the call as a change to that state would.
    void partyJoinsInItsState_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("joined");
        QTest::addColumn<int>("expected");
        // Ringing at the other end and ringing here lead to the same call state; they differ in
        // the direction of the call.
        QTest::newRow("callee rings") << false << int(nuvv::CALL_SESSION_RINGING_REMOTE) << int(CallInstance::Ringing);
        QTest::newRow("caller rings here") << true << int(nuvv::CALL_SESSION_RINGING) << int(CallInstance::Ringing);
        QTest::newRow("already answered") << false << int(nuvv::CALL_SESSION_ACTIVE) << int(CallInstance::InProgress);
        QTest::newRow("just made") << false << int(nuvv::CALL_SESSION_CREATED) << int(CallInstance::Initiating);
    }

    void partyJoinsInItsState()
    {
        QFETCH(bool, incoming);
        QFETCH(int, joined);
        QFETCH(int, expected);
        Call call = makeCall(incoming);
        nuvv::sim::setCallFocused(call.engine, true);
        nuvv::sim::initiateCall(call.engine);
        // The party brings its state along and no state change follows, so the joining alone has
        // to move the call.
        addSession(call, "s1", peer + "/desk", nuvv::CALL_SESSION_STATE(joined));
        QCOMPARE(int(call.instance->state()), expected);
    }

    void regainedFocusKeepsTheStartTime()
    {
        Clock::setForTest(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
        Call call = makeCall(false);
        nuvv::sim::initiateCall(call.engine);
        nuvv::ICallSession* session = addSession(call, "s1", peer, nuvv::CALL_SESSION_RINGING_REMOTE);
        // The focus is taken away before the answer, so the call is on hold without having been in
        // progress.
        nuvv::sim::setCallFocused(call.engine, false);
        nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_ACTIVE);
        QCOMPARE(call.instance->state(), CallInstance::OnHold);

        Clock::advanceForTest(5000);
        // The duration runs from the answer even while the call is on hold.
        QCOMPARE(call.instance->callDuration(), qint64(5000));
        nuvv::sim::setCallFocused(call.engine, true);
        QSignalSpy stateChanged(call.instance.get(), &CallInstance::stateChanged);
        // The wrapper takes over the engine's focus when this is called. The spy was made after
        // the focus changed, so the one signal counted below comes from here.
        call.instance->updateFocusState();
        QCOMPARE(call.instance->state(), CallInstance::InProgress);
        QCOMPARE(stateChanged.count(), 1);
        // Going to InProgress for the first time must not restart the count, or this would be 0.
        QCOMPARE(call.instance->callDuration(), qint64(5000));

        nuvv::sim::setCallFocused(call.engine, false);
        call.instance->updateFocusState();
        QCOMPARE(call.instance->state(), CallInstance::OnHold);
        nuvv::sim::setCallFocused(call.engine, true);
        call.instance->updateFocusState();
        QCOMPARE(call.instance->state(), CallInstance::InProgress);
        // A call hung up here does not go on hold when it loses the focus.
        QVERIFY(call.instance->endCall());
        nuvv::sim::setCallFocused(call.engine, false);
        call.instance->updateFocusState();
        QCOMPARE(call.instance->state(), CallInstance::InProgress);
    }

    // endCall, reject, busy and hangup by direction and progress.
    void endingMatrix_data()
    {
        // Each row names the method to call and gives its return value and the engine operations
        // expected in order. "accept" is in the list wherever the test accepted the call first.
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("sessionState");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("engine");

        // An incoming call that was not accepted is ended by rejecting it, not by hanging up.
        QTest::newRow("end ringing incoming") << true << false << 1 << "endCall" << true << QStringList{"reject"};
        // Between accepting and being in progress endCall() refuses: it answers false and the
        // engine hears of nothing but the accept.
        QTest::newRow("end accepted, not yet in progress")
            << true << true << 4 << "endCall" << false << QStringList{"accept"};
        QTest::newRow("end incoming in progress")
            << true << true << 5 << "endCall" << true << QStringList{"accept", "hangup"};
        QTest::newRow("end outgoing ringing") << false << false << 2 << "endCall" << true << QStringList{"hangup"};
        QTest::newRow("end outgoing in progress") << false << false << 5 << "endCall" << true << QStringList{"hangup"};
        // hangup() does not fall back to a reject as endCall() does: on a call still ringing it
        // answers false and sends nothing.
        QTest::newRow("hang up incoming never established")
            << true << false << 1 << "hangup" << false << QStringList{};
        QTest::newRow("busy incoming") << true << false << 1 << "busy" << true << QStringList{"reject"};
        // An outgoing call cannot be answered with busy, and one already accepted can no longer be
        // rejected; in both cases the engine gets no reject.
        QTest::newRow("busy outgoing") << false << false << 2 << "busy" << false << QStringList{};
        QTest::newRow("reject accepted") << true << true << 1 << "reject" << false << QStringList{"accept"};
    }

    void endingMatrix()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, accepted);
        QFETCH(int, sessionState);
        QFETCH(QString, slot);
        QFETCH(bool, result);
        QFETCH(QStringList, engine);

        Call call = makeCall(incoming);
        nuvv::sim::initiateCall(call.engine);
        nuvv::ICallSession* session = addSession(call, "s1", peer, nuvv::CALL_SESSION_CREATED);
        // Accepted while the party is still in its first state, so the state set next is the one
        // the ending meets.
        if (accepted)
            QVERIFY(call.instance->accept(false));
        nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_STATE(sessionState));
        // Starts as the opposite of the expected result, so a method that was not run or returned
        // nothing fails the comparison.
        bool answer = !result;
        // Called by name, so these methods have to stay known to Qt's meta-object system. The
        // direct connection makes the return value available at once.
        QVERIFY(QMetaObject::invokeMethod(call.instance.get(), slot.toLatin1().constData(), Qt::DirectConnection,
                                          Q_RETURN_ARG(bool, answer)));
        QCOMPARE(answer, result);
        QCOMPARE(operations(m_fixture.engineSession), engine);
        const auto rejects = nuvv::sim::engineCalls(m_fixture.engineSession, "reject");
        // The reject carries 1 when it means busy and 0 when it comes from endCall().
        if (!rejects.isEmpty())
            QCOMPARE(rejects.last().arguments, QVariantList{slot == QLatin1String("busy") ? 1 : 0});
        if (engine.contains(QStringLiteral("hangup")))
            QCOMPARE(call.instance->lastHangupReason(), 0);

        // Once ended, nothing ends the call again.
        call.instance->finish();
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        for (const char* ending : {"endCall", "reject", "busy", "hangup"}) {
            // Set to true before each call, so that a false left by the previous one cannot pass
            // as the answer.
            answer = true;
            QVERIFY(QMetaObject::invokeMethod(call.instance.get(), ending, Qt::DirectConnection,
                                              Q_RETURN_ARG(bool, answer)));
            QVERIFY(!answer);
        }
        QVERIFY(operations(m_fixture.engineSession).isEmpty());
    }

    void acceptWithoutCameraIsAudio()
    {
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_CAMERA, {});
        QSignalSpy cameras(m_fixture.media, &talk::MediaEngine::videoDeviceListChanged);
        // The media engine learns of the missing camera later, through the event loop. Accepting
        // before that would still count on a camera.
        QVERIFY(cameras.wait(5000));
        Call call = makeCall(true);
        QVERIFY(call.instance->accept(true));
        // Video was asked for, but the engine is told false; the call is still accepted.
        QCOMPARE(nuvv::sim::engineCalls(m_fixture.engineSession, "accept").last().arguments, QVariantList{false});

        Call outgoing = makeCall(false);
        NuvvTest::LogCapture log;
        // An outgoing call has nothing to accept: the answer is false and a warning is logged.
        QVERIFY(!outgoing.instance->accept(true));
        QVERIFY(log.messages().contains(QStringLiteral("warning: [WRN] Error accepting incoming call")));
    }

    // A party that does not answer within a minute (scaled) is hung up with reason 5.
    void ringTimeout_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("hungUp");
        QTest::newRow("still ringing") << QList<int>{2} << true;
        // Connecting is no answer, so a party that gets from ringing to connecting is still hung
        // up.
        QTest::newRow("still connecting") << QList<int>{2, 4} << true;
        QTest::newRow("answered") << QList<int>{2, 5} << false;
        // A party on hold has answered, which stops the timeout as an active one does.
        QTest::newRow("held") << QList<int>{6} << false;
    }

    void ringTimeout()
    {
        QFETCH(QList<int>, states);
        QFETCH(bool, hungUp);
        Call call = makeCall(false);
        nuvv::sim::initiateCall(call.engine);
        nuvv::ICallSession* session = addSession(call, "s1", peer + "/desk", nuvv::CALL_SESSION_CREATED);
        for (int state : states)
            nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_STATE(state));
        // One minute at a scale of 1000 is 60 ms, so 300 ms is well past the timeout, also in the
        // rows that expect no hangup.
        QTest::qWait(300);
        const auto hangups = nuvv::sim::engineCalls(m_fixture.engineSession, "hangupSession");
        QCOMPARE(hangups.size(), hungUp ? 1 : 0);
        // The party is hung up by its session id; this is another operation than "hangup", which
        // ends the call.
        if (hungUp)
            QCOMPARE(hangups.first().arguments, (QVariantList{"s1", int(nuvv::HANGUP_NO_ANSWER)}));
    }

    void duplicateHangupsAreDropped()
    {
        Call call = makeCall(false);
        nuvv::sim::initiateCall(call.engine);
        nuvv::ICallSession* session = addSession(call, "s1", peer, nuvv::CALL_SESSION_ACTIVE);
        // Both spies are made after the party joined, so they count what the hangups cause and not
        // the joining.
        QSignalSpy hangups(call.instance.get(), &CallInstance::sessionHangup);
        QSignalSpy states(call.instance.get(), &CallInstance::sessionStateChanged);
        NuvvTest::LogCapture log;
        nuvv::sim::hangupCallSession(call.engine, session, nuvv::HANGUP_REJECTED);
        // Raises the engine's signal directly, a second time and with another reason. The first
        // reason must stand: no further signal, and lastHangupReason() stays 1.
        call.engine->sessionHangup(call.engine, session, nuvv::HANGUP_BUSY);
        QCOMPARE(hangups.count(), 1);
        // The party left the call: the views hear it as a state, once.
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.at(0).at(0).toString(), peer);
        QCOMPARE(states.at(0).at(1).value<nuvv::CALL_SESSION_STATE>(), nuvv::CALL_SESSION_ENDED);
        QCOMPARE(hangups.at(0).at(1).value<nuvv::HANGUP_REASON>(), nuvv::HANGUP_REJECTED);
        QCOMPARE(call.instance->lastHangupReason(), 1);
        QVERIFY(log.messages().join('\n').contains("Dropping duplicate session hangup for session:  \"s1\""));
        // Once hung up, the party can no longer be looked up by its address.
        QVERIFY(!call.instance->session(peer).isValid());
    }

    // The summary first, then the end, then the history record.
    void finishSignalsAndRecord_data()
    {
        QTest::addColumn<bool>("initiate");
        QTest::addColumn<int>("sessionState");
        QTest::addColumn<int>("hangupReason");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<bool>("missed");
        QTest::addColumn<bool>("remotelyAnswered");

        // The two -1 entries are not used, because a call that was never initiated gets no party.
        // Its record shows reason 9 and a duration of 0 although 3000 ms passed.
        QTest::newRow("never initiated") << false << -1 << -1 << qint64(3000) << true << false;
        // A call nobody answered still has a duration: the 4000 ms count from its start, and it is
        // not missed because it was initiated.
        QTest::newRow("initiated, never established") << true << 2 << 5 << qint64(4000) << false << false;
        // Reason 10 marks the call as answered on another device, which makes it neither missed
        // nor in progress here.
        QTest::newRow("answered elsewhere") << true << 2 << 10 << qint64(1000) << false << true;
        QTest::newRow("talked") << true << 5 << 0 << qint64(7000) << false << false;
    }

    void finishSignalsAndRecord()
    {
        QFETCH(bool, initiate);
        QFETCH(int, sessionState);
        QFETCH(int, hangupReason);
        QFETCH(qint64, elapsed);
        QFETCH(bool, missed);
        QFETCH(bool, remotelyAnswered);

        Clock::setForTest(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
        const qint64 start = Clock::nowUtc().toMSecsSinceEpoch();
        Call call = makeCall(true, false, peer + "/laptop");
        if (initiate) {
            nuvv::sim::initiateCall(call.engine);
            nuvv::ICallSession* session = addSession(call, "s1", peer + "/laptop", nuvv::CALL_SESSION_CREATED, true);
            nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_STATE(sessionState));
            // The clock moves between the last state and the hangup, so the elapsed time is
            // exactly the expected duration.
            Clock::advanceForTest(elapsed);
            nuvv::sim::hangupCallSession(call.engine, session, nuvv::HANGUP_REASON(hangupReason));
        } else {
            Clock::advanceForTest(elapsed);
        }

        QStringList order;
        CallData data;
        // Connected after the hangup, so the list holds just what finish() sends.
        connect(call.instance.get(), &CallInstance::stateChanged, this, [&order] { order << "stateChanged"; });
        connect(call.instance.get(), &CallInstance::callQualityFeedbackRequested, this,
                [&order, &data](const CallData& callData) {
                    order << "callQualityFeedbackRequested";
                    data = callData;
                });
        connect(call.instance.get(), &CallInstance::callDestroyed, this,
                [&order](const QString& jid, const QString& id) { order << "callDestroyed " + jid + ' ' + id; });
        const EventStorage::CallEvent event = call.instance->finish();
        // finish() sends these before it returns. callDestroyed carries the address with its
        // device, unlike the record checked below.
        QCOMPARE(order, (QStringList{"stateChanged", "callQualityFeedbackRequested",
                                     "callDestroyed " + peer + "/laptop call-1"}));
        QVERIFY(call.instance->isEnded());

        QCOMPARE(event.type(), 7);
        // The record is filed under the bare address although the call was with "/laptop", so
        // calls to different devices of one person share a conversation.
        QCOMPARE(event.conversationId(), peer);
        QCOMPARE(event.hangupReason(), initiate ? hangupReason : 9);
        QCOMPARE(event.duration(), initiate ? elapsed : 0);
        QCOMPARE(event.isMissed(), missed);
        QCOMPARE(event.wasCallInProgress(), sessionState == 5);
        QCOMPARE(event.wasCallRemotelyAnswered(), remotelyAnswered);
        QCOMPARE(event.capabilityVersion(), 0);

        // Participants are collected from parties that joined, so a call without any has an empty
        // list, not the address it was made for.
        QCOMPARE(data.participants, initiate ? QStringList{peer} : QStringList{});
        // A start time of 0 marks a call that never began; the end time is set all the same.
        QCOMPARE(data.startTime, initiate ? start : 0);
        QCOMPARE(data.endTime, start + elapsed);
        QCOMPARE(data.wasEstablished, sessionState == 5);
        QVERIFY(!data.isOutgoing);
        QVERIFY(!data.hasVideo);
        QCOMPARE(data.hasPhoneSession, initiate);
        // Still answers after finish(), with the clock unchanged since the hangup.
        QCOMPARE(call.instance->callDuration(), initiate ? elapsed : 0);
    }

    // A party reports its state while it is made, before the call knows its id.
    void sessionsAsTheyJoin()
    {
        Call call = makeCall(false);
        nuvv::sim::initiateCall(call.engine);
        QSignalSpy states(call.instance.get(), &CallInstance::sessionStateChanged);
        addSession(call, "s1", peer + "/phone", nuvv::CALL_SESSION_RINGING_REMOTE, false, true);
        // Made, then the ringing call's change for its party, then the party's own state.
        QCOMPARE(states.count(), 3);
        // The first report comes before the wrapper can name the party: empty address, no state.
        // Receivers have to cope with that.
        QCOMPARE(states.at(0).at(0).toString(), QString());
        QCOMPARE(states.at(0).at(1).value<nuvv::CALL_SESSION_STATE>(), nuvv::CALL_SESSION_NONE);
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(states.at(i).at(0).toString(), peer + "/phone");
            QCOMPARE(states.at(i).at(1).value<nuvv::CALL_SESSION_STATE>(), nuvv::CALL_SESSION_RINGING_REMOTE);
        }

        // Twice the same state: reported once.
        const int before = states.count();
        // This party joins after the count was taken, so the five signals below are his two for
        // joining, one for going active, and one for each party when the call gets in progress.
        nuvv::ICallSession* bob = addSession(call, "s2", "bob@talk.zubbapp.example", nuvv::CALL_SESSION_CREATED);
        nuvv::sim::setCallSessionState(bob, nuvv::CALL_SESSION_ACTIVE);
        nuvv::sim::setCallSessionState(bob, nuvv::CALL_SESSION_ACTIVE);
        // Made (2), active (1 + the call's change for both parties).
        QCOMPARE(states.count() - before, 2 + 1 + 2);

        // Bob rejoining, from another device, is still one person for the feedback.
        nuvv::sim::hangupCallSession(call.engine, bob, nuvv::HANGUP_NORMAL);
        addSession(call, "s3", "bob@talk.zubbapp.example/tablet", nuvv::CALL_SESSION_CREATED);
        QSignalSpy summary(call.instance.get(), &CallInstance::callQualityFeedbackRequested);
        call.instance->finish();
        // The first party's "/phone" and the "/tablet" are dropped, which is what makes the two
        // joinings of one person equal. The names keep the order of joining.
        QCOMPARE(summary.first().at(0).value<CallData>().participants, (QStringList{peer, "bob@talk.zubbapp.example"}));
    }

    // A telephone on the line before the call is initiated is listed by the initiation
    // too: it is one party, and with the caller the feedback names two.
    void partyOnTheLineBeforeTheStartCountsOnce()
    {
        const QString number = QStringLiteral("436601000030@phone.zubbapp.example");
        Call call = makeCall(false, false, number);
        // Added before the initiation, unlike in the other tests, so the wrapper meets this party
        // twice.
        addSession(call, "telephone", number, nuvv::CALL_SESSION_RINGING_REMOTE, true);
        nuvv::sim::initiateCall(call.engine);
        QSignalSpy summary(call.instance.get(), &CallInstance::callQualityFeedbackRequested);
        call.instance->finish();
        QCOMPARE(summary.count(), 1);
        const CallData data = summary.first().at(0).value<CallData>();
        // The user is not in this list, so one name is right for a call between two.
        QCOMPARE(data.participants, QStringList{number});
        QVERIFY(data.hasPhoneSession);
    }

    void partiesAndQueries()
    {
        Call call = makeCall(true);
        nuvv::sim::initiateCall(call.engine);
        nuvv::ICallSession* mixer = addSession(call, "m", peer + "/pc", nuvv::CALL_SESSION_ACTIVE, false, true);
        addSession(call, "p", "+4930123@talk.zubbapp.example", nuvv::CALL_SESSION_ACTIVE, true);
        QCOMPARE(call.instance->callerJid(), peer);
        // The call was made without video, yet a party's video counts as present until that party
        // mutes it.
        QVERIFY(call.instance->hasRemoteVideo());
        // A telephone party alone does not make a paid call while someone else is on the line; it
        // becomes one below, when the other party hangs up.
        QVERIFY(!call.instance->isPaidCall());
        QVERIFY(!call.instance->isMixerOnHold());
        QVERIFY(!call.instance->allSessionsRemoteOnHold());
        // The mixer's hold is asked for separately from the question whether all parties hold: the
        // telephone party stays active here.
        nuvv::sim::setCallSessionState(mixer, nuvv::CALL_SESSION_REMOTE_HOLD);
        QVERIFY(call.instance->isMixerOnHold());
        nuvv::sim::setRemoteVideoMuted(mixer, true);
        QVERIFY(!call.instance->hasRemoteVideo());
        QVERIFY(!call.instance->hasVideo());
        nuvv::sim::hangupCallSession(call.engine, mixer, nuvv::HANGUP_NORMAL);
        QVERIFY(call.instance->isPaidCall());
        QVERIFY(!call.instance->allSessionsRemoteOnHold());

        // Inviting: not a conference, nobody already in the call; text only to numbers.
        QVERIFY(!call.instance->addParticipant("+4930123@talk.zubbapp.example"));
        QVERIFY(!call.instance->addParticipant("group@conference.talk.zubbapp.example"));
        QVERIFY(call.instance->addParticipant("+4940999@talk.zubbapp.example", "Office"));
        QVERIFY(call.instance->addParticipant("carl@talk.zubbapp.example", "ignored"));
        const auto invitations = nuvv::sim::engineCalls(m_fixture.engineSession, "addParticipant");
        // Four invitations were tried, but the refused two never reached the engine.
        QCOMPARE(invitations.size(), 2);
        QCOMPARE(invitations.at(0).arguments, (QVariantList{"+4940999@talk.zubbapp.example", "Office"}));
        // The text given for an address that is no telephone number is dropped and arrives as an
        // invalid value, not as an empty text.
        QCOMPARE(invitations.at(1).arguments, (QVariantList{"carl@talk.zubbapp.example", QVariant()}));
        // This party hung up earlier, so there is no session to end and the answer is false.
        QVERIFY(!call.instance->hangupSessionByJid(peer, nuvv::HANGUP_NORMAL));
        QVERIFY(call.instance->hangupSessionByJid("+4930123@talk.zubbapp.example", nuvv::HANGUP_NORMAL));
    }

    void activeSpeaker()
    {
        Call call = makeCall(false);
        nuvv::sim::initiateCall(call.engine);
        nuvv::ICallSession* anna = addSession(call, "a", peer, nuvv::CALL_SESSION_ACTIVE);
        nuvv::ICallSession* bob = addSession(call, "b", "bob@talk.zubbapp.example", nuvv::CALL_SESSION_ACTIVE);
        QSignalSpy speakers(call.instance.get(), &CallInstance::activeSpeakerSessionChanged);
        nuvv::sim::setActiveSpeaker(call.engine, anna);
        nuvv::sim::setActiveSpeaker(call.engine, anna);
        nuvv::sim::setActiveSpeaker(call.engine, bob);
        nuvv::sim::setActiveSpeaker(call.engine, nullptr);
        // Four changes give three signals, since naming the same speaker twice is reported once.
        QCOMPARE(speakers.count(), 3);
        // The new speaker comes first and the former one second. An empty address stands for
        // nobody, at the start and after the null session.
        QCOMPARE(speakers.at(0), (QList<QVariant>{peer, QString()}));
        QCOMPARE(speakers.at(1), (QList<QVariant>{"bob@talk.zubbapp.example", peer}));
        QCOMPARE(speakers.at(2), (QList<QVariant>{QString(), "bob@talk.zubbapp.example"}));
    }

    void conferenceJidMutesVideo()
    {
        Call call = makeCall(false, true);
        QVERIFY(!call.instance->isVideoMuted());
        QSignalSpy updated(call.instance.get(), &CallInstance::conferenceJidUpdated);
        // Turning into a conference mutes the user's video without a request, and the engine is
        // told so.
        nuvv::sim::changeConferenceJid(call.engine, "room7@conference.talk.zubbapp.example");
        QCOMPARE(updated.count(), 1);
        QVERIFY(call.instance->isConference());
        QVERIFY(call.instance->isVideoMuted());
        QCOMPARE(nuvv::sim::engineCalls(m_fixture.engineSession, "setVideoMuted").last().arguments,
                 QVariantList{true});
        QVERIFY(call.instance->setConferenceJid("room8@conference.talk.zubbapp.example"));
    }

    void forwardedSessionsOfOutgoingCalls_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::newRow("outgoing") << false;
        QTest::newRow("incoming") << true;
    }

    void forwardedSessionsOfOutgoingCalls()
    {
        QFETCH(bool, incoming);
        Call call = makeCall(incoming);
        nuvv::sim::initiateCall(call.engine);
        nuvv::ICallSession* session = addSession(call, "s1", peer, nuvv::CALL_SESSION_RINGING_REMOTE);
        // The target comes with a device part, "/x", but the invitation goes to the bare address
        // and keeps the display name.
        nuvv::sim::forwardCallSession(call.engine, session, "+4930555@talk.zubbapp.example/x", "Reception");
        const auto invitations = nuvv::sim::engineCalls(m_fixture.engineSession, "addParticipant");
        // Just the caller's side follows a forwarding by inviting the new party; for an incoming
        // call nothing is sent.
        QCOMPARE(invitations.size(), incoming ? 0 : 1);
        if (!incoming)
            QCOMPARE(invitations.first().arguments, (QVariantList{"+4930555@talk.zubbapp.example", "Reception"}));
    }

    void localVideoAndMute()
    {
        Call call = makeCall(false, true);
        QSignalSpy videoMuted(call.instance.get(), &CallInstance::localVideoMutedChanged);
        QSignalSpy muted(call.instance.get(), &CallInstance::mutedChanged);
        nuvv::sim::setLocalVideoMuted(call.engine, true);
        QCOMPARE(videoMuted.last().at(0).toBool(), true);
        call.instance->setMuted(true);
        QVERIFY(call.instance->isMuted());
        QCOMPARE(muted.count(), 1);
        // The engine reports the camera the user turns on or off.
        QVERIFY(call.instance->setMuteVideo(false));
        QVERIFY(!call.instance->isVideoMuted());
        QCOMPARE(videoMuted.last().at(0).toBool(), false);
        const int reported = videoMuted.count();
        // Asking for the state already set succeeds but gives no second signal.
        QVERIFY(call.instance->setMuteVideo(false));
        QCOMPARE(videoMuted.count(), reported);
    }

    // Frames of other calls, null objects and unknown parties change nothing.
    void strayEngineSignals()
    {
        // This call is never initiated, so its state has to be None after the whole series.
        Call call = makeCall(false);
        Call other = makeCall(false, false, "bob@talk.zubbapp.example");
        QSignalSpy initiated(call.instance.get(), &CallInstance::callInitiated);
        QSignalSpy states(call.instance.get(), &CallInstance::sessionStateChanged);
        QSignalSpy hangups(call.instance.get(), &CallInstance::sessionHangup);
        QSignalSpy frames(call.instance.get(), &CallInstance::localFrameReceived);
        QSignalSpy speakers(call.instance.get(), &CallInstance::activeSpeakerSessionChanged);
        nuvv::ICallSession* stranger = addSession(other, "x", "bob@talk.zubbapp.example", nuvv::CALL_SESSION_ACTIVE);

        // The signals of the first call are raised by hand with a foreign call, a foreign party or
        // null, which a normal course would not produce.
        call.engine->callInitiated(other.engine, false);
        call.engine->callInitiated(nullptr, false);
        call.engine->sessionAdded(call.engine, nullptr);
        call.engine->sessionAdded(other.engine, stranger);
        call.engine->sessionHangup(call.engine, nullptr, nuvv::HANGUP_NORMAL);
        call.engine->sessionHangup(call.engine, stranger, nuvv::HANGUP_NORMAL);
        call.engine->activeSpeakerChanged(call.engine, stranger);
        call.engine->localFrameReceived(nullptr);
        call.engine->conferenceJidChanged(other.engine, nullptr);
        call.engine->sessionForwarded(other.engine, stranger, nullptr, nullptr);
        call.engine->localVideoMutedChanged(nullptr);
        // Counts cannot be negative, so a sum of 0 means that none of the five signals was sent.
        QCOMPARE(initiated.count() + states.count() + hangups.count() + frames.count() + speakers.count(), 0);
        QCOMPARE(call.instance->state(), CallInstance::None);
        QVERIFY(!call.instance->session(QString()).isValid());
        QVERIFY(!call.instance->hangupSessionByJid(QString(), nuvv::HANGUP_NORMAL));

        // A call without engine call answers empty and does nothing.
        CallInstance empty(nullptr);
        QVERIFY(empty.jid().isEmpty());
        QVERIFY(!empty.accept(true));
        QVERIFY(!empty.endCall());
        // Without an engine call the video counts as muted, so a view has no picture to expect.
        QVERIFY(empty.isVideoMuted());
        // Must get through without an engine call to read from; the record is not looked at.
        empty.finish();
    }

    // After the call is finished, a party that still exists reaches nothing.
    void sessionsDetachWhenTheCallEnds()
    {
        Call call = makeCall(false);
        nuvv::sim::initiateCall(call.engine);
        nuvv::ICallSession* session = addSession(call, "s1", peer, nuvv::CALL_SESSION_RINGING_REMOTE);
        // Finished while the party is still ringing, so both its state signals and the running
        // ring timeout have to be cut off.
        call.instance->finish();
        QSignalSpy states(call.instance.get(), &CallInstance::sessionStateChanged);
        nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_ACTIVE);
        // The change before this meets a finished wrapper, the one after it a destroyed one. The
        // engine's party must not hold on to either.
        call.instance.reset();
        nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_REMOTE_HOLD);
        QCOMPARE(states.count(), 0);
        // Longer than the scaled ring timeout of 60 ms, so a timer that was still running would
        // have hung up the party by now.
        QTest::qWait(200);
        QVERIFY(nuvv::sim::engineCalls(m_fixture.engineSession, "hangupSession").isEmpty());
        nuvv::sim::destroyCall(call.engine);
    }

    // Every frame is copied whole: the video frame holds the engine's bytes.
    void videoFrames_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("even") << QSize(320, 240);
        // An odd width and height show up a copy that counts on even sides.
        QTest::newRow("odd") << QSize(175, 99);
    }

    void videoFrames()
    {
        QFETCH(QSize, size);
        Call call = makeCall(false, true);
        // Listens to the engine itself, beside the wrapper, and so gives the bytes to compare
        // with.
        FrameTap tap(call.engine);
        // Null in place of a party sets the size of the user's own camera frames; with a party it
        // is the size of what that party sends.
        nuvv::sim::setCallFrameSize(call.engine, nullptr, size.width(), size.height());
        nuvv::sim::initiateCall(call.engine);
        nuvv::ICallSession* session = addSession(call, "s1", peer, nuvv::CALL_SESSION_ACTIVE);
        nuvv::sim::setCallFrameSize(call.engine, session, 64, 36);

        QSignalSpy localSizes(call.instance.get(), &CallInstance::localFrameSizeChanged);
        QSignalSpy localFrames(call.instance.get(), &CallInstance::localFrameReceived);
        QSignalSpy remoteSizes(call.instance.get(), &CallInstance::remoteFrameSizeChanged);
        QSignalSpy remoteFrames(call.instance.get(), &CallInstance::remoteFrameReceived);
        QVERIFY(localFrames.wait(5000));
        QCOMPARE(localSizes.first().at(0).toSize(), size);
        const talk::VideoFrame frame = localFrames.last().at(0).value<talk::VideoFrame>();
        QCOMPARE(frame.size(), size);
        // Spy and tap both hold their latest frame, and the event loop does not run between the
        // wait and this line, so the same frame is compared.
        QCOMPARE(frame.data(), tap.bytes);

        // The other side's frames come on their own schedule and may not be there yet when the
        // first camera frame is.
        QTRY_VERIFY(!remoteFrames.isEmpty());
        QCOMPARE(remoteSizes.first().at(0).toSize(), QSize(64, 36));
        QCOMPARE(remoteFrames.last().at(0).value<talk::VideoFrame>().size(), QSize(64, 36));

        QSignalSpy remoteMuted(call.instance.get(), &CallInstance::remoteVideoMutedChanged);
        nuvv::sim::setRemoteVideoMuted(session, true);
        QCOMPARE(remoteMuted.last().at(0).toBool(), true);
        // Destroyed while the wrapper and the tap still exist, so both go away after the engine
        // call they were connected to.
        nuvv::sim::destroyCall(call.engine);
    }
};

NUVV_TEST_MAIN(TestCallInstance)

#include "tst_callinstance.moc"
