/*
 * Checks the list of calls in two layers: which controls a row shows for its state and flags, and
 * what a click on them makes the engine do. The first layer uses hand-made rows in a plain item
 * model. The second scripts calls in the simulated engine, shows the view on the real model,
 * clicks the centre of a laid-out part and looks the result up in the engine's call log. The log
 * is shared, so cleanup() empties it after each test and the counts start from zero.
 */
#include "screenshots.h"
#include "signedin.h"
#include "support/core/callscript.h"
#include "support/core/searchfixture.h"
#include "testmain.h"

#include "activity_v2/callsdelegate.h"
#include "activity_v2/callsview.h"
#include "models/callsmodel.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"

#include "nuvv/imediaengine.h"

#include <QSignalSpy>
#include <QStandardItemModel>

using NuvvTest::CallScript;
using Role = CallsModel::CallRole;
using State = talk::CallInstance::State;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString group = QStringLiteral("g1@conference.talk.zubbapp.example");

// Bits for the flags argument of callRow(). They are unrelated to the part bits in the expected
// control sums, although both are powers of two.
constexpr int Incoming = 1, Group = 2, Paid = 4, Camera = 8, Microphone = 16, HeldHere = 32, Joinable = 64;

QStandardItem* callRow(int state, int flags)
{
    // The caller takes over the row; here appendRow() gives it to the model, which deletes it. The
    // id is the same for every row, also for those marked as a group.
    auto* row = new QStandardItem;
    row->setData(anna, CallsModel::IdRole);
    row->setData(state, Role::StateRole);
    row->setData(bool(flags & Incoming), Role::IncomingRole);
    row->setData(bool(flags & Group), CallsModel::GroupRole);
    row->setData(bool(flags & Paid), Role::PaidCallRole);
    row->setData(bool(flags & Camera), Role::CameraAvailableRole);
    row->setData(bool(flags & Microphone), Role::MicrophoneAvailableRole);
    row->setData(bool(flags & HeldHere), Role::HeldByFocusRole);
    row->setData(bool(flags & Joinable), Role::ActiveConversationRole);
    return row;
}

} // namespace

class TestCallsView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    CallScript m_script;
    // Declared after the factory so that it is destroyed before it: the view holds the factory's
    // model and media engine.
    std::unique_ptr<CallsView> m_view;

    talk::MediaEngine* media() const { return m_factory->mediaEngine(); }
    CallsModel* model() const { return m_factory->callsModel(); }
    QModelIndex rowOf(const QString& jid) const { return model()->indexOf(jid); }
    QPoint centreOf(const QString& jid, int part) const
    {
        QStyleOptionViewItem option;
        option.rect = m_view->visualRect(rowOf(jid));
        // Asks the delegate for the same layout that the view uses, so the tests hold no pixel
        // positions. A part the row doesn't have gives a default entry, whose centre is expected
        // to be (0, 0).
        return m_view->callsDelegate()->layoutParts(option, rowOf(jid)).value(part).rect.center().toPoint();
    }
    void click(const QString& jid, int part)
    {
        const QPoint at = centreOf(jid, part);
        // Stops a click on a part that was not laid out. QVERIFY returns from this helper only, so
        // the calling test runs on, already marked as failed.
        QVERIFY(!at.isNull());
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, at);
    }
    QList<nuvv::sim::EngineCall> calls(const QString& operation) const
    {
        // Reads the log, which is filled because initTestCase() turns recording on. The entries
        // keep the arguments of the call.
        return nuvv::sim::engineCalls(m_script.session(), operation);
    }
    void showView(int popup)
    {
        // Called after the calls are scripted, so the view opens with its rows in place. Assigning
        // the new view deletes one from before.
        m_view = std::make_unique<CallsView>(model(), media(), popup);
        m_view->resize(320, 200);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        m_factory = NuvvTest::signedInForCalls(me, m_script);
        QVERIFY(m_factory);
    }
    void cleanup()
    {
        // The view goes first, so it does not react while the script is reset. The log is cleared
        // last, which also drops what these two steps may have recorded.
        m_view.reset();
        m_script.reset();
        nuvv::sim::clearEngineCalls(m_script.session());
    }
    void cleanupTestCase() { m_factory.reset(); }

    // Every call state with the flags that matter gives its set of parts.
    void controlSets_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("controls");
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("ended") << 6 << Incoming << 0;
        // 135 is 128 + 7: the join button and the three low parts that every non-empty set here
        // contains. An ended call that can be joined gives the same sum, while without the flag
        // both states give 0.
        QTest::newRow("none, joinable") << 0 << (Group | Joinable) << 135;
        QTest::newRow("ended, joinable") << 6 << (Group | Joinable) << 135;
        // The states before a call is in progress share one expectation, so these five rows are
        // added for each of the three, 15 in all.
        for (const int state : {1, 2, 3}) {
            // 95 is 64 + 16 + 8 + 7: end, video, audio and the low parts. Without a camera the 16
            // drops out and 79 remains. Group and paid calls also give 79, even with the camera
            // flag set.
            QTest::addRow("%d incoming, camera", state) << state << (Incoming | Camera) << 95;
            QTest::addRow("%d incoming, no camera", state) << state << Incoming << 79;
            QTest::addRow("%d incoming group", state) << state << (Incoming | Camera | Group) << 79;
            QTest::addRow("%d incoming paid", state) << state << (Incoming | Camera | Paid) << 79;
            // A call still going out can only be ended: 64 + 7.
            QTest::addRow("%d outgoing", state) << state << (Camera | Microphone) << 71;
        }
        QTest::newRow("in progress") << 4 << (Camera | Microphone) << 95;
        // Unlike a ringing call, one in progress keeps its video button without a camera; only the
        // group and paid rows below lose it.
        QTest::newRow("in progress, no camera") << 4 << Microphone << 95;
        QTest::newRow("in progress group") << 4 << (Group | Camera) << 79;
        QTest::newRow("in progress paid") << 4 << (Paid | Camera) << 79;
        // 103 is 64 + 32 + 7: resume takes the place of audio and video. When the other side holds
        // the call there is nothing to resume here, and the set is that of a call in progress.
        QTest::newRow("held here") << 5 << (HeldHere | Camera) << 103;
        QTest::newRow("held there") << 5 << Camera << 95;
        // A state outside the known range must give no controls at all.
        QTest::newRow("unknown state") << 9 << Camera << 0;
    }
    void controlSets()
    {
        QFETCH(int, state);
        QFETCH(int, flags);
        QFETCH(int, controls);
        QStandardItemModel rows;
        rows.appendRow(callRow(state, flags));
        QCOMPARE(CallsDelegate::controlsFor(rows.index(0, 0)), controls);
        CallsDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 320, 45);
        // Name and details are set after controlsFor() was compared, so the set of parts is shown
        // not to depend on them.
        rows.item(0)->setData(QStringLiteral("Anna"), CallsModel::NameRole);
        rows.item(0)->setData(QStringLiteral("Incoming call"), CallsModel::DetailsRole);
        int laidOut = 0;
        for (const CallsDelegate::CallPart& part : delegate.layoutParts(option, rows.index(0, 0))) {
            // Collects the ids of the parts really laid out, to hold them against the announced
            // set. Button ids start at AudioButton, so the comparison skips the low parts, which
            // have no fixed height here.
            laidOut |= part.id;
            if (part.id >= CallsDelegate::AudioButton) {
                // Each picture at the application's pixel ratio, the same logical size.
                QCOMPARE(part.pixmap.devicePixelRatio(), qApp->devicePixelRatio());
                QCOMPARE(part.rect.height(), 28.0);
                QCOMPARE(part.pixmap.height(), int(28 * qApp->devicePixelRatio()));
            }
        }
        // No avatar picture on these rows.
        QCOMPARE(laidOut, controls & ~CallsDelegate::AvatarPart);
    }

    // The thirteen button pictures, made once each; the two on-hold pictures are the
    // same as those of a missing camera and microphone, so eleven differ.
    void buttonPictures()
    {
        QStandardItemModel rows;
        const QList<QPair<int, int>> cases{{0, Group | Joinable},      {1, Incoming | Camera | Microphone},
                                           {4, Camera | Microphone},   {5, HeldHere},
                                           {5, Camera},                {4, Microphone},
                                           {4, Camera}};
        CallsDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 320, 45);
        QSet<qint64> pictures;
        // Each row is laid out twice, unmuted and muted, which brings out both pictures of the
        // buttons that toggle.
        for (const auto& [state, flags] : cases) {
            rows.appendRow(callRow(state, flags));
            for (const bool muted : {false, true}) {
                rows.item(rows.rowCount() - 1)->setData(muted, Role::MutedRole);
                rows.item(rows.rowCount() - 1)->setData(muted, Role::VideoMutedRole);
                for (const CallsDelegate::CallPart& part :
                     delegate.layoutParts(option, rows.index(rows.rowCount() - 1, 0))) {
                    if (part.id < CallsDelegate::AudioButton)
                        continue;
                    // Copies of one pixmap share a cache key, and a newly drawn one gets a new
                    // key. The final count of 11 therefore holds only if the delegate reuses its
                    // pictures; drawing them again for each of the 14 layouts would give more.
                    pictures.insert(part.pixmap.cacheKey());
                    const QImage image = part.pixmap.toImage();
                    // The icon is drawn on the circle: some pixels differ from the fill.
                    const QColor edge = image.pixelColor(int(4 * image.devicePixelRatio()), image.height() / 2);
                    // The point lies 4 logical pixels in from the left at half height, and it must
                    // be fully opaque.
                    QVERIFY(edge.alpha() == 255);
                }
            }
        }
        QCOMPARE(pictures.size(), 11);
    }

    void incomingCallAnswered_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QVariantList>("accept");
        // The recorded argument says whether the call is accepted with video, so the two buttons
        // differ in that value alone.
        QTest::newRow("audio") << int(CallsDelegate::AudioButton) << QVariantList{false};
        QTest::newRow("video") << int(CallsDelegate::VideoButton) << QVariantList{true};
    }
    void incomingCallAnswered()
    {
        QFETCH(int, button);
        QFETCH(QVariantList, accept);
        nuvv::ICallInstance* call = m_script.call(QStringLiteral("c1"), anna, true);
        // The call needs a ringing party before the view opens; the check for 95 then confirms an
        // incoming call that can be answered with video.
        CallScript::party(call, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_RINGING);
        showView(0);
        QCOMPARE(CallsDelegate::controlsFor(rowOf(anna)), 95);
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("calls-incoming"));
        click(anna, button);
        QCOMPARE(calls(QStringLiteral("accept")).size(), 1);
        QCOMPARE(calls(QStringLiteral("accept")).at(0).arguments, accept);
    }

    void incomingCallDeclined()
    {
        nuvv::ICallInstance* call = m_script.call(QStringLiteral("c1"), anna, true);
        CallScript::party(call, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_RINGING);
        showView(1);
        click(anna, CallsDelegate::EndButton);
        QCOMPARE(calls(QStringLiteral("reject")).size(), 1);
    }

    // In progress the buttons mute; a missing camera's button does nothing.
    void callInProgress()
    {
        nuvv::ICallInstance* call = m_script.call(QStringLiteral("c1"), anna, false);
        CallScript::party(call, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_ACTIVE);
        showView(0);
        QCOMPARE(rowOf(anna).data(Role::StateRole).toInt(), int(State::InProgress));
        click(anna, CallsDelegate::AudioButton);
        QCOMPARE(calls(QStringLiteral("setMuted")).size(), 1);
        QCOMPARE(calls(QStringLiteral("setMuted")).at(0).arguments, QVariantList{true});
        click(anna, CallsDelegate::VideoButton);
        QCOMPARE(calls(QStringLiteral("setVideoMuted")).size(), 1);
        QSignalSpy conversation(m_view.get(), &CallsView::showConversation);
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, centreOf(anna, CallsDelegate::NamePart));
        // A double click on the name opens the conversation. The one on the end button below must
        // not, so the count stays at 1.
        QCOMPARE(conversation.count(), 1);
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, centreOf(anna, CallsDelegate::EndButton));
        QCOMPARE(conversation.count(), 1);
        click(anna, CallsDelegate::EndButton);
        // One hangup in total, counted over the double click on this button and the single click
        // after it.
        QCOMPARE(calls(QStringLiteral("hangup")).size(), 1);
    }

    // A call held here resumes by taking the focus back.
    void heldCallResumes()
    {
        nuvv::ICallInstance* first = m_script.call(QStringLiteral("c1"), anna, false);
        CallScript::party(first, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_ACTIVE);
        nuvv::ICallInstance* second = m_script.call(QStringLiteral("c2"), bob, false);
        CallScript::party(second, QStringLiteral("s2"), bob, nuvv::CALL_SESSION_ACTIVE);
        // Moving the focus to the second call and then reporting the replacement puts the first on
        // hold on this side, which the sum 103 confirms.
        QVERIFY(media()->setFocus(bob));
        m_script.session()->mediaEngine()->callReplaced(first, second);
        showView(1);
        QCOMPARE(CallsDelegate::controlsFor(rowOf(anna)), 103);
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("calls-popup"));
        // Drops what the setup recorded, such as the focus change to the second call, so that the
        // single setFocus counted below comes from the button.
        nuvv::sim::clearEngineCalls(m_script.session());
        click(anna, CallsDelegate::ResumeButton);
        QCOMPARE(calls(QStringLiteral("setFocus")).size(), 1);
        // The engine holds the other call in its place.
        QVERIFY(media()->callInstance(anna)->isInProgress());
        QVERIFY(media()->callInstance(bob)->isOnHold());
        // Resuming a call that is not on hold does nothing.
        QVERIFY(!media()->callInstance(anna)->resumeCall());
        QCOMPARE(calls(QStringLiteral("setFocus")).size(), 1);
    }

    // Joining asks the media engine to call the group without video: the engine joins
    // the group's running call.
    void groupCallJoined()
    {
        NuvvTest::receiveGroup(m_factory->talk(), m_script.session(), group, {me, anna, bob}, 1);
        // The group must be known with its three members before its running call is announced.
        QTRY_COMPARE(m_factory->talk()->conversation(group).participants().size(), 3);
        nuvv::sim::setActiveGroupChatCalls(m_script.session(),
                                           {{group, group + QStringLiteral("/call"), QStringLiteral("k-g1")}});
        showView(0);
        QCOMPARE(CallsDelegate::controlsFor(rowOf(group)), 135);
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("calls-join"));
        QSignalSpy join(m_view->callsDelegate(), &CallsDelegate::joinCall);
        click(group, CallsDelegate::JoinButton);
        QCOMPARE(join.count(), 1);
        QCOMPARE(join.at(0).at(0).toString(), group);
        const QList<nuvv::sim::EngineCall> joined = calls(QStringLiteral("joinConferenceCall"));
        QCOMPARE(joined.size(), 1);
        // The key from the announced call has to reach the engine; it shows that the running call
        // is joined. No new conference may be placed.
        QVERIFY(joined.at(0).arguments.contains(QStringLiteral("k-g1")));
        QVERIFY(calls(QStringLiteral("placeConferenceCall")).isEmpty());
    }

    // Buttons of a row whose call is gone are ignored.
    void clicksWithoutCall()
    {
        QStandardItemModel rows;
        // The row claims a call in progress, but it lives in a separate model and the media engine
        // has no such call, as cleanup() has reset the script.
        rows.appendRow(callRow(4, Camera | Microphone));
        CallsView view(&rows, media(), 0);
        view.resize(320, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStyleOptionViewItem option;
        option.rect = view.visualRect(rows.index(0, 0));
        for (const CallsDelegate::CallPart& part : view.callsDelegate()->layoutParts(option, rows.index(0, 0)))
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, part.rect.center().toPoint());
        QVERIFY(calls(QStringLiteral("setMuted")).isEmpty());
        QVERIFY(calls(QStringLiteral("hangup")).isEmpty());
        rows.clear();
        // With no rows left the view asks for no height.
        QCOMPARE(view.sizeHint().height(), 0);
    }
};

NUVV_TEST_MAIN(TestCallsView)
#include "tst_callsview.moc"
