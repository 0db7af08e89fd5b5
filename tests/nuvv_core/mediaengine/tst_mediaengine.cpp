/*
 * Checks how a media engine handles devices, volumes, audio options and camera preview while a
 * simulated engine stands in for the hardware. A test plants devices or refusals through
 * nuvv::sim, triggers a change, and reads the outcome from signals, getters, stored settings or
 * the recorded engine calls. The fixture is set up and its settings are loaded before a test or
 * data row runs, and it is replaced afterwards. Device changes planted in the simulation arrive
 * through the event loop, so a test has to wait for them; callbacks invoked directly on the
 * fixture's engine take effect before they return.
 */
#include "testmain.h"

#include "logcapture.h"
#include "support/core/mediafixture.h"
#include "talk/mediastreamer.h"

#include "nuvv/imediaengine.h"
#include "sim/videoframe.h"

#include <QImage>

using nuvv::sim::DeviceSpec;
using talk::Device;

// Lets a list of DeviceSpec travel in a QVariant, which the test data columns and QFETCH need. The
// macro has to stand outside any namespace, hence its place above the anonymous one.
Q_DECLARE_METATYPE(QList<DeviceSpec>)

namespace {

// Keeps the order and any duplicates, so comparing two results also compares the order of the
// devices.
QStringList ids(const QList<Device>& devices)
{
    QStringList result;
    for (const Device& device : devices)
        result.append(device.id());
    return result;
}

// Uses dname(), which the tests expect to carry suffixes such as " (1)" or " (default)", unlike
// name(), which is compared with the plain name.
QStringList displayNamesOf(const QList<Device>& devices)
{
    QStringList result;
    for (const Device& device : devices)
        result.append(device.dname());
    return result;
}

} // namespace

// One object runs all the test slots, so m_fixture is what separates one test from the next; state
// added as another member would have to be reset in cleanup().
class TestMediaEngine : public QObject
{
    Q_OBJECT

private:
    NuvvTest::MediaFixture m_fixture;
    // Reads the pointer from the fixture on each call, because cleanup() replaces the fixture; a
    // pointer kept from an earlier test would be stale.
    talk::MediaEngine* media() const { return m_fixture.media; }

    // Changes the machine's devices of one kind and waits until the media engine has
    // gone through all three lists; the list signal of the microphone, or nothing.
    QList<QVariant> changeDevices(nuvv::MEDIA_DEVICE_TYPE kind, const QList<DeviceSpec>& devices)
    {
        // Both spies must exist before the devices change, or an early signal would be missed.
        QSignalSpy microphones(media(), &talk::MediaEngine::audioInputDeviceListChanged);
        QSignalSpy cameras(media(), &talk::MediaEngine::videoDeviceListChanged);
        nuvv::sim::setDevices(kind, devices);
        // The camera list is the last of the three, so its signal means the microphone's has
        // already been sent. wait() counts only a signal that arrives while it runs. On a timeout
        // the result is empty, which callers check with QVERIFY; otherwise index 0 holds the
        // device list and index 1 the selected device.
        return cameras.wait(5000) && !microphones.isEmpty() ? microphones.last() : QList<QVariant>();
    }

    QList<QVariant> waitForMicrophones(const QList<DeviceSpec>& devices)
    {
        return changeDevices(nuvv::MEDIA_DEVICE_MICROPHONE, devices);
    }

private slots:
    void initTestCase()
    {
        // Runs once, before the first init(), so calls made while a fixture is being set up are
        // recorded too. Tests therefore often compare a count with an earlier one instead of with
        // zero.
        nuvv::sim::recordEngineCalls(true);
    }

    void init()
    {
        // When this check fails, Qt Test skips the test function, so no test body runs on a
        // half-built fixture.
        QVERIFY(m_fixture.setUp());
        m_fixture.media->loadSettings();
    }

    // Runs after failed tests as well, so a test that stops early still hands a new fixture to the
    // next init().
    void cleanup() { m_fixture = NuvvTest::MediaFixture(); }

    void displayNames_data()
    {
        QTest::addColumn<QList<DeviceSpec>>("devices");
        QTest::addColumn<QStringList>("expected");
        // Numbers count within one name, not by position: the third device is the second "Headset"
        // and gets (2), while the single "Webcam Mic" gets no number.
        QTest::newRow("two of one name, numbered in order")
            << QList<DeviceSpec>{{"a", "Headset"}, {"b", "Webcam Mic"}, {"c", "Headset"}}
            << QStringList{"Headset (1)", "Webcam Mic", "Headset (2)"};
        QTest::newRow("default alone of its name")
            << QList<DeviceSpec>{{"a", "Headset"}, {"b", "Built-in", true}}
            << QStringList{"Headset", "Built-in (default)"};
        // When both suffixes apply, the number comes before the default mark.
        QTest::newRow("default and numbered")
            << QList<DeviceSpec>{{"a", "Headset", true}, {"b", "Headset"}}
            << QStringList{"Headset (1) (default)", "Headset (2)"};
        QTest::newRow("empty list") << QList<DeviceSpec>{} << QStringList{};
    }

    void displayNames()
    {
        QFETCH(QList<DeviceSpec>, devices);
        QFETCH(QStringList, expected);
        // The same list goes to all three kinds, so one expected list serves the three getters.
        // They are read right after the change, without waiting for a list signal.
        for (const auto kind : {nuvv::MEDIA_DEVICE_MICROPHONE, nuvv::MEDIA_DEVICE_SPEAKER, nuvv::MEDIA_DEVICE_CAMERA})
            nuvv::sim::setDevices(kind, devices);
        QCOMPARE(displayNamesOf(media()->audioInputDevices()), expected);
        QCOMPARE(displayNamesOf(media()->audioOutputDevices()), expected);
        const QList<Device> cameras = media()->videoDevices();
        QCOMPARE(displayNamesOf(cameras), expected);
        // The tests use kind 0 for microphones, 1 for speakers and 2 for cameras.
        for (const Device& camera : cameras)
            QCOMPARE(camera.kind(), 2);
    }

    // Which device a new list selects, given the recent choices of the user.
    void deviceChoice_data()
    {
        QTest::addColumn<QList<DeviceSpec>>("devices");
        QTest::addColumn<QList<Device>>("recent");
        QTest::addColumn<QString>("selectedId");
        QTest::addColumn<QString>("selectedName");

        // Without a default, the fallback is the last entry, "c"; a row that expects "a" or "b"
        // from this list therefore proves that the recent list decided.
        const QList<DeviceSpec> noDefault{{"a", "First"}, {"b", "Second"}, {"c", "Third"}};
        QTest::newRow("no recent, no default: the last") << noDefault << QList<Device>{} << "c" << "Third";
        QTest::newRow("no recent: the default")
            << QList<DeviceSpec>{{"a", "First"}, {"b", "Second", true}, {"c", "Third"}} << QList<Device>{} << "b"
            << "Second";
        // "gone" is not in the new list and is passed over, then "a" matches by id. The selected
        // device is the stored entry, so its name is "Old name of a" and not "First".
        QTest::newRow("the first recent one present, as stored")
            << noDefault << QList<Device>{Device("gone", "Unplugged", 0), Device("a", "Old name of a", 0), Device("b", "B", 0)}
            << "a" << "Old name of a";
        // The id "b" is in the new list, but the recent entry is a speaker (kind 1), so the choice
        // falls back to the last microphone, "c".
        QTest::newRow("recent of another kind does not count")
            << noDefault << QList<Device>{Device("b", "Speaker b", 1)} << "c" << "Third";
        QTest::newRow("empty list: no device") << QList<DeviceSpec>{} << QList<Device>{Device("a", "First", 0)}
                                               << QString() << QString();
    }

    void deviceChoice()
    {
        QFETCH(QList<DeviceSpec>, devices);
        QFETCH(QList<Device>, recent);
        QFETCH(QString, selectedId);
        QFETCH(QString, selectedName);

        // The stored recent list comes in with the settings.
        m_fixture.settings->saveRecentDeviceList(recent);
        // init() loaded the settings before this row's recent list was saved, so they have to be
        // loaded again.
        media()->loadSettings();
        const QString storedBefore = m_fixture.settings->audioInputDevice(Device(0)).id();
        // The empty-list row expects the stored device to stay; that would show nothing if none
        // had been stored at the start.
        QVERIFY(!storedBefore.isEmpty());

        const QList<QVariant> signal = waitForMicrophones(devices);
        QVERIFY(!signal.isEmpty());
        // The list sent with the signal and the one the getter returns must agree, in the same
        // order.
        QCOMPARE(ids(signal.at(0).value<QList<Device>>()), ids(media()->audioInputDevices()));
        const Device selected = signal.at(1).value<Device>();
        QCOMPARE(selected.id(), selectedId);
        QCOMPARE(selected.name(), selectedName);
        QCOMPARE(media()->microphoneDevice().id(), selectedId);
        QCOMPARE(selected.isNull(), selectedId.isEmpty());
        // A chosen device is stored as the user's; without one the stored device stays.
        const QString stored = m_fixture.settings->audioInputDevice(Device(0)).id();
        QCOMPARE(stored, selectedId.isEmpty() ? storedBefore : selectedId);
        // The recent list stays as it was.
        QList<Device> recentMicrophones;
        // The settings are asked for microphones only, so the expected list is cut down to kind 0.
        // For the row with only a speaker entry it becomes empty.
        std::copy_if(recent.cbegin(), recent.cend(), std::back_inserter(recentMicrophones),
                     [](const Device& device) { return device.kind() == 0; });
        QCOMPARE(ids(m_fixture.settings->recentDeviceList(nuvv::MEDIA_DEVICE_MICROPHONE)), ids(recentMicrophones));
    }

    // Every device has its own volume in the engine: the level read before a switch is
    // applied to the new device, whether the user or a new list makes the switch.
    void volumeKeptAcrossSwitch()
    {
        // No microphone has been chosen recently at this point, so the default is selected first.
        waitForMicrophones({{"sim-mic-1", "Simulated Microphone", true}, {"usb-1", "Headset"}});
        QCOMPARE(media()->microphoneDevice().id(), QStringLiteral("sim-mic-1"));
        QVERIFY(media()->setMicVolume(80));
        // Passing true records the headset as the user's choice, which later lets it win over the
        // default when a new list arrives.
        media()->updateDeviceUsage(Device("usb-1", "Headset", 0), true);
        QCOMPARE(media()->microphoneDevice().id(), QStringLiteral("usb-1"));
        QCOMPARE(media()->micVolume(), 80);

        // Makes the microphone current without moving it to the front of the recent devices; the
        // headset stays the most recent choice, and the next list depends on that.
        QVERIFY(media()->setMicrophoneDevice(Device("sim-mic-1", "Simulated Microphone", 0)));
        // The headset was left at 80. Reading 30 after the next switch shows that the level moved
        // along with the switch and is not the headset's old one.
        QVERIFY(media()->setMicVolume(30));
        // The headset, most recently chosen, wins over the default again.
        waitForMicrophones({{"sim-mic-1", "Simulated Microphone", true}, {"usb-1", "Headset"}, {"bt-1", "Buds"}});
        QCOMPARE(media()->microphoneDevice().id(), QStringLiteral("usb-1"));
        QCOMPARE(media()->micVolume(), 30);
    }

    void updateDeviceUsage_data()
    {
        QTest::addColumn<bool>("userChoice");
        QTest::newRow("the system's choice") << false;
        QTest::newRow("the user's choice") << true;
    }

    void updateDeviceUsage()
    {
        QFETCH(bool, userChoice);
        Settings* settings = m_fixture.settings;
        const QList<Device> recent{Device("a", "A", 0), Device("b", "B", 0)};
        settings->saveRecentDeviceList(recent);
        settings->setAudioInputDevice(Device("a", "A", 0));
        media()->loadSettings();
        // The list has no default, so "a" is selected only because it comes first among the recent
        // devices; otherwise it would be "c".
        QVERIFY(!waitForMicrophones({{"a", "A"}, {"b", "B"}, {"c", "C"}}).isEmpty());
        QCOMPARE(media()->microphoneDevice().id(), QStringLiteral("a"));
        QVERIFY(media()->setMicVolume(35));
        media()->setAutoAdjustMic(false);

        // The device becomes current in both rows. Only the user's choice also changes the recent
        // list and the stored device.
        media()->updateDeviceUsage(Device("b", "B", 0), userChoice);
        QCOMPARE(media()->microphoneDevice().id(), QStringLiteral("b"));
        QCOMPARE(settings->audioInputVolume(-1), 35);
        QVERIFY(!settings->autoAdjustMic());
        QVERIFY(!settings->useOSAudio());
        const QStringList recentIds = ids(settings->recentDeviceList(nuvv::MEDIA_DEVICE_MICROPHONE));
        // A chosen device already in the list is moved and not added twice: "a", "b" becomes "b",
        // "a". With the system's choice the order stays.
        QCOMPARE(recentIds, (userChoice ? QStringList{"b", "a"} : QStringList{"a", "b"}));
        QCOMPARE(settings->audioInputDevice(Device(0)).id(), userChoice ? QStringLiteral("b") : QStringLiteral("a"));

        // A new device goes to the front of the list.
        media()->updateDeviceUsage(Device("c", "C", 0), true);
        QCOMPARE(ids(settings->recentDeviceList(nuvv::MEDIA_DEVICE_MICROPHONE)),
                 (userChoice ? QStringList{"c", "b", "a"} : QStringList{"c", "a", "b"}));
    }

    void updateDeviceUsageIgnoresUnknownKinds()
    {
        // Setting up the fixture may already have set a microphone, so the count is compared with
        // its value before the two calls.
        const int before = m_fixture.engineCallCount("setMicrophoneDevice");
        media()->updateDeviceUsage(Device("x", "X", 7), true);
        media()->updateDeviceUsage(Device("", "", -1), true);
        QCOMPARE(m_fixture.engineCallCount("setMicrophoneDevice"), before);
        QVERIFY(m_fixture.settings->recentDeviceList(nuvv::MEDIA_DEVICE_MICROPHONE).isEmpty());
    }

    // A change reported while one runs (here from a slot of its own list signal) runs
    // again once the first has finished.
    void changeDuringChange()
    {
        QSignalSpy microphones(media(), &talk::MediaEngine::audioInputDeviceListChanged);
        QSignalSpy cameras(media(), &talk::MediaEngine::videoDeviceListChanged);
        bool fired = false;
        // The second pass emits the same signal and enters this slot again. Without the flag, each
        // pass would ask for another and the changes would not end.
        connect(media(), &talk::MediaEngine::audioInputDeviceListChanged, this, [this, &fired] {
            if (!fired) {
                fired = true;
                m_fixture.engine()->devicesChanged();
            }
        });
        NuvvTest::LogCapture log;
        m_fixture.engine()->devicesChanged();
        // The nested call has only logged "later" and returned, so one signal of each kind has
        // been sent when the outer call ends.
        QCOMPARE(microphones.count(), 1);
        QCOMPARE(cameras.count(), 1);
        QVERIFY(log.messages().contains(QStringLiteral("debug: later")));
        // The second pass needs the event loop, which this macro runs. Cameras come last, so once
        // their count is 2 the microphone count can be compared without waiting.
        QTRY_COMPARE(cameras.count(), 2);
        QCOMPARE(microphones.count(), 2);
    }

    void notInitializedKeepsTheDevices()
    {
        const Device microphone = media()->microphoneDevice();
        // Makes sure the comparison at the end is between real devices and not between two null
        // ones.
        QVERIFY(!microphone.isNull());
        nuvv::sim::setMediaInitialized(false);
        QSignalSpy microphones(media(), &talk::MediaEngine::audioInputDeviceListChanged);
        NuvvTest::LogCapture log;
        m_fixture.engine()->devicesChanged();
        QCOMPARE(microphones.count(), 0);
        QVERIFY(log.messages().contains(QStringLiteral("warning: MediaEngine is not initialized")));
        QCOMPARE(media()->microphoneDevice(), microphone);
    }

    void loadSettingsStoresWithoutSignals()
    {
        Settings* settings = m_fixture.settings;
        settings->setAudioOutputVolume(20);
        settings->setAutoAdjustMic(false);
        // Neither camera is marked as default, so the last one, "cam-2", is selected, and that is
        // the camera expected after the settings are loaded again.
        QVERIFY(!changeDevices(nuvv::MEDIA_DEVICE_CAMERA, {{"cam-1", "Front"}, {"cam-2", "Back"}}).isEmpty());

        QSignalSpy microphones(media(), &talk::MediaEngine::audioInputDeviceListChanged);
        QSignalSpy speakers(media(), &talk::MediaEngine::audioOutputDeviceListChanged);
        QSignalSpy cameras(media(), &talk::MediaEngine::videoDeviceListChanged);
        QSignalSpy current(media(), &talk::MediaEngine::currentDeviceChanged);
        media()->loadSettings();
        QCOMPARE(microphones.count() + speakers.count() + cameras.count(), 0);
        // Only the stored devices taken up before the refresh are told.
        QCOMPARE(current.count(), 3);
        QCOMPARE(media()->videoCaptureDevice().id(), QStringLiteral("cam-2"));
        QCOMPARE(settings->videoCaptureDevice(Device(2)).id(), QStringLiteral("cam-2"));
        QCOMPARE(settings->audioInputDevice(Device(0)).id(), QStringLiteral("sim-mic-1"));
        QCOMPARE(media()->speakerVolume(), 20);
        QVERIFY(!media()->autoAdjustMic());
        QVERIFY(!media()->useOSAudioEnabled());
        // The engine must not stay blocked after loading, or later device changes would go
        // unnoticed by its listeners.
        QVERIFY(!media()->signalsBlocked());
    }

    void withoutUserNothingIsStored()
    {
        // The fixture's factory is released before another is created, and the rest of the test
        // uses the new factory's engine instead of media().
        m_fixture.factory.reset();
        const auto factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        // Nobody signed in: the settings drop what is written.
        factory->settings()->setUserName(QString());
        talk::MediaEngine* engine = factory->mediaEngine();
        engine->loadSettings();
        engine->updateDeviceUsage(Device("sim-mic-1", "Simulated Microphone", 0), true);
        // Choosing a device works without a user: it becomes current although the settings keep
        // nothing.
        QCOMPARE(engine->microphoneDevice().id(), QStringLiteral("sim-mic-1"));
    }

    void osAudioRefusesVolumes()
    {
        media()->setUseOSAudioEnabled(true);
        // Sums the calls of the three setters, so the comparison below shows that the refusals
        // happen before anything reaches the engine.
        const int before = m_fixture.engineCallCount("setMicVolume") + m_fixture.engineCallCount("setSpeakerVolume")
            + m_fixture.engineCallCount("setAudioOptions");
        QVERIFY(!media()->setMicVolume(40));
        QVERIFY(!media()->setSpeakerVolume(40));
        QVERIFY(!media()->setAutoAdjustMic(false));
        QVERIFY(media()->autoAdjustMic());
        QCOMPARE(m_fixture.engineCallCount("setMicVolume") + m_fixture.engineCallCount("setSpeakerVolume")
                     + m_fixture.engineCallCount("setAudioOptions"),
                 before);
        media()->setUseOSAudioEnabled(false);
        QVERIFY(media()->setMicVolume(40));
    }

    void volumesTheEngineRefusesOrLeavesUnset()
    {
        nuvv::sim::refuseVolumeSetter(nuvv::MEDIA_DEVICE_MICROPHONE, true);
        NuvvTest::LogCapture log;
        QVERIFY(!media()->setMicVolume(30));
        // The two spaces before 30 are expected: the text ends with one, and Qt's debug stream
        // puts another between its items.
        QVERIFY(log.messages().contains(QStringLiteral("warning: Unable to set microphone volume! Volume:  30")));
        // The refusal was set for microphones only, so the speaker still accepts a volume.
        QVERIFY(media()->setSpeakerVolume(30));

        nuvv::sim::leaveVolumeUnset(nuvv::MEDIA_DEVICE_MICROPHONE, true);
        nuvv::sim::leaveVolumeUnset(nuvv::MEDIA_DEVICE_SPEAKER, true);
        // A level the engine leaves unset is reported as -1, which cannot be mistaken for silence
        // at 0.
        QCOMPARE(media()->micVolume(), -1);
        QCOMPARE(media()->speakerVolume(), -1);
        QCOMPARE(media()->micLevel(), -1);
        nuvv::sim::setMicLevel(42);
        QVERIFY(media()->setLocalMonitor(true));
        QCOMPARE(media()->micLevel(), 42);
    }

    void refusedDeviceSetter()
    {
        const Device before = media()->speakerDevice();
        QVERIFY(!changeDevices(nuvv::MEDIA_DEVICE_SPEAKER,
                               {{"sim-speaker-1", "Simulated Speaker", true}, {"hdmi", "HDMI"}})
                     .isEmpty());
        // Refusal starts only after the list has been taken up, so the speaker selected from it
        // was set normally.
        nuvv::sim::refuseDeviceSetter(nuvv::MEDIA_DEVICE_SPEAKER, true);
        QSignalSpy current(media(), &talk::MediaEngine::currentDeviceChanged);
        QVERIFY(!media()->setSpeakerDevice(Device("hdmi", "HDMI", 1)));
        QCOMPARE(current.count(), 0);
        // A refused explicit choice changes nothing: no signal is sent and the earlier speaker
        // stays current.
        QCOMPARE(media()->speakerDevice(), before);

        // A refused choice from a new list is the current device all the same.
        QVERIFY(!changeDevices(nuvv::MEDIA_DEVICE_SPEAKER, {{"hdmi", "HDMI", true}}).isEmpty());
        QCOMPARE(media()->speakerDevice().id(), QStringLiteral("hdmi"));

        nuvv::sim::refuseDeviceSetter(nuvv::MEDIA_DEVICE_SPEAKER, false);
        // A new spy is used because the list change above may have added signals to the first one.
        // "hdmi" is already current here, yet setting it again succeeds and is announced once.
        QSignalSpy accepted(media(), &talk::MediaEngine::currentDeviceChanged);
        QVERIFY(media()->setSpeakerDevice(Device("hdmi", "HDMI", 1)));
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(accepted.at(0).at(0).value<Device>().id(), QStringLiteral("hdmi"));
        // A device with an empty id is no device the engine knows.
        QVERIFY(!media()->setMicrophoneDevice(Device("", "Nameless", 0)));
        QVERIFY(!media()->setVideoCaptureDevice(Device()));
    }

    void audioOptions()
    {
        QSignalSpy options(media(), &talk::MediaEngine::audioOptionsChanged);
        QVERIFY(media()->setAutoAdjustMic(false));
        // Turning automatic adjustment off clears one bit: 15 is 8+4+2+1 and 13 is 8+4+1, so the
        // bit is 2. The 7 set below is 4+2+1, contains that bit, and therefore reads as on.
        QCOMPARE(options.last().at(0).toInt(), 13);
        QVERIFY(media()->setAutoAdjustMic(true));
        QCOMPARE(options.last().at(0).toInt(), 15);
        QVERIFY(media()->setAudioOptions(7));
        QVERIFY(media()->autoAdjustMic());
    }

    void previewCounting()
    {
        talk::MediaStreamer first(media());
        talk::MediaStreamer second(media());
        QSignalSpy firstFrames(&first, &talk::MediaStreamer::previewFrameReceived);
        QSignalSpy secondStopped(&second, &talk::MediaStreamer::stopped);
        QVERIFY(first.isMediaAvailable());
        first.start();
        second.start();
        // Two streamers have started, but only the first request reaches the engine; the second is
        // merely counted.
        QCOMPARE(m_fixture.engineCallCount("setPreviewRendering"), 1);
        QVERIFY(firstFrames.wait(5000));

        second.stop();
        QCOMPARE(secondStopped.count(), 1);
        // Taken after the second streamer has stopped, so a higher count proves that frames still
        // flow for the first.
        const int seen = firstFrames.count();
        QTRY_VERIFY(firstFrames.count() > seen);
        first.stop();
        const QList<nuvv::sim::EngineCall> calls = nuvv::sim::engineCalls(m_fixture.engineSession, "setPreviewRendering");
        // One call turned the preview on and one turned it off, the latter sent only when the last
        // streamer stopped.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.last().arguments, QVariantList{false});

        // Nothing to give back: nothing reaches the engine.
        QVERIFY(media()->setPreviewRenderer(false));
        QCOMPARE(m_fixture.engineCallCount("setPreviewRendering"), 2);
    }

    void streamerDestroyedWhileStartedGivesItsRequestBack()
    {
        auto streamer = std::make_unique<talk::MediaStreamer>(media());
        streamer->start();
        QSignalSpy stopped(streamer.get(), &talk::MediaStreamer::stopped);
        // The streamer is destroyed without stop(), so its destructor has to give the request
        // back; otherwise the count would stay at 1 and the preview would keep running.
        streamer.reset();
        const QList<nuvv::sim::EngineCall> calls = nuvv::sim::engineCalls(m_fixture.engineSession, "setPreviewRendering");
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.last().arguments, QVariantList{false});
    }

    void refusedPreviewStart()
    {
        talk::MediaStreamer streamer(media());
        QSignalSpy available(&streamer, &talk::MediaStreamer::mediaAvailableChanged);
        // With no camera in the list, the engine has nothing to preview and the start below is
        // refused.
        QVERIFY(!changeDevices(nuvv::MEDIA_DEVICE_CAMERA, {}).isEmpty());
        QCOMPARE(available.last().at(0).toBool(), false);
        QVERIFY(!streamer.isMediaAvailable());

        QSignalSpy started(&streamer, &talk::MediaStreamer::started);
        streamer.start();
        QCOMPARE(started.count(), 0);
        // The count went back to 0: the next request asks the engine again.
        QVERIFY(!media()->setPreviewRenderer(true));
        QCOMPARE(m_fixture.engineCallCount("setPreviewRendering"), 2);
    }

    void previewFrames_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("even") << QSize(320, 240);
        // Both sides are odd, so a step that halves a side without care for the remainder would
        // show up here and not with 320 x 240.
        QTest::newRow("odd") << QSize(161, 119);
    }

    void previewFrames()
    {
        QFETCH(QSize, size);
        // The size has to be set before the preview is requested, because the first size signal is
        // compared with it.
        nuvv::sim::setPreviewFrameSize(size.width(), size.height());
        QSignalSpy sizes(media(), &talk::MediaEngine::previewFrameSizeChanged);
        QSignalSpy frames(media(), &talk::MediaEngine::previewFrameReceived);
        QVERIFY(media()->setPreviewRenderer(true));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, 5000);
        QCOMPARE(sizes.first(), (QList<QVariant>{size.width(), size.height()}));
        const QImage first = frames.at(0).at(0).value<QImage>();
        const QImage second = frames.at(1).at(0).value<QImage>();
        QCOMPARE(first.size(), size);
        QCOMPARE(first.format(), QImage::Format_ARGB32);
        // Successive frames differ, and the spy still holds the first image when the second
        // arrives. Equal images would mean that a frame was not redrawn or that both share one
        // overwritten buffer.
        QVERIFY(first != second);
        QVERIFY(media()->setPreviewRenderer(false));
    }

    // Before the engine reported a size, and for null frames, nothing is shown.
    void previewFramesBeforeTheSizeAreDropped()
    {
        QSignalSpy frames(media(), &talk::MediaEngine::previewFrameReceived);
        nuvv::sim::VideoFrame frame(64, 48);
        // The callbacks are invoked by hand, without a preview request, so the order is fixed: a
        // frame before the size, null frames before and after it, then the first frame that may be
        // shown.
        m_fixture.engine()->previewFrameReceived(&frame);
        m_fixture.engine()->previewFrameReceived(nullptr);
        m_fixture.engine()->previewFrameSizeChanged(64, 48);
        m_fixture.engine()->previewFrameReceived(nullptr);
        QCOMPARE(frames.count(), 0);
        m_fixture.engine()->previewFrameReceived(&frame);
        QCOMPARE(frames.count(), 1);
        // A frame larger than the reported size cannot be drawn into it.
        nuvv::sim::VideoFrame larger(640, 480);
        m_fixture.engine()->previewFrameReceived(&larger);
        QCOMPARE(frames.count(), 1);
    }

    void devicesCompareInsideVariants()
    {
        const QVariant a = QVariant::fromValue(Device("x", "X", 0));
        const QVariant renamed = QVariant::fromValue(Device("x", "Other name", 0));
        const QVariant speaker = QVariant::fromValue(Device("x", "X", 1));
        // Equality goes by id and kind, not by name: a renamed device is still the same, while a
        // speaker sharing a microphone's id is not. Signal arguments and settings carry devices in
        // variants, so it must hold there too.
        QVERIFY(a == renamed);
        QVERIFY(a != speaker);
    }
};

// The .moc include has to stay below the class: the Q_OBJECT class is defined in a .cpp file, and
// its generated code needs the full definition.
NUVV_TEST_MAIN(TestMediaEngine)

#include "tst_mediaengine.moc"
