/*
 * Drives CallsModel with a simulated call engine and checks the rows it shows for the user's own
 * calls and for group conversations with a call going on. A test starts calls through m_script or
 * changes the simulated world with nuvv::sim functions, then reads the rows back by JID and role.
 * One signed-in factory serves the whole suite, while every test gets a fresh model with a model
 * tester attached. Tests that check durations freeze the clock and move it by hand, and then wait
 * for the call's next tick before they look at the text.
 */
#include "signedin.h"
#include "support/core/callscript.h"
#include "testmain.h"

#include "models/callsmodel.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/clock.h"
#include "util/formatting.h"

#include "nuvv/imediaengine.h"
#include "sim/jid.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItem>

#include <memory>

using Model = CallsModel;
using NuvvTest::CallScript;
using talk::CallInstance;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString group = QStringLiteral("g1@conference.talk.zubbapp.example");
const QString otherGroup = QStringLiteral("g2@conference.talk.zubbapp.example");
// A fixed start for the test clock, so that expected durations don't depend on real time.
const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

nuvv::sim::GroupChatCallSpec groupCall(const QString& conversation)
{
    // The first two characters are enough to keep the groups apart: g1@... gives k-g1 and g2@...
    // gives k-g2.
    return {conversation, conversation + QStringLiteral("/call"), QStringLiteral("k-") + conversation.left(2)};
}

} // namespace

class TestCallsModel : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the tester goes before the model it watches, and
    // the model before the factory whose objects it was built with. Keep this order when adding
    // members.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<CallsModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    CallScript m_script;

    talk::MediaEngine* media() const { return m_factory->mediaEngine(); }
    // Null when the model has no rows, since the section goes with its last row; check before use.
    QStandardItem* header() const { return m_model->findSectionItem(0); }
    QStringList rowIds() const { return NuvvTest::sectionIds(m_model.get()); }
    int rows() const { return rowIds().size(); }
    QVariant data(const QString& jid, int role) const { return NuvvTest::sectionData(m_model.get(), jid, role); }
    QString text(const QString& jid) const { return data(jid, Model::DetailsRole).toString(); }
    int state(const QString& jid) const { return data(jid, Model::StateRole).toInt(); }
    // Expected text of a held call: the formatted duration, two spaces and the hold mark.
    static QString held(qint64 ms) { return Util::formatDuration(ms) + QStringLiteral("  On Hold"); }

    void setDevices(nuvv::MEDIA_DEVICE_TYPE kind, const QList<nuvv::sim::DeviceSpec>& devices)
    {
        // Every kind other than the camera is waited for on the audio input signal, so this helper
        // suits cameras and microphones only.
        QSignalSpy changed(media(), kind == nuvv::MEDIA_DEVICE_CAMERA ? &talk::MediaEngine::videoDeviceListChanged
                                                                      : &talk::MediaEngine::audioInputDeviceListChanged);
        nuvv::sim::setDevices(kind, devices);
        // wait() counts only signals that arrive while it runs, so the new list has to be reported
        // through the event loop and not from inside setDevices().
        QVERIFY(changed.wait(5000));
    }
    // The engine moved its focus to `focused`: both calls hear of it.
    void moveFocus(nuvv::ICallInstance* focused, nuvv::ICallInstance* other, const QString& jid)
    {
        // The JID has to be that of the focused call. The engine's own notice follows, with the
        // call that loses the focus as its first argument.
        QVERIFY(media()->setFocus(jid));
        m_script.session()->mediaEngine()->callReplaced(other, focused);
    }

private slots:
    void initTestCase()
    {
        qputenv("ZUBB_TIME_SCALE", "1000");
        nuvv::sim::resetWorld();
        nuvv::sim::setAudioOutputEnabled(false);
        m_factory = NuvvTest::signedInFactory(me);
        // A failure here ends initTestCase(), and Qt Test then runs none of the tests, which all
        // need the factory.
        QVERIFY(m_factory);
        // Has to come after signing in, because the script works on the newest engine session.
        m_script = CallScript(NuvvTest::newestEngineSession(), m_factory->talk());
        media()->loadSettings();
    }
    void init()
    {
        // A new model for each test starts without rows or a header, so row counts and signal
        // counts begin at zero.
        m_model = std::make_unique<CallsModel>(m_factory->talk(), m_factory->accountsController());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
    }
    void cleanup()
    {
        // The script is reset but used again by the next test, on the same session. The tester has
        // to go before its model, and the clock is released so that a frozen time doesn't reach
        // the next test.
        m_script.reset();
        m_tester.reset();
        m_model.reset();
        Clock::resetForTest();
    }
    void cleanupTestCase() { m_factory.reset(); }

    void incomingCallIsAnsweredAndHeld()
    {
        // With the clock frozen, the answered call below reads a duration of exactly 0 until the
        // test moves the time.
        Clock::setForTest(noon);
        QSignalSpy rootChanged(m_model.get(), &CallsModel::rootIndexChanged);
        nuvv::ICallInstance* call = m_script.call(QStringLiteral("c1"), anna, true);
        nuvv::ICallSession* caller = CallScript::party(call, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_RINGING);

        QCOMPARE(rowIds(), QStringList{anna});
        // The first row brings the section header with it, and the signal hands over the header's
        // index.
        QCOMPARE(rootChanged.count(), 1);
        QCOMPARE(rootChanged.at(0).at(0).value<QModelIndex>(), header()->index());
        QCOMPARE(header()->text(), QStringLiteral("Calls and active conversations"));
        QCOMPARE(text(anna), QStringLiteral("Incoming call"));
        QCOMPARE(state(anna), int(CallInstance::Ringing));
        QVERIFY(data(anna, Model::IncomingRole).toBool());
        QVERIFY(!data(anna, Model::GroupRole).toBool());
        QVERIFY(!data(anna, Model::PaidCallRole).toBool());
        QCOMPARE(data(anna, Qt::SizeHintRole).toSize(), QSize(0, 45));
        QCOMPARE(data(anna, Model::NameRole).toString(), QStringLiteral("anna"));
        // The service locator's own model shows the same call.
        QVERIFY(m_factory->callsModel()->item(anna, 0));

        nuvv::sim::setCallSessionState(caller, nuvv::CALL_SESSION_ACTIVE);
        QCOMPARE(state(anna), int(CallInstance::InProgress));
        QCOMPARE(text(anna), Util::formatDuration(0));
        Clock::advanceForTest(5000);
        CallInstance* wrapper = media()->callInstance(anna);
        QSignalSpy ticked(wrapper, &CallInstance::callDurationChanged);
        // Moving the clock doesn't touch the row by itself; the text follows with the next tick of
        // the call, so the test waits for one.
        QVERIFY(ticked.wait(5000));
        QCOMPARE(text(anna), Util::formatDuration(5000));
        // The clock still stands at 5000 ms, so a text of 65000 ms can only come from the signal's
        // argument.
        emit wrapper->callDurationChanged(65000);
        QCOMPARE(text(anna), Util::formatDuration(65000));

        // Held by the other side, then back.
        nuvv::sim::setCallSessionState(caller, nuvv::CALL_SESSION_REMOTE_HOLD);
        // Back to 5000: on a change of state the duration is taken from the call again, not from
        // the last tick shown.
        QCOMPARE(text(anna), held(5000));
        QCOMPARE(state(anna), int(CallInstance::OnHold));
        // OnHold has two causes, and this role tells them apart: it's false when the other side
        // holds the call and true when the focus has moved to another call.
        QVERIFY(!data(anna, Model::HeldByFocusRole).toBool());
        nuvv::sim::setCallSessionState(caller, nuvv::CALL_SESSION_ACTIVE);
        QCOMPARE(text(anna), Util::formatDuration(5000));
        QCOMPARE(state(anna), int(CallInstance::InProgress));

        // A second call takes the focus: the first one is held by the user.
        nuvv::ICallInstance* second = m_script.call(QStringLiteral("c2"), bob, false);
        QCOMPARE(text(bob), QStringLiteral("Outgoing call"));
        QCOMPARE(rootChanged.count(), 2);
        CallScript::party(second, QStringLiteral("s2"), bob, nuvv::CALL_SESSION_ACTIVE);
        moveFocus(second, call, bob);
        QCOMPARE(text(anna), held(5000));
        // The session of this call is still active; losing the focus is enough to show it as held.
        QCOMPARE(state(anna), int(CallInstance::OnHold));
        QVERIFY(data(anna, Model::HeldByFocusRole).toBool());
        QVERIFY(!data(bob, Model::HeldByFocusRole).toBool());
        moveFocus(call, second, anna);
        QVERIFY(!data(anna, Model::HeldByFocusRole).toBool());
        QVERIFY(data(bob, Model::HeldByFocusRole).toBool());
        QCOMPARE(state(bob), int(CallInstance::OnHold));
        // Rows stay in the order in which the calls began, wherever the focus goes.
        QCOMPARE(rowIds(), (QStringList{anna, bob}));
    }

    void callFlagsFollowTheCall()
    {
        nuvv::ICallInstance* call = m_script.call(QStringLiteral("c1"), anna, false);
        CallScript::party(call, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_ACTIVE);
        // Audio is muted through the application's wrapper, while the video state below comes from
        // the engine's side; both have to reach the row.
        media()->callInstance(anna)->setMuted(true);
        QVERIFY(data(anna, Model::MutedRole).toBool());
        // Unmuting first makes the later mute a real change, so the role is seen in both states.
        nuvv::sim::setLocalVideoMuted(call, false);
        QVERIFY(!data(anna, Model::VideoMutedRole).toBool());
        nuvv::sim::setLocalVideoMuted(call, true);
        QVERIFY(data(anna, Model::VideoMutedRole).toBool());

        const QString number = QStringLiteral("+4930123@talk.zubbapp.example");
        nuvv::ICallInstance* paid = m_script.call(QStringLiteral("c2"), number, false);
        nuvv::sim::CallSessionSpec phone;
        phone.id = QStringLiteral("p1");
        phone.jid = number;
        // This flag on the call's session is what marks the row as paid; the call with anna has no
        // such session and stays unmarked.
        phone.phone = true;
        nuvv::sim::addCallSession(paid, phone);
        QVERIFY(data(number, Model::PaidCallRole).toBool());
        QVERIFY(!data(anna, Model::PaidCallRole).toBool());
    }

    void endedCallsLeave()
    {
        QSignalSpy rootChanged(m_model.get(), &CallsModel::rootIndexChanged);
        nuvv::ICallInstance* single = m_script.call(QStringLiteral("c1"), anna, false);
        nuvv::ICallInstance* groupCallOfUser = m_script.call(QStringLiteral("c2"), group, false);
        // The group now has two reasons for a row, the user's own call and the active
        // conversation. It still gets just one, and the conversation role stays false while the
        // user takes part.
        nuvv::sim::setActiveGroupChatCalls(m_script.session(), {groupCall(group)});
        QCOMPARE(rowIds(), (QStringList{anna, group}));
        QVERIFY(data(group, Model::GroupRole).toBool());
        QVERIFY(!data(group, Model::ActiveConversationRole).toBool());

        nuvv::sim::destroyCall(single);
        QCOMPARE(rowIds(), QStringList{group});

        // The user leaves a group call that the others go on with.
        nuvv::sim::destroyCall(groupCallOfUser);
        QCOMPARE(rowIds(), QStringList{group});
        QCOMPARE(text(group), QStringLiteral("Active call"));
        // The row outlives the user's call because the group is still in the active list; only its
        // text and role change.
        QVERIFY(data(group, Model::ActiveConversationRole).toBool());

        // A group call the user is not in.
        nuvv::sim::setActiveGroupChatCalls(m_script.session(), {groupCall(group), groupCall(otherGroup)});
        QCOMPARE(rowIds(), (QStringList{group, otherGroup}));
        QCOMPARE(text(otherGroup), QStringLiteral("Active call"));
        QVERIFY(data(otherGroup, Model::ActiveConversationRole).toBool());
        // One signal for each row that was added: anna, group and otherGroup. Ended calls and the
        // change of the group's row raise none.
        QCOMPARE(rootChanged.count(), 3);

        // Each call passes the complete list, so a group that is left out counts as ended.
        nuvv::sim::setActiveGroupChatCalls(m_script.session(), {groupCall(otherGroup)});
        QCOMPARE(rowIds(), QStringList{otherGroup});
        nuvv::sim::setActiveGroupChatCalls(m_script.session(), {});
        QCOMPARE(rows(), 0);
        QVERIFY(!header());
    }

    // The engine replaces a call: the old one ends while the new one runs.
    void replacedCallKeepsTheRow()
    {
        nuvv::ICallInstance* first = m_script.call(QStringLiteral("c1"), anna, true);
        nuvv::sim::CallSpec replacing;
        replacing.id = QStringLiteral("c2");
        replacing.remoteJid = anna;
        replacing.incoming = true;
        // Links the new call to c1. Both have anna's JID, so they share a single row.
        replacing.replacedCallId = QStringLiteral("c1");
        nuvv::ICallInstance* second = m_script.call(replacing);
        CallScript::party(second, QStringLiteral("s2"), anna, nuvv::CALL_SESSION_ACTIVE);
        // The row must not go with the first call, since the second one still runs under the same
        // JID.
        nuvv::sim::destroyCall(first);
        QCOMPARE(rowIds(), QStringList{anna});
        QCOMPARE(state(anna), int(CallInstance::InProgress));
        nuvv::sim::destroyCall(second);
        QCOMPARE(rows(), 0);
    }

    void conferenceJidMovesTheRow()
    {
        Clock::setForTest(noon);
        const QString pending = QStringLiteral("pending@conference.talk.zubbapp.example");
        nuvv::ICallInstance* call = m_script.call(QStringLiteral("c1"), pending, false);
        QCOMPARE(rowIds(), QStringList{pending});
        nuvv::sim::changeConferenceJid(call, group);
        // The old JID has to disappear as the new one arrives; a leftover row would show up as a
        // second entry here.
        QCOMPARE(rowIds(), QStringList{group});
        // The call's signals reach the row under its new JID.
        CallScript::party(call, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_ACTIVE);
        QCOMPARE(state(group), int(CallInstance::InProgress));
        QCOMPARE(text(group), Util::formatDuration(media()->callInstance(group)->callDuration()));
        nuvv::sim::destroyCall(call);
        QCOMPARE(rows(), 0);
    }

    // A group made from a one-to-one call takes it over while the engine still names the
    // contact: the group's row follows the call's clock and marks, and goes with the call.
    void callMadeIntoAGroupKeepsItsRow()
    {
        Clock::setForTest(noon);
        nuvv::ICallInstance* call = m_script.call(QStringLiteral("c1"), anna, false);
        CallScript::party(call, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_ACTIVE);
        // Goes straight to the media engine, with the new JID first and the old one second. The
        // simulated call is left as it was, unlike with changeConferenceJid().
        media()->updatedConferenceJid(group, anna, false);
        QCOMPARE(rowIds(), QStringList{group});

        // The wrapper is now found under the group's JID, and the row has to follow the signals of
        // this same object.
        CallInstance* wrapper = media()->callInstance(group);
        Clock::advanceForTest(7000);
        QSignalSpy ticked(wrapper, &CallInstance::callDurationChanged);
        QVERIFY(ticked.wait(5000));
        QCOMPARE(text(group), Util::formatDuration(7000));
        wrapper->setMuted(true);
        QVERIFY(data(group, Model::MutedRole).toBool());

        // The end of the call concerns the group's row, although the call was started with anna's
        // JID.
        nuvv::sim::destroyCall(call);
        QCOMPARE(rows(), 0);
    }

    void participantChanges()
    {
        m_script.receiveConversation(group, {me, anna, bob});
        m_script.call(QStringLiteral("c1"), group, false);
        QCOMPARE(rowIds(), QStringList{group});
        // Someone else leaves: the row stays.
        m_script.changeParticipants(group, {me, anna});
        QCOMPARE(rowIds(), QStringList{group});
        // The user is dropped.
        m_script.changeParticipants(group, {anna});
        // The call itself was never ended: a participant list without the user's own JID is enough
        // to remove the row.
        QCOMPARE(rows(), 0);

        // A change in a group with a call going on keeps its row.
        nuvv::sim::setActiveGroupChatCalls(m_script.session(), {groupCall(otherGroup)});
        m_script.changeParticipants(otherGroup, {me, anna});
        QCOMPARE(rowIds(), QStringList{otherGroup});
        QCOMPARE(text(otherGroup), QStringLiteral("Active call"));
    }

    void devicesComeAndGo()
    {
        const QList<nuvv::sim::DeviceSpec> camera{{QStringLiteral("cam1"), QStringLiteral("Camera"), true, true}};
        const QList<nuvv::sim::DeviceSpec> microphone{{QStringLiteral("mic1"), QStringLiteral("Microphone"), true, true}};
        // The devices are there before the rows, so new rows have to pick up the current state and
        // not just later changes.
        setDevices(nuvv::MEDIA_DEVICE_CAMERA, camera);
        setDevices(nuvv::MEDIA_DEVICE_MICROPHONE, microphone);
        m_script.call(QStringLiteral("c1"), anna, true);
        nuvv::sim::setActiveGroupChatCalls(m_script.session(), {groupCall(otherGroup)});
        // One call of the user and one conversation the user isn't in: device changes have to
        // reach both kinds of row.
        const QStringList both{anna, otherGroup};
        QCOMPARE(rowIds(), both);
        QVERIFY(data(anna, Model::CameraAvailableRole).toBool());
        QVERIFY(data(anna, Model::MicrophoneAvailableRole).toBool());

        setDevices(nuvv::MEDIA_DEVICE_CAMERA, {});
        for (const QString& jid : both) {
            // Compared with QVariant(false) and not through toBool(), because an unset role would
            // also convert to false.
            QCOMPARE(data(jid, Model::CameraAvailableRole), QVariant(false));
            QCOMPARE(data(jid, Model::MicrophoneAvailableRole), QVariant(true));
        }
        setDevices(nuvv::MEDIA_DEVICE_MICROPHONE, {});
        for (const QString& jid : both)
            QCOMPARE(data(jid, Model::MicrophoneAvailableRole), QVariant(false));

        setDevices(nuvv::MEDIA_DEVICE_CAMERA, camera);
        setDevices(nuvv::MEDIA_DEVICE_MICROPHONE, microphone);
        for (const QString& jid : both)
            QVERIFY(data(jid, Model::CameraAvailableRole).toBool() && data(jid, Model::MicrophoneAvailableRole).toBool());
    }

    void badInputIsIgnored()
    {
        nuvv::ICallInstance* call = m_script.call(QStringLiteral("c1"), anna, true);
        // Created after the call, so its count starts at 0 and any signal from the calls below
        // would show.
        QSignalSpy rootChanged(m_model.get(), &CallsModel::rootIndexChanged);
        // No call instance, an empty JID, a JID with a resource for a known call.
        m_model->callInitiated(bob);
        m_model->callInitiated(QString());
        // The resource must not make this look like another call and add a second row for anna.
        m_model->callInitiated(anna + QStringLiteral("/desk"));
        m_model->callDestroyed(bob);
        m_model->callDestroyed(QString());
        m_model->conferenceJidUpdated(bob, otherGroup);
        m_model->conferenceJidUpdated(QString(), QString());
        QCOMPARE(rowIds(), QStringList{anna});
        QCOMPARE(rootChanged.count(), 0);

        // The call still runs.
        m_model->callDestroyed(anna + QStringLiteral("/desk"));
        QCOMPARE(rowIds(), QStringList{anna});
        nuvv::sim::destroyCall(call);
        // The row has already gone with the call, so this is a repeated notice and has to do
        // nothing.
        m_model->callDestroyed(anna);
        QCOMPARE(rows(), 0);

        // A model that never saw the call: the call's signals find no row.
        nuvv::ICallInstance* unseen = m_script.call(QStringLiteral("c2"), bob, false);
        // Built while the call is already running: the constructor doesn't collect existing calls,
        // so this model starts empty and has to stay so when the call's signals arrive.
        CallsModel late(m_factory->talk(), m_factory->accountsController());
        QAbstractItemModelTester tester(&late);
        CallScript::party(unseen, QStringLiteral("s2"), bob, nuvv::CALL_SESSION_ACTIVE);
        emit media()->callInstance(bob)->callDurationChanged(1000);
        QCOMPARE(late.rowCount(), 0);
        nuvv::sim::destroyCall(unseen);
        QCOMPARE(late.rowCount(), 0);
    }

    // Last: the suite's session logs in again.
    void newLoginEmptiesTheModel()
    {
        // One row of each kind, so the test shows that a new login drops active conversations as
        // well as the user's calls.
        nuvv::sim::setActiveGroupChatCalls(m_script.session(), {groupCall(otherGroup)});
        m_script.call(QStringLiteral("c1"), anna, true);
        QCOMPARE(rows(), 2);
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        m_script.session()->loginCompleted(nuvv::sim::jid(me).get());
        // The rows go in one model reset, and views have to drop the indexes they hold.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(rows(), 0);
        // The list of known JIDs has to be emptied along with the items, or the two would disagree
        // after the login.
        QVERIFY(m_model->ids().isEmpty());
    }
};

NUVV_TEST_MAIN(TestCallsModel)
#include "tst_callsmodel.moc"
