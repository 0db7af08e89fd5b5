/*
 * Tests a CallPopupController against scripted calls of a simulated media engine: which call it
 * follows for a JID, what it announces, and how frames, avatar changes and camera lists reach its
 * properties. init() builds a fresh fixture, script and controller for each test; a test then
 * creates its calls, binds the controller with setJid() and changes the calls through the
 * simulator. The controller's change signals are noted by name in m_signals in order of emission,
 * and takeSignals() hands that list over and empties it, so a comparison covers just what happened
 * since the previous one.
 */
#include "support/core/callscript.h"
#include "support/core/mediafixture.h"
#include "support/core/recordingsurface.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "callpopupcontroller.h"
#include "talk/callinstance.h"
#include "util/clock.h"

#include <QMetaProperty>

#include <memory>
#include <utility>

using NuvvTest::CallScript;
using NuvvTest::frameOf;
using NuvvTest::WatchedSurface;

namespace {

const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString group = QStringLiteral("g1@conference.talk.zubbapp.example");
const QString frameSizeSignal = QStringLiteral("localFrameSizeChanged");
// What one setJid() emits when the new JID has a call, in this order; the list comparisons check
// the order too. Frame size and camera availability are absent because binding changes neither.
const QStringList bindingSignals{"remoteVideoStateChanged", "localVideoStateChanged",
                                 "participantAvatarPixmapChanged"};

} // namespace

class TestCallPopupController : public QObject
{
    Q_OBJECT

private:
    // Declared ahead of the script and the controller, so it is destroyed after them even when
    // cleanup() has not run.
    NuvvTest::MediaFixture m_fixture;
    CallScript m_script;
    std::unique_ptr<CallPopupController> m_controller;
    QStringList m_signals;

    // A call whose camera sends frames of `localFrameSize` while its own video is on; an
    // empty size sends none.
    nuvv::ICallInstance* call(const QString& id, const QString& remote, bool video,
                              const QSize& localFrameSize = QSize())
    {
        nuvv::sim::CallSpec script;
        script.id = id;
        script.remoteJid = remote;
        script.video = video;
        script.localFrameSize = localFrameSize;
        // The result is the engine's side of the call, which the simulator functions change; the
        // object the controller listens to is the one wrapper() finds.
        return m_script.call(script);
    }
    // The lookup goes by JID, so of two calls with the same JID it yields the newer one, as
    // rebindingLeavesTheCallItFollowed() checks.
    talk::CallInstance* wrapper(const QString& jid) const { return m_fixture.media->callInstance(jid); }
    QStringList takeSignals() { return std::exchange(m_signals, {}); }

    void recordSignals(CallPopupController* controller)
    {
        // The inner lambda keeps just the pointer to the name, so pass string literals, which live
        // as long as the program.
        const auto note = [this](const char* name) { return [this, name] { m_signals << QString::fromLatin1(name); }; };
        using C = CallPopupController;
        connect(controller, &C::localVideoSourceChanged, this, note("localVideoSourceChanged"));
        connect(controller, &C::localVideoStateChanged, this, note("localVideoStateChanged"));
        connect(controller, &C::localFrameSizeChanged, this, note("localFrameSizeChanged"));
        connect(controller, &C::remoteVideoSourceChanged, this, note("remoteVideoSourceChanged"));
        connect(controller, &C::remoteVideoStateChanged, this, note("remoteVideoStateChanged"));
        connect(controller, &C::camAvailableChanged, this, note("camAvailableChanged"));
        connect(controller, &C::participantAvatarPixmapChanged, this, note("participantAvatarPixmapChanged"));
    }

    // Replaces the whole camera list and returns once the media engine has announced it. The
    // signal has to arrive while wait() runs the event loop; on a timeout QVERIFY records the
    // failure and leaves this helper.
    void setCameras(const QList<nuvv::sim::DeviceSpec>& cameras)
    {
        QSignalSpy changed(m_fixture.media, &talk::MediaEngine::videoDeviceListChanged);
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_CAMERA, cameras);
        QVERIFY(changed.wait(5000));
    }

private slots:
    // Before the service locator exists there is no engine: nothing is available, and
    // nothing breaks.
    void initTestCase()
    {
        qputenv("ZUBB_TIME_SCALE", "1000");
        QCOMPARE(Factory::instance(), nullptr);
        CallPopupController lone;
        lone.setJid(anna);
        QCOMPARE(lone.jid(), anna);
        // Without an engine no camera is available, whereas startsUnbound() sees one as soon as
        // the fixture has set an engine up.
        QVERIFY(!lone.isVideoMuted() && !lone.isRemoteVideoMuted() && !lone.isCamAvailable());
        // The closing `&` marks the end of the JID, so a longer JID that merely begins like this
        // one would not match.
        QVERIFY(lone.participantAvatarPixmap().contains(QStringLiteral("&jid=") + anna + QLatin1Char('&')));
        lone.setJid(QString());
        QVERIFY(lone.jid().isEmpty());
    }

    void init()
    {
        // The fixture comes first because the settings and the script need its media engine and
        // session. The controller takes no arguments, so it is created once all of that is in
        // place.
        QVERIFY(m_fixture.setUp());
        m_fixture.media->loadSettings();
        m_script = CallScript(m_fixture.engineSession);
        m_controller = std::make_unique<CallPopupController>();
        recordSignals(m_controller.get());
    }

    void cleanup()
    {
        // The controller goes first, while the calls and the engine it is connected to still
        // exist; the fixture is replaced last. Clearing the names after the controller is gone
        // means nothing can be added to them again.
        m_controller.reset();
        m_signals.clear();
        m_script.reset();
        // avatarUrl() pins the clock, which would otherwise carry over into the next test.
        Clock::resetForTest();
        m_fixture = NuvvTest::MediaFixture();
    }

    // The names and signals the QML scene binds to.
    void qmlContract()
    {
        // Listed in declaration order, because the loop below compares by index; a new property
        // has to be added here at its own place.
        const QList<QPair<QString, QString>> expected{
            {"localVideoSource", "localVideoSourceChanged"},
            {"remoteVideoSource", "remoteVideoSourceChanged"},
            {"isVideoMuted", "localVideoStateChanged"},
            {"isRemoteVideoMuted", "remoteVideoStateChanged"},
            {"isCamAvailable", "camAvailableChanged"},
            {"localFrameSize", "localFrameSizeChanged"},
            {"participantAvatarPixmap", "participantAvatarPixmapChanged"},
        };
        const QMetaObject& meta = CallPopupController::staticMetaObject;
        // propertyOffset() skips what is inherited from QObject, such as objectName, leaving the
        // class's own properties.
        QCOMPARE(meta.propertyCount() - meta.propertyOffset(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const QMetaProperty property = meta.property(meta.propertyOffset() + i);
            QCOMPARE(QString::fromLatin1(property.name()), expected.at(i).first);
            QCOMPARE(QString::fromLatin1(property.notifySignal().name()), expected.at(i).second);
            // Just the two sources at index 0 and 1 can be written from QML; the states are
            // read-only.
            QCOMPARE(property.isWritable(), i < 2);
        }
        QCOMPARE(m_controller->property("localVideoSource").value<VideoSource*>(), m_controller->localVideoSource());
        // The explicit type matters: a bare nullptr would be wrapped as std::nullptr_t instead of
        // as a VideoSource pointer.
        m_controller->setProperty("remoteVideoSource", QVariant::fromValue<VideoSource*>(nullptr));
        QCOMPARE(m_controller->remoteVideoSource(), nullptr);
    }

    void startsUnbound()
    {
        VideoSource* local = m_controller->localVideoSource();
        VideoSource* remote = m_controller->remoteVideoSource();
        QVERIFY(local && remote && local != remote);
        // The initial sources are children of the controller, so QObject ownership deletes them
        // with it.
        QCOMPARE(local->parent(), m_controller.get());
        QCOMPARE(remote->parent(), m_controller.get());
        QVERIFY(m_controller->jid().isEmpty());
        // A default QSize, which is invalid and so cannot be mistaken for the size of a real
        // frame.
        QCOMPARE(m_controller->localFrameSize(), QSize(-1, -1));
        QVERIFY(!m_controller->isVideoMuted());
        QVERIFY(!m_controller->isRemoteVideoMuted());
        QVERIFY(m_controller->isCamAvailable());
        QVERIFY(m_signals.isEmpty());
    }

    void bindingWithoutCallStoresTheJid()
    {
        // The one call is with ben, so anna has none to follow. The controller keeps the JID and
        // its default states and emits nothing, though the avatar URL already carries the new JID.
        call(QStringLiteral("c1"), ben, true);
        m_controller->setJid(anna);
        QCOMPARE(m_controller->jid(), anna);
        QVERIFY(m_signals.isEmpty());
        QVERIFY(!m_controller->isVideoMuted());
        QVERIFY(!m_controller->isRemoteVideoMuted());
        QVERIFY(m_controller->participantAvatarPixmap().contains(QStringLiteral("&jid=") + anna + QLatin1Char('&')));

        m_controller->setJid(anna);
        QCOMPARE(m_controller->jid(), anna);
        QVERIFY(m_signals.isEmpty());
    }

    void bindingFollowsTheCallsMuteStates()
    {
        nuvv::ICallInstance* engineCall = call(QStringLiteral("c1"), anna, false);
        m_controller->setJid(anna);
        QCOMPARE(takeSignals(), bindingSignals);
        // Own video off; nobody sends video yet.
        QVERIFY(m_controller->isVideoMuted());
        QVERIFY(m_controller->isRemoteVideoMuted());

        // Setting the JID that is already bound is no rebinding: the three binding signals do not
        // come again.
        m_controller->setJid(anna);
        QVERIFY(m_signals.isEmpty());

        nuvv::sim::setLocalVideoMuted(engineCall, false);
        QCOMPARE(takeSignals(), QStringList{"localVideoStateChanged"});
        QVERIFY(!m_controller->isVideoMuted());

        // An active party whose video is not muted turns the remote state from muted to shown,
        // without a new setJid().
        nuvv::ICallSession* party =
            CallScript::party(engineCall, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_ACTIVE);
        QVERIFY(!m_controller->isRemoteVideoMuted());
        // The party's joining is announced, or the scene would keep its video hidden.
        QVERIFY(takeSignals().contains(QStringLiteral("remoteVideoStateChanged")));
        nuvv::sim::setRemoteVideoMuted(party, true);
        QCOMPARE(takeSignals(), QStringList{"remoteVideoStateChanged"});
        QVERIFY(m_controller->isRemoteVideoMuted());
    }

    void conferenceCallShowsNoOwnVideo()
    {
        // The call is made with video on, yet own video reads as muted once the controller is
        // bound to the conference JID.
        call(QStringLiteral("c1"), group, true);
        m_controller->setJid(group);
        QCOMPARE(takeSignals(), bindingSignals);
        QVERIFY(m_controller->isVideoMuted());
    }

    void rebindingLeavesThePreviousCall()
    {
        nuvv::ICallInstance* annaCall = call(QStringLiteral("c1"), anna, false);
        nuvv::ICallInstance* benCall = call(QStringLiteral("c2"), ben, false);
        m_controller->setJid(anna);
        m_controller->setJid(ben);
        // Each of the two bindings announces all three states, which makes six names.
        QCOMPARE(takeSignals(), bindingSignals + bindingSignals);

        // The call left behind is unmuted first: no signal may come, and the state still read is
        // that of ben's call, which is muted.
        nuvv::sim::setLocalVideoMuted(annaCall, false);
        QVERIFY(m_signals.isEmpty());
        QVERIFY(m_controller->isVideoMuted());
        nuvv::sim::setLocalVideoMuted(benCall, false);
        QCOMPARE(takeSignals(), QStringList{"localVideoStateChanged"});

        // The call ends: the window unbinds.
        m_controller->setJid(QString());
        // Unlike binding to a call, unbinding is silent, and both mute states return to false as
        // they were before the first binding.
        QVERIFY(m_signals.isEmpty());
        QVERIFY(m_controller->jid().isEmpty());
        QVERIFY(!m_controller->isVideoMuted() && !m_controller->isRemoteVideoMuted());
        nuvv::sim::setLocalVideoMuted(benCall, true);
        QVERIFY(m_signals.isEmpty());
    }

    // A newer call of the same JID does not keep the one followed connected.
    void rebindingLeavesTheCallItFollowed()
    {
        nuvv::ICallInstance* first = call(QStringLiteral("c1"), anna, false);
        call(QStringLiteral("c2"), ben, false);
        m_controller->setJid(anna);
        nuvv::ICallInstance* second = call(QStringLiteral("c3"), anna, false);
        QCOMPARE(wrapper(anna)->id(), QStringLiteral("c3"));
        // The controller follows c1, but a lookup of anna now yields c3. If leaving relied on that
        // lookup, c1 would stay connected, so both calls are unmuted below and neither may be
        // heard.
        m_controller->setJid(ben);
        takeSignals();

        nuvv::sim::setLocalVideoMuted(first, false);
        nuvv::sim::setLocalVideoMuted(second, false);
        QVERIFY(m_signals.isEmpty());
    }

    // The engine's frames: the camera's size is told once per size, before its frames.
    void framesReachTheSources()
    {
        nuvv::ICallInstance* engineCall = call(QStringLiteral("c1"), anna, true, QSize(320, 240));
        CallScript::party(engineCall, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_ACTIVE);
        // The surfaces are attached before the binding so that they record the very first start
        // event of each source.
        WatchedSurface local(m_controller->localVideoSource());
        WatchedSurface remote(m_controller->remoteVideoSource());
        m_controller->setJid(anna);

        QTRY_VERIFY_WITH_TIMEOUT(local.presented() >= 3 && remote.presented() >= 1, 5000);
        QCOMPARE(local.events.first(), QStringLiteral("start 320x240"));
        QCOMPARE(remote.events.first(), QStringLiteral("start 320x240"));
        QCOMPARE(m_controller->localFrameSize(), QSize(320, 240));
        // At least three local frames have been shown by now, all of 320x240, and the size was
        // announced once.
        QCOMPARE(m_signals.count(frameSizeSignal), 1);

        // With no session given, the new size applies to the call's own camera, so the local
        // surface restarts at 640x360.
        nuvv::sim::setCallFrameSize(engineCall, nullptr, 640, 360);
        QTRY_VERIFY_WITH_TIMEOUT(local.events.contains(QStringLiteral("start 640x360")), 5000);
        QCOMPARE(m_controller->localFrameSize(), QSize(640, 360));
        QCOMPARE(m_signals.count(frameSizeSignal), 2);

        // Unbound, the next frames of the call reach neither source.
        m_controller->setJid(QString());
        const QStringList localSeen = local.events;
        const QStringList remoteSeen = remote.events;
        // These spies listen to the call itself. They prove that it goes on sending in both
        // directions, so unchanged surface events mean the controller has let go and not that the
        // call fell silent.
        QSignalSpy localFrames(wrapper(anna), &talk::CallInstance::localFrameReceived);
        QSignalSpy remoteFrames(wrapper(anna), &talk::CallInstance::remoteFrameReceived);
        QVERIFY(localFrames.wait(5000));
        // A remote frame may already have come during the wait for the local one, so this checks
        // the count instead of waiting for another signal.
        QTRY_VERIFY_WITH_TIMEOUT(!remoteFrames.isEmpty(), 5000);
        QCOMPARE(local.events, localSeen);
        QCOMPARE(remote.events, remoteSeen);
    }

    // A frame of a new size tells it once; an invalid frame only reaches the source.
    void localFrameSizes()
    {
        // With its video off the call sends no camera frames of its own, so the frames emitted by
        // hand below are the only local ones.
        call(QStringLiteral("c1"), anna, false);
        WatchedSurface local(m_controller->localVideoSource());
        m_controller->setJid(anna);
        takeSignals();
        talk::CallInstance* instance = wrapper(anna);

        emit instance->localFrameReceived(frameOf(QSize(64, 48)));
        emit instance->localFrameReceived(frameOf(QSize(64, 48)));
        QCOMPARE(takeSignals(), QStringList{frameSizeSignal});
        QCOMPARE(m_controller->localFrameSize(), QSize(64, 48));
        // Two frames of one size start the surface once and are both presented.
        QCOMPARE(local.events, (QStringList{"start 64x48", "present", "present"}));

        // A default frame is invalid: it stops the surface, while the last known size of 64x48
        // stays and nothing is announced.
        emit instance->localFrameReceived(talk::VideoFrame());
        QVERIFY(m_signals.isEmpty());
        QCOMPARE(m_controller->localFrameSize(), QSize(64, 48));
        QCOMPARE(local.events.last(), QStringLiteral("stop"));

        // The size can also arrive without a frame, by a direct call or by the call's own signal.
        // Either way an equal size is ignored, and 32x24 after 64x48 is announced once.
        m_controller->updateLocalFrameSize(QSize(64, 48));
        QVERIFY(m_signals.isEmpty());
        emit instance->localFrameSizeChanged(QSize(32, 24));
        QCOMPARE(takeSignals(), QStringList{frameSizeSignal});
        QCOMPARE(m_controller->localFrameSize(), QSize(32, 24));
    }

    // The QML may hand over sources of its own; frames follow them, and a source that is
    // gone or none at all takes nothing.
    void sourceSetters_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("local") << true;
        QTest::newRow("remote") << false;
    }

    void sourceSetters()
    {
        QFETCH(bool, local);
        using C = CallPopupController;
        using Setter = void (C::*)(VideoSource*);
        using Getter = VideoSource* (C::*)() const;
        // Member pointers let one body check both directions; the data row picks the setter, the
        // getter and the expected signal.
        const Setter set = local ? &C::setLocalVideoSource : &C::setRemoteVideoSource;
        const Getter get = local ? &C::localVideoSource : &C::remoteVideoSource;
        const QString changed = QLatin1String(local ? "localVideoSourceChanged" : "remoteVideoSourceChanged");
        // Video is off and no party has joined, so sendFrame() is the one origin of frames and the
        // counts below are exact.
        call(QStringLiteral("c1"), anna, false);
        m_controller->setJid(anna);
        takeSignals();
        talk::CallInstance* instance = wrapper(anna);
        const auto sendFrame = [&] {
            if (local)
                emit instance->localFrameReceived(frameOf(QSize(64, 48)));
            else
                emit instance->remoteFrameReceived(frameOf(QSize(64, 48)));
        };

        VideoSource* own = (m_controller.get()->*get)();
        // Handing over the source already in use is not a change and must not be announced.
        WatchedSurface ownSurface(own);
        (m_controller.get()->*set)(own);
        QVERIFY(m_signals.isEmpty());

        VideoSource given;
        WatchedSurface givenSurface(&given);
        (m_controller.get()->*set)(&given);
        QCOMPARE(takeSignals(), QStringList{changed});
        QCOMPARE((m_controller.get()->*get)(), &given);
        // After the switch the frame goes to the new source alone: one for `given`, none for the
        // controller's own.
        sendFrame();
        QCOMPARE(givenSurface.presented(), 1);
        QCOMPARE(ownSurface.presented(), 0);
        // A local frame also tells its size.
        takeSignals();

        (m_controller.get()->*set)(nullptr);
        QCOMPARE(takeSignals(), QStringList{changed});
        sendFrame();

        {
            // This source is destroyed while it is still set. The getter must then give null, and
            // the next frame must not touch the dead object.
            VideoSource gone;
            (m_controller.get()->*set)(&gone);
        }
        QCOMPARE((m_controller.get()->*get)(), nullptr);
        sendFrame();
        // The counts are still 1 and 0: with no source set, the controller does not fall back to
        // an earlier one.
        QCOMPARE(givenSurface.presented(), 1);
        QCOMPARE(ownSurface.presented(), 0);
    }

    void avatarUrl()
    {
        const QDateTime now(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
        // A pinned clock makes the `ts` value exact.
        Clock::setForTest(now);
        const QString url = QStringLiteral("image://avatar/size=32&jid=%1&isPreseceHidden=true&ts=%2");
        const qint64 ms = now.toMSecsSinceEpoch();
        m_controller->setJid(anna);
        const QString first = m_controller->participantAvatarPixmap();
        const QString second = m_controller->property("participantAvatarPixmap").toString();
        QCOMPARE(first, url.arg(anna).arg(ms));
        // The second read falls into the same millisecond, yet its stamp is one higher, so no two
        // reads give the same URL and QML cannot reuse a picture cached under the old one.
        QCOMPARE(second, url.arg(anna).arg(ms + 1));
        Clock::advanceForTest(1000);
        // Once the clock has passed the last stamp it counts again: the result is ms + 1000 and
        // not ms + 1002.
        QCOMPARE(m_controller->participantAvatarPixmap(), url.arg(anna).arg(ms + 1000));

        // The JID is written as it is, whatever it holds.
        const QString odd = QStringLiteral("a%2b@talk.zubbapp.example");
        m_controller->setJid(odd);
        // Written out because `%2` inside the JID would be taken for a place marker by a second
        // arg() on `url`. The clock still stands at ms + 1000, a stamp already used, hence ms +
        // 1001.
        QCOMPARE(m_controller->participantAvatarPixmap(),
                 QStringLiteral("image://avatar/size=32&jid=a%2b@talk.zubbapp.example&isPreseceHidden=true&ts=")
                     + QString::number(ms + 1001));
    }

    void avatarChanges()
    {
        call(QStringLiteral("c1"), anna, false);
        call(QStringLiteral("c2"), ben, false);
        AccountsController* accounts = m_fixture.factory->accountsController();
        // Rebinding keeps one connection to the cache.
        m_controller->setJid(anna);
        m_controller->setJid(ben);
        m_controller->setJid(anna);
        takeSignals();

        // The bound JID is one of two in the list, and after three bindings it must be announced
        // once, not three times.
        emit accounts->avatarsChanged({ben, anna});
        QCOMPARE(takeSignals(), QStringList{"participantAvatarPixmapChanged"});
        // None of these concerns the bound JID: the comparison is case-sensitive, ben was left by
        // the last rebinding, and an empty list names nobody.
        emit accounts->avatarsChanged({anna.toUpper()});
        emit accounts->avatarsChanged({ben});
        emit accounts->avatarsChanged({});
        QVERIFY(m_signals.isEmpty());

        m_controller->setJid(QString());
        // The unbound controller's JID is empty as well, so a plain comparison would match the
        // empty entry; it must stay silent all the same.
        emit accounts->avatarsChanged({QString(), anna});
        QVERIFY(m_signals.isEmpty());
    }

    void cameraAvailability()
    {
        const nuvv::sim::DeviceSpec camera{QStringLiteral("cam1"), QStringLiteral("Camera"), true, true};
        // An entry in the list that still does not count as a camera, so a list that is not empty
        // is no proof of one.
        const nuvv::sim::DeviceSpec placeholder{QStringLiteral("-1"), QStringLiteral("<none>"), true, true};
        // From the second step to the third the answer stays false, yet the signal is expected
        // there too: it follows each change of the device list, not of the value.
        const QList<QPair<QList<nuvv::sim::DeviceSpec>, bool>> steps{
            {{camera}, true}, {{placeholder}, false}, {{}, false}, {{camera}, true}};
        for (int step = 0; step < steps.size(); ++step) {
            setCameras(steps.at(step).first);
            // The step number goes into the failure message, since the loop would otherwise hide
            // which list failed.
            QVERIFY2(m_controller->isCamAvailable() == steps.at(step).second, qPrintable(QString::number(step)));
            QCOMPARE(takeSignals(), QStringList{"camAvailableChanged"});
        }
    }
};

NUVV_TEST_MAIN(TestCallPopupController)

#include "tst_callpopupcontroller.moc"
