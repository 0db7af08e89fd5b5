/*
 * Tests the media engine and its audio player through their public interfaces while the sim
 * functions play the part of machine, devices and callers. Results are checked through return
 * values, through engine signals that the listener classes re-emit as Qt signals for QSignalSpy,
 * and through the log of recorded engine calls. One talk object and its engine serve all tests, so
 * init() resets the simulated world and the call log before each test. Many effects arrive only
 * through the event loop, so tests wait for signals rather than reading state straight after a
 * trigger.
 */
#include "testmain.h"

#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"

#include <QObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <memory>

using namespace nuvv;

namespace {

// Turns the media engine's and the player's engine signals into Qt signals.
class Listener : public QObject, public sigslot::has_slots<>
{
    Q_OBJECT

public:
    // Needs an engine whose audioPlayer() is not null, since the player's signal is connected here
    // as well; initTestCase() checks that first.
    explicit Listener(IMediaEngine* media)
    {
        media->devicesChanged.connect(this, &Listener::onDevicesChanged);
        media->previewFrameSizeChanged.connect(this, &Listener::onPreviewSize);
        media->previewFrameReceived.connect(this, &Listener::onPreviewFrame);
        media->audioPlayer()->finished.connect(this, &Listener::onFinished);
    }

    void onDevicesChanged() { emit devicesChanged(); }
    void onPreviewSize(int width, int height) { emit previewSize(QSize(width, height)); }
    // Passes on plain numbers instead of the frame pointer, so what a spy stores does not depend
    // on the frame after the callback returns.
    void onPreviewFrame(const IVideoFrame* frame) { emit previewFrame(frame->width(), frame->dataY()[0]); }
    void onFinished() { emit finished(); }

signals:
    void devicesChanged();
    void previewSize(const QSize& size);
    void previewFrame(int width, int luma);
    void finished();
};

// Keeps what one scripted call reports.
class CallListener : public QObject, public sigslot::has_slots<>
{
    Q_OBJECT

public:
    // Hooks up the call only. Sessions are hooked up in onSessionAdded(), so the listener must
    // exist before the first session is added, or that session's states and frames go unheard.
    CallListener(IMediaEngine* media, ICallInstance* call)
    {
        media->callDestroyed.connect(this, &CallListener::onDestroyed);
        call->sessionAdded.connect(this, &CallListener::onSessionAdded);
        call->sessionHangup.connect(this, &CallListener::onSessionHangup);
        call->localFrameSizeChanged.connect(this, &CallListener::onLocalSize);
        call->localFrameReceived.connect(this, &CallListener::onLocalFrame);
    }

    void onDestroyed(ICallInstance*) { events << "destroyed"; }
    void onSessionAdded(ICallInstance*, ICallSession* session)
    {
        session->stateChanged.connect(this, &CallListener::onState);
        session->frameReceived.connect(this, &CallListener::onRemoteFrame);
        events << "added " + QString::fromUtf8(session->id());
    }
    // The reason is logged as its enum number, which is why the expected text reads "hangup s1 2".
    // States are written the same way.
    void onSessionHangup(ICallInstance*, ICallSession* session, HANGUP_REASON reason)
    {
        events << QStringLiteral("hangup %1 %2").arg(QString::fromUtf8(session->id())).arg(reason);
    }
    void onState(ICallSession* session, CALL_SESSION_STATE state)
    {
        events << QStringLiteral("state %1 %2").arg(QString::fromUtf8(session->id())).arg(state);
    }
    void onLocalSize(int width, int height) { emit localSize(QSize(width, height)); }
    void onLocalFrame(const IVideoFrame* frame) { emit localFrame(frame->width(), frame->byteCount()); }
    void onRemoteFrame(const IVideoFrame* frame) { emit remoteFrame(frame->width()); }

    // Keeps events in order of arrival, so a single comparison checks both what happened and in
    // which order.
    QStringList events;

signals:
    void localSize(const QSize& size);
    void localFrame(int width, int byteCount);
    void remoteFrame(int width);
};

// A null list gives an empty result. The ids are copied into QStrings, so the result outlives the
// list, which the caller still has to release.
QStringList deviceIds(const IList* list)
{
    QStringList ids;
    for (int i = 0; list && i < list->count(); ++i)
        ids.append(QString::fromUtf8(listItem<const IDevice>(list, i)->id()));
    return ids;
}

// Gives an empty string when the engine has no microphone in use. The device handed out must be
// released, and its id is copied before that.
QString usedMicrophone(const IMediaEngine* media)
{
    IDevice* device = nullptr;
    if (!media->usedMicrophoneDevice(&device))
        return QString();
    const QString id = QString::fromUtf8(device->id());
    device->release();
    return id;
}

} // namespace

class TestEngineMedia : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase() and released in cleanupTestCase(). The engine pointer below is
    // borrowed from it and is not released on its own.
    ITalk* m_talk = nullptr;
    IMediaEngine* m_media = nullptr;
    std::unique_ptr<Listener> m_listener;
    QTemporaryDir m_folder;

    // One second of PCM: a tone at the given amplitude (0 gives silence).
    QString writeSound(const QString& name, double amplitude)
    {
        // 16000 samples of two bytes each, at 16000 samples per second.
        QByteArray pcm(32000, '\0');
        for (int i = 0; i < 16000; ++i) {
            // The amplitude must stay within 0 to 1 for the sample to fit 16 bits: 0.5 peaks near
            // 16384, 1.0 at 32767.
            const auto sample = qint16(std::lround(amplitude * 32767.0 * std::sin(i * 2.0 * M_PI * 440.0 / 16000.0)));
            // Sample i starts at byte 2 * i, and the byte order is fixed whatever the host uses.
            qToLittleEndian(sample, pcm.data() + 2 * i);
        }
        QFile file(m_folder.filePath(name));
        // WriteOnly truncates, so a repeated name replaces the earlier sound. The data is flushed
        // when the local QFile is destroyed on return, before the caller can play the file.
        file.open(QIODevice::WriteOnly);
        file.write(pcm);
        return file.fileName();
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        QVERIFY(CreateNuvvTalk(&m_talk));
        m_media = m_talk->mediaEngine();
        QVERIFY(m_media);
        QVERIFY(m_media->audioPlayer());
        m_listener = std::make_unique<Listener>(m_media);
    }

    void cleanupTestCase()
    {
        // The listener is connected to signals of the engine and player, so it goes while the talk
        // object still exists.
        m_listener.reset();
        m_talk->release();
    }

    // Qt Test runs this before every test function.
    void init()
    {
        sim::resetWorld();
        sim::setAudioOutputEnabled(false);
        // Delivers what is already queued before the log is cleared, so leftovers of the previous
        // test do not reach the spies and exact call counts of the next one.
        QCoreApplication::processEvents();
        sim::clearEngineCalls(m_talk);
    }

    void devicesFollowTheMachine()
    {
        QVERIFY(m_media->isInitialized());
        QCOMPARE(usedMicrophone(m_media), QStringLiteral("sim-mic-1"));

        QSignalSpy changed(m_listener.get(), &Listener::devicesChanged);
        // Both devices share a name, so only the id can tell them apart; the second is the
        // default.
        sim::setDevices(MEDIA_DEVICE_MICROPHONE, {{"usb-1", "Headset", false, false}, {"usb-2", "Headset", true, false}});
        // The change is announced later from the event loop, not inside setDevices().
        QCOMPARE(changed.count(), 0);
        QVERIFY(changed.wait(5000));

        IList* list = nullptr;
        QVERIFY(m_media->microphoneDevices(&list));
        QCOMPARE(deviceIds(list), (QStringList{"usb-1", "usb-2"}));
        QVERIFY(listItem<const IDevice>(list, 1)->isDefault());
        list->release();
        // The device in use went away: the new default replaces it.
        QCOMPARE(usedMicrophone(m_media), QStringLiteral("usb-2"));

        // The name differs from the real one on purpose: the device is matched by id alone.
        IDevice* pick = m_talk->factory()->createDevice("usb-1", "whatever name");
        QVERIFY(m_media->setMicrophoneDevice(pick));
        pick->release();
        QCOMPARE(usedMicrophone(m_media), QStringLiteral("usb-1"));
        IDevice* unknown = m_talk->factory()->createDevice("usb-9", "Gone");
        // An unknown or null device is refused and the earlier choice stays in use.
        QVERIFY(!m_media->setMicrophoneDevice(unknown));
        unknown->release();
        QVERIFY(!m_media->setMicrophoneDevice(nullptr));
        QCOMPARE(usedMicrophone(m_media), QStringLiteral("usb-1"));

        sim::setDevices(MEDIA_DEVICE_MICROPHONE, {});
        QVERIFY(changed.wait(5000));
        // With no microphone left, none is in use, and volume and level monitoring are refused.
        QCOMPARE(usedMicrophone(m_media), QString());
        QVERIFY(!m_media->setMicVolume(30));
        QVERIFY(!m_media->setLevelMonitor(true));

        sim::setMediaInitialized(false);
        QVERIFY(!m_media->isInitialized());
        // Cleared because it still holds the released list; only then does the last check show
        // that a refused call hands out nothing.
        list = nullptr;
        QVERIFY(!m_media->cameraDevices(&list));
        QVERIFY(!list);
    }

    void volumesAndLevels()
    {
        int volume = -1;
        QVERIFY(m_media->micVolume(&volume));
        QVERIFY(m_media->setMicVolume(80));
        QVERIFY(m_media->micVolume(&volume));
        QCOMPARE(volume, 80);
        // Volumes run from 0 to 255, both ends included.
        QVERIFY(!m_media->setSpeakerVolume(256));
        QVERIFY(!m_media->setSpeakerVolume(-1));
        QVERIFY(m_media->setSpeakerVolume(255));
        QVERIFY(m_media->speakerVolume(&volume));
        QCOMPARE(volume, 255);
        QVERIFY(m_media->setSpeakerVolume(0));
        QVERIFY(m_media->speakerVolume(&volume));
        QCOMPARE(volume, 0);

        sim::setMicLevel(37);
        int level = -1;
        // The level can be read only while monitoring is on; a refused read leaves the variable
        // untouched.
        QVERIFY(!m_media->micLevel(&level));
        QCOMPARE(level, -1);
        QVERIFY(m_media->setLevelMonitor(true));
        QVERIFY(m_media->micLevel(&level));
        QCOMPARE(level, 37);
    }

    void settingsRoundTrip()
    {
        QVERIFY(m_media->isHDQualityAvailable());
        QVERIFY(m_media->setHDQualityEnabled(true));
        QVERIFY(m_media->isHDQualityEnabled());
        QVERIFY(m_media->setSipDomain("sip.chat.example"));
        QCOMPARE(QByteArray(m_media->sipDomain()), QByteArray("sip.chat.example"));
        QVERIFY(m_media->setCallForwardingDomain("callforward.chat.example"));
        QVERIFY(m_media->setAudioOptions(13));
        // Starts as the opposite of the expected value, so a getter that writes nothing would
        // fail. The second flag is then read into a false variable and must turn it true, showing
        // that the first setter did not affect it.
        bool flag = true;
        QVERIFY(m_media->setOutsideCallFlag1(false));
        QVERIFY(m_media->outsideCallFlag1(&flag));
        QVERIFY(!flag);
        QVERIFY(m_media->outsideCallFlag2(&flag));
        QVERIFY(flag);

        const QList<sim::EngineCall> calls = sim::engineCalls(m_talk, "setAudioOptions");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).arguments, QVariantList{13});
    }

    // A placed call arrives later as an outgoing call; a file the engine cannot open
    // is refused as such.
    void placedCallsAndUnreadableFiles()
    {
        // A plain sigslot receiver, because moc does not support Q_OBJECT in a class local to a
        // function.
        struct CreatedCall : sigslot::has_slots<>
        {
            ICallInstance* call = nullptr;
            void onCreated(ICallInstance* created) { call = created; }
        } created;
        m_media->callCreated.connect(&created, &CreatedCall::onCreated);
        IJid* jid = m_talk->factory()->createJid("anna@chat.example");
        QVERIFY(!m_media->placeCall(nullptr, true));
        QVERIFY(m_media->placeCall(jid, true));
        QCOMPARE(m_media->sendFile(jid, "/nonexistent"), FILE_SHARING_P2P_CANNOT_OPEN_FILE);
        // A missing recipient gives a different error from an unreadable file.
        QCOMPARE(m_media->sendFile(nullptr, "/etc/hostname"), FILE_SHARING_P2P_INTERNAL_ERROR);
        jid->release();
        // The call does not exist yet when placeCall() returns; the next line runs the event loop
        // until it does.
        QCOMPARE(m_media->callCount(), 0);
        QTRY_COMPARE(m_media->callCount(), 1);
        QVERIFY(created.call);
        QVERIFY(!created.call->isIncoming());
        QCOMPARE(QString::fromUtf8(created.call->remoteJid()->bare()), QStringLiteral("anna@chat.example"));
        sim::destroyCall(created.call);
        QCOMPARE(m_media->callCount(), 0);
        QCOMPARE(m_media->activeGroupChatCalls()->count(), 0);
        // The refused call with a null jid is recorded too, hence two.
        QCOMPARE(sim::engineCalls(m_talk, "placeCall").size(), 2);
    }

    void scriptedCalls()
    {
        sim::CallSpec callScript;
        callScript.id = "call-7";
        callScript.remoteJid = "anna@chat.example";
        callScript.video = true;
        // Odd on both sides to exercise chroma rounding: 33 x 17 is 561 luma bytes, each chroma
        // plane is 17 x 9, or 153 bytes, so a frame has 561 + 306 = 867.
        callScript.localFrameSize = QSize(33, 17);
        ICallInstance* call = sim::createCall(m_talk, callScript);
        QVERIFY(call);
        QCOMPARE(m_media->callCount(), 1);
        QVERIFY(m_media->hasFocusedCall());
        QCOMPARE(QByteArray(call->id()), QByteArray("call-7"));
        QCOMPARE(QByteArray(call->replacedCallId()), QByteArray());
        CallListener listener(m_media, call);

        sim::CallSessionSpec party;
        party.id = "s1";
        party.jid = "anna@chat.example/phone";
        party.frameSize = QSize(8, 6);
        ICallSession* session = sim::addCallSession(call, party);
        QVERIFY(session);
        sim::setCallSessionState(session, CALL_SESSION_ACTIVE);
        IList* live = nullptr;
        QVERIFY(call->sessions(&live));
        QCOMPARE(live->count(), 1);
        live->release();

        // Attaching the spies this late misses nothing, since frames and their size are delivered
        // once the event loop runs.
        QSignalSpy sizes(&listener, &CallListener::localSize);
        QSignalSpy frames(&listener, &CallListener::localFrame);
        QSignalSpy remote(&listener, &CallListener::remoteFrame);
        QVERIFY(frames.wait(5000));
        // The size is announced once, not with each frame.
        QCOMPARE(sizes.count(), 1);
        QCOMPARE(sizes.at(0).at(0).toSize(), QSize(33, 17));
        // Odd sizes round the chroma planes up.
        QCOMPARE(frames.at(0), (QList<QVariant>{33, 33 * 17 + 2 * 17 * 9}));
        QTRY_VERIFY(!remote.isEmpty());
        QCOMPARE(remote.at(0).at(0).toInt(), 8);

        QVERIFY(call->hangupSession("s1", HANGUP_NO_ANSWER));
        // An unknown or null session id is refused.
        QVERIFY(!call->hangupSession("s9", HANGUP_NO_ANSWER));
        QVERIFY(!call->hangupSession(nullptr, HANGUP_NO_ANSWER));
        QVERIFY(!call->accept(true));
        QVERIFY(m_media->setFocus(call));
        QVERIFY(!m_media->setFocus(nullptr));
        sim::hangupCallSession(call, session, HANGUP_BUSY);
        QVERIFY(call->sessions(&live));
        QCOMPARE(live->count(), 0);
        live->release();
        sim::setLocalVideoMuted(call, true);
        QVERIFY(call->isVideoMuted());

        // The session was hung up by the client and again by the simulator, yet the log below
        // expects a single hangup entry, followed by the end of the call.
        sim::destroyCall(call);
        QCOMPARE(m_media->callCount(), 0);
        QCOMPARE(listener.events, (QStringList{"added s1", "state s1 5", "hangup s1 2", "destroyed"}));
        // A call that is gone, or none, is ignored.
        sim::destroyCall(call);
        sim::initiateCall(call);
        QVERIFY(!sim::addCallSession(call, party));
        QVERIFY(!sim::createCall(nullptr, callScript));
        const QList<sim::EngineCall> hangups = sim::engineCalls(m_talk, "hangupSession");
        // Counts the client's three requests, the two refused ones included; the simulator's own
        // hangup is not among them.
        QCOMPARE(hangups.size(), 3);
        QCOMPARE(hangups.first().arguments, (QVariantList{"s1", int(HANGUP_NO_ANSWER)}));
    }

    void previewRunsWhileAskedFor()
    {
        // The spies come before rendering starts, so the single size signal is caught.
        QSignalSpy size(m_listener.get(), &Listener::previewSize);
        QSignalSpy frames(m_listener.get(), &Listener::previewFrame);

        QVERIFY(m_media->setPreviewRendering(true));
        QVERIFY(frames.wait(5000));
        // Two frames are needed because the first luma value of each is compared below to show
        // that the picture changes.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, 5000);
        QCOMPARE(size.count(), 1);
        QCOMPARE(size.at(0).at(0).toSize(), QSize(320, 240));
        QCOMPARE(frames.at(0).at(0).toInt(), 320);
        QVERIFY(frames.at(0).at(1) != frames.at(1).at(1));

        QVERIFY(m_media->setPreviewRendering(false));
        // Counted after switching off; the wait then runs the event loop, so a late frame would
        // show up.
        const int seen = frames.count();
        QTest::qWait(200);
        QCOMPARE(frames.count(), seen);

        sim::setDevices(MEDIA_DEVICE_CAMERA, {});
        // Creating the spy after setDevices() works only because the change is announced later,
        // from the event loop.
        QSignalSpy changed(m_listener.get(), &Listener::devicesChanged);
        QVERIFY(changed.wait(5000));
        QVERIFY(!m_media->setPreviewRendering(true));
    }

    void playerPlaysOnceOrInALoop()
    {
        IAudioPlayer* player = m_media->audioPlayer();
        QSignalSpy finished(m_listener.get(), &Listener::finished);
        int level = -1;
        // There is no level to read while nothing plays.
        QVERIFY(!player->level(&level));
        QVERIFY(!player->play(m_folder.filePath("missing.pcm").toUtf8().constData(), false));
        QVERIFY(!player->play(nullptr, false));
        QVERIFY(!player->isPlaying());

        const QString tone = writeSound("tone.pcm", 0.5);
        QVERIFY(player->play(tone.toUtf8().constData(), false));
        QVERIFY(player->isPlaying());
        QVERIFY(player->level(&level));
        // Fits the tone's RMS rather than its peak: 0.5 / sqrt(2) is about 0.35 of full scale, so
        // 35 on a scale of 100, where the peak would give 50.
        QVERIFY2(level > 30 && level < 40, qPrintable(QString::number(level)));
        QVERIFY(finished.wait(5000));
        QVERIFY(!player->isPlaying());

        QVERIFY(player->play(tone.toUtf8().constData(), true));
        QVERIFY(!finished.wait(200));
        QVERIFY(player->isPlaying());
        player->stop();
        QVERIFY(!player->isPlaying());
        // Still the one from the first, unlooped play: stop() has not raised the signal.
        QCOMPARE(finished.count(), 1);

        // The client's calls are recorded, a refused play too; the player's own
        // ends are not.
        const QList<sim::EngineCall> plays = sim::engineCalls(m_talk, "play");
        // In order: the missing file, the null path, the single play and the loop.
        QCOMPARE(plays.size(), 4);
        QCOMPARE(plays.at(2).arguments, (QVariantList{tone, false}));
        QCOMPARE(plays.at(3).arguments, (QVariantList{tone, true}));
        QVERIFY(plays.at(1).arguments.at(0).isNull());
        QCOMPARE(sim::engineCalls(m_talk, "stop").size(), 1);
    }

    void newSoundReplacesThePlayingOne()
    {
        IAudioPlayer* player = m_media->audioPlayer();
        QSignalSpy finished(m_listener.get(), &Listener::finished);
        const QString tone = writeSound("tone.pcm", 0.5);
        const QString quiet = writeSound("quiet.pcm", 0.0);

        QVERIFY(player->play(tone.toUtf8().constData(), false));
        QVERIFY(player->play(quiet.toUtf8().constData(), false));
        int level = -1;
        QVERIFY(player->level(&level));
        // Silence already, before the event loop has run, so the second play() took over at once.
        QCOMPARE(level, 0);

        QVERIFY(finished.wait(5000));
        // The replaced tone must not report an end of its own, so just one signal arrives for two
        // plays.
        QVERIFY(!finished.wait(100));
        QCOMPARE(finished.count(), 1);
    }
};

// The classes with Q_OBJECT are defined in this source file, so moc's output has to be included
// after them.
NUVV_TEST_GUILESS_MAIN(TestEngineMedia)
#include "tst_enginemedia.moc"
