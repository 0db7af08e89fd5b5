/*
 * Exercises the audio and video settings pages against a simulated engine and judges them mostly
 * by the calls that engine records. Each test gets a fresh fixture, builds the pages it needs on
 * the fixture's settings, media engine and player, and clears the recorded calls just before the
 * step under test, so that counts cover that step alone. Device lists and microphone levels are
 * fed in through nuvv::sim and reach the pages through the event loop, which is why the tests wait
 * on signals or poll with QTRY macros.
 */
#include "testmain.h"

#include "alertsound.h"
#include "audio/audioplayer.h"
#include "logcapture.h"
#include "screenshots.h"
#include "settings/audiosettingswidget.h"
#include "settings/levelwidget.h"
#include "settings/microphonesettingswidget.h"
#include "settings/nuvvsettingsvideowidget.h"
#include "settings/speakersettingswidget.h"
#include "settings/videosettingswidget.h"
#include "support/core/mediafixture.h"
#include "support/gui/devicetesting.h"
#include "widgets/button.h"

#include "nuvv/types.h"

#include <QComboBox>
#include <QSlider>

using talk::Device;

namespace {

// Counts pixels whose red, green and blue each differ from the given colour by less than 10; alpha
// is ignored. For 0xa0 (160) a channel passes from 151 to 169, so slight blending at icon edges
// still counts.
int pixelsNear(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            if (qAbs(seen.red() - color.red()) < 10 && qAbs(seen.green() - color.green()) < 10
                && qAbs(seen.blue() - color.blue()) < 10)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestDevicePages : public QObject
{
    Q_OBJECT

private:
    // Shared by the pages a test builds. Those are locals of the test function, so they are
    // destroyed before cleanup() replaces the fixture.
    NuvvTest::MediaFixture m_fixture;

    talk::MediaEngine* media() const { return m_fixture.media; }
    AudioPlayer* player() const { return m_fixture.factory->audioPlayer(); }

    // The page comes back hidden and without loadSettings() called; each test decides whether and
    // when to do either, since some behaviour depends on it.
    std::unique_ptr<AudioSettingsWidget> makeAudioPage() const
    {
        auto page = std::make_unique<AudioSettingsWidget>(m_fixture.settings, media(), player());
        NuvvTest::paintWhite(page.get());
        page->resize(460, 440);
        return page;
    }

    std::unique_ptr<VideoSettingsWidget> makeVideoPage() const
    {
        auto page = std::make_unique<VideoSettingsWidget>(media());
        NuvvTest::paintWhite(page.get());
        page->resize(460, 440);
        return page;
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        NuvvTest::setUpDeviceSuite();
    }

    void init()
    {
        // QVERIFY returns from init() on failure, so player() below is not reached through a
        // fixture that was not set up.
        QVERIFY(m_fixture.setUp());
        player()->setAlerts(AlertSound::defaultAlerts());
    }

    // Assigning a new fixture drops whatever the test left behind, including a factory it has
    // already reset.
    void cleanup() { m_fixture = NuvvTest::MediaFixture(); }

    void saveCommitsTheShownDevices()
    {
        auto audio = makeAudioPage();
        auto video = makeVideoPage();
        audio->loadSettings();
        video->loadSettings();
        auto* microphone = audio->findChild<MicrophoneSettingsWidget*>();
        auto* speaker = audio->findChild<SpeakerSettingsWidget*>();
        auto* camera = video->findChild<NuvvSettingsVideoWidget*>();
        // value(0) on an empty list yields a default-constructed Device. Without a usable
        // microphone here, the comparison below could match two empty devices and prove nothing.
        QVERIFY(microphone->currentDevice().isUsable());
        // Cleared after loading, so that setters called while the pages load cannot pass for the
        // work of applySettings().
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);

        audio->applySettings();
        video->applySettings();
        const QStringList setters{"setMicrophoneDevice", "setSpeakerDevice", "setCameraDevice"};
        // `setters` is both the filter and the expected result. List equality depends on order and
        // repeats, so the audio page has to be applied before the video page.
        QCOMPARE(NuvvTest::engineOperations(nuvv::sim::engineCalls(m_fixture.engineSession), setters), setters);
        QCOMPARE(m_fixture.settings->recentDeviceList(nuvv::MEDIA_DEVICE_MICROPHONE).value(0),
                 microphone->currentDevice());
        QCOMPARE(m_fixture.settings->recentDeviceList(nuvv::MEDIA_DEVICE_SPEAKER).value(0), speaker->currentDevice());
        QCOMPARE(m_fixture.settings->recentDeviceList(nuvv::MEDIA_DEVICE_CAMERA).value(0), camera->currentDevice());

        // A disabled page commits nothing.
        audio->setEnabled(false);
        video->setEnabled(false);
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        audio->applySettings();
        video->applySettings();
        QCOMPARE(NuvvTest::engineOperations(nuvv::sim::engineCalls(m_fixture.engineSession), setters), QStringList());
    }

    void levelPollRunsWhileAsked()
    {
        auto audio = makeAudioPage();
        audio->loadSettings();
        QVERIFY(!audio->isPollingLevels());
        nuvv::sim::setMicLevel(3);
        audio->startReceivingAudioLevels();
        QVERIFY(audio->isPollingLevels());
        // The level arrives with a later poll rather than from the start call itself, hence the
        // retrying comparison.
        QTRY_COMPARE(audio->findChild<MicrophoneSettingsWidget*>()->findChild<LevelWidget*>()->value(), 3);
        audio->stopReceivingAudioLevels();
        QVERIFY(!audio->isPollingLevels());
        // Polling can be started again after a stop, and applySettings() ends it as well, without
        // a call to stopReceivingAudioLevels().
        audio->startReceivingAudioLevels();
        audio->applySettings();
        QVERIFY(!audio->isPollingLevels());
    }

    void refusedMonitorIsLogged()
    {
        // The camera list signal also follows a change of microphones, so it serves here as the
        // sign that the new device list has got through. The page is built after that and loads
        // with no microphone present.
        QSignalSpy cameras(media(), &talk::MediaEngine::videoDeviceListChanged);
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_MICROPHONE, {});
        QVERIFY(cameras.wait(5000));
        auto audio = makeAudioPage();
        audio->loadSettings();
        NuvvTest::LogCapture log;
        audio->startReceivingAudioLevels();
        QVERIFY(!audio->isPollingLevels());
        // contains() compares whole entries, so both the level prefix and the exact wording must
        // match.
        QVERIFY(log.messages().contains(
            QStringLiteral("warning: MediaEngine: unable to activate audio level monitor.")));
    }

    void disabledTestButtonShowsItsDisabledIcon()
    {
        auto audio = makeAudioPage();
        audio->show();
        auto* button = audio->findChild<Button*>(QStringLiteral("playTestSoundButton"));
        const QColor disabledIcon(0xa0, 0xa0, 0xa0);
        // The enabled button may already hold some pixels near this grey, so its count is the
        // baseline instead of zero. The disabled one must exceed it by more than 10: against 40, a
        // count of 50 fails and 51 passes.
        const int enabledCount = pixelsNear(button->grab().toImage(), disabledIcon);
        audio->setPlayTestSoundEnabled(false);
        QVERIFY(!button->isEnabled());
        const int disabledCount = pixelsNear(button->grab().toImage(), disabledIcon);
        QVERIFY2(disabledCount > enabledCount + 10,
                 qPrintable(QStringLiteral("%1 against %2").arg(disabledCount).arg(enabledCount)));
        audio->setPlayTestSoundEnabled(true);
        QVERIFY(button->isEnabled());
    }

    void closingStopsTheTestSound()
    {
        auto audio = makeAudioPage();
        audio->loadSettings();
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        QTest::mouseClick(audio->findChild<Button*>(QStringLiteral("playTestSoundButton")), Qt::LeftButton);
        QCOMPARE(m_fixture.engineCallCount("play"), 1);
        // Destroying the page is what closes it here; the stop has to come from that alone.
        audio.reset();
        QCOMPARE(m_fixture.engineCallCount("stop"), 1);
    }

    void closingKeepsTheSoundOfACall()
    {
        auto audio = makeAudioPage();
        NuvvTest::startActiveCall(m_fixture.engineSession);
        QTRY_VERIFY(media()->hasActiveCalls());
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        // During an active call the button plays nothing, so the page has no sound of its own to
        // stop. The alert then started directly on the shared player must survive the page's
        // destruction.
        QTest::mouseClick(audio->findChild<Button*>(QStringLiteral("playTestSoundButton")), Qt::LeftButton);
        QCOMPARE(m_fixture.engineCallCount("play"), 0);
        player()->playAlert(AlertSound::Calling);
        QCOMPARE(m_fixture.engineCallCount("play"), 1);
        audio.reset();
        QCOMPARE(m_fixture.engineCallCount("stop"), 0);
    }

    void newCameraStartsThePreviewOnlyWhenShown()
    {
        auto video = makeVideoPage();
        video->loadSettings();
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        // wait() reports emissions that arrive while it runs, so one spy can serve all three
        // device changes, provided each is announced from the event loop and not inside
        // setDevices().
        QSignalSpy cameras(media(), &talk::MediaEngine::videoDeviceListChanged);
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_CAMERA, {{"usb-cam", "USB camera", true}});
        QVERIFY(cameras.wait(5000));
        QCOMPARE(m_fixture.engineCallCount("setPreviewRendering"), 0);

        video->show();
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_CAMERA, {{"usb-cam", "USB camera", true}, {"cam2", "Other"}});
        QVERIFY(cameras.wait(5000));
        // The calls have not been cleared since the page was loaded, so this 1 covers the hidden
        // change, show() and the second change together.
        QCOMPARE(m_fixture.engineCallCount("setPreviewRendering"), 1);
        auto* camera = video->findChild<NuvvSettingsVideoWidget*>();
        QTRY_VERIFY(camera->isCameraReady());
        QCOMPARE(video->findChild<QComboBox*>()->count(), 2);

        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_CAMERA, {});
        QVERIFY(cameras.wait(5000));
        // Losing the last camera must end the ready state by the time the signal has been
        // delivered; this check does not retry.
        QVERIFY(!camera->isCameraReady());
        QCOMPARE(video->findChild<QComboBox*>()->currentText(), QStringLiteral("(not detected)"));
    }

    void withoutEngineEverySlotDoesNothing()
    {
        // The player is the fixture's working one, so the empty call list at the end also shows
        // that the click on the test button plays nothing without an engine.
        AudioSettingsWidget audio(m_fixture.settings, nullptr, player());
        VideoSettingsWidget video(nullptr);
        audio.show();
        video.show();
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        audio.loadSettings();
        audio.startReceivingAudioLevels();
        QVERIFY(!audio.isPollingLevels());
        QTest::mouseClick(audio.findChild<Button*>(QStringLiteral("playTestSoundButton")), Qt::LeftButton);
        audio.applySettings();
        video.loadSettings();
        video.startCameraPreview();
        video.mediaStreamerAvailableChanged(true);
        video.applySettings();
        QVERIFY(nuvv::sim::engineCalls(m_fixture.engineSession).isEmpty());
    }

    // The pages hold the player and the engine guarded: when either goes, the level polls,
    // the test sound and the device boxes go on without it and keep what they showed.
    void engineOrPlayerGoneMidway()
    {
        // Takes the visible text of every combo box on a page, nested ones included, as a snapshot
        // to compare once the engine is gone.
        const auto boxTexts = [](const QWidget& page) {
            QStringList texts;
            for (const QComboBox* box : page.findChildren<QComboBox*>())
                texts << box->currentText();
            return texts;
        };
        // A separate player without a parent can be deleted by itself while the engine lives on,
        // which splits the test into two stages: first no player, then no engine either.
        auto* ownPlayer = new AudioPlayer(nullptr);
        AudioSettingsWidget audio(m_fixture.settings, media(), ownPlayer);
        VideoSettingsWidget video(media());
        audio.loadSettings();
        video.loadSettings();
        const QStringList audioBoxes = boxTexts(audio);
        const QStringList videoBoxes = boxTexts(video);
        // Rules out blank boxes, so that the final comparison shows that real device names were
        // kept.
        QVERIFY(!audioBoxes.isEmpty() && !audioBoxes.contains(QString()));
        audio.startReceivingAudioLevels();
        QVERIFY(audio.isPollingLevels());
        delete ownPlayer;
        // Level polls (every 100 ms) run with the player gone.
        QTest::qWait(250);
        QVERIFY(audio.isPollingLevels());
        QTest::mouseClick(audio.findChild<Button*>(QStringLiteral("playTestSoundButton")), Qt::LeftButton);

        // Takes the engine away under both living pages. Nothing below may use media() or player()
        // again; the calls go to the pages alone.
        m_fixture.factory.reset();
        QTest::qWait(250);
        audio.loadSettings();
        audio.applySettings();
        video.loadSettings();
        video.startCameraPreview();
        video.applySettings();
        QCOMPARE(boxTexts(audio), audioBoxes);
        QCOMPARE(boxTexts(video), videoBoxes);
    }

    void screenshots()
    {
        QSignalSpy cameras(media(), &talk::MediaEngine::videoDeviceListChanged);
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_MICROPHONE,
                              {{"mic1", "Built-in microphone", true}, {"mic2", "USB headset"}});
        QVERIFY(cameras.wait(5000));
        nuvv::sim::setMicLevel(40);
        auto audio = makeAudioPage();
        audio->show();
        audio->loadSettings();
        audio->startReceivingAudioLevels();
        // The level widget does not show the raw level: 40 ends up as 9, whereas the 3 in
        // levelPollRunsWhileAsked() stays 3. Waiting for it gives the screenshot a settled meter.
        QTRY_COMPARE(audio->findChild<MicrophoneSettingsWidget*>()->findChild<LevelWidget*>()->value(), 9);
        QVERIFY(!NuvvTest::saveScreenshot(audio.get(), QStringLiteral("audio-settings-page")).isEmpty());
        // Ends the level polling before the video page is built.
        audio->applySettings();

        auto video = makeVideoPage();
        video->show();
        video->loadSettings();
        video->startCameraPreview();
        // The preview becomes ready some time after it is started, and the picture should be taken
        // with the camera running.
        QTRY_VERIFY(video->findChild<NuvvSettingsVideoWidget*>()->isCameraReady());
        QVERIFY(!NuvvTest::saveScreenshot(video.get(), QStringLiteral("video-settings-page")).isEmpty());
        video->applySettings();
    }
};

NUVV_TEST_MAIN(TestDevicePages)
#include "tst_devicepages.moc"
