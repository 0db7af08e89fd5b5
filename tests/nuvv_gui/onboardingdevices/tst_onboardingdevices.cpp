/*
 * Drives the onboarding device page against a simulated engine. A test puts the engine, the
 * settings or a device list into a state, calls loadSettings or applySettings, and then reads back
 * the widgets, the settings or the engine calls the simulator recorded. Each test gets a fresh
 * fixture and page from init, and cleanup takes them down with the page first. Recording is on for
 * the whole suite, so tests that count calls clear the log before the step they measure.
 */
#include "testmain.h"

#include "alertsound.h"
#include "audio/audioplayer.h"
#include "logcapture.h"
#include "login/onboardingdevices.h"
#include "screenshots.h"
#include "settings/levelwidget.h"
#include "settings/microphonesettingswidget.h"
#include "settings/nuvvsettingsvideowidget.h"
#include "settings/speakersettingswidget.h"
#include "support/core/mediafixture.h"
#include "support/gui/devicetesting.h"
#include "widgets/button.h"

#include "nuvv/idevice.h"
#include "nuvv/imediaengine.h"
#include "nuvv/types.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QSlider>

using nuvv::sim::DeviceSpec;
using talk::Device;

class TestOnboardingDevices : public QObject
{
    Q_OBJECT

private:
    // Declared before m_page, so the page, which is handed the fixture's settings, engine and
    // player, is destroyed first even without cleanup.
    NuvvTest::MediaFixture m_fixture;
    std::unique_ptr<OnboardingDevices> m_page;

    talk::MediaEngine* media() const { return m_fixture.media; }
    // The widgets are looked up anew on each call, so no pointer outlives a rebuilt page; m_page
    // must not be null.
    MicrophoneSettingsWidget* microphone() const { return m_page->findChild<MicrophoneSettingsWidget*>(); }
    SpeakerSettingsWidget* speaker() const { return m_page->findChild<SpeakerSettingsWidget*>(); }
    NuvvSettingsVideoWidget* camera() const { return m_page->findChild<NuvvSettingsVideoWidget*>(); }
    LevelWidget* microphoneMeter() const { return microphone()->findChild<LevelWidget*>(); }

    bool setDevices(nuvv::MEDIA_DEVICE_TYPE kind, const QList<DeviceSpec>& devices)
    {
        return NuvvTest::setDevicesAndWait(media(), kind, devices);
    }

    // Does not load the settings: tests do that themselves, after preparing what loadSettings will
    // find. The size takes the larger value per dimension, so a hint of 500 by 600 would give 660
    // by 600.
    void makePage()
    {
        m_page = std::make_unique<OnboardingDevices>(m_fixture.settings, media(), m_fixture.factory->audioPlayer());
        NuvvTest::paintWhite(m_page.get());
        m_page->resize(m_page->sizeHint().expandedTo(QSize(660, 480)));
    }

    // Asks the engine rather than the widget, so it shows what really took effect. Empty when the
    // engine gives no device.
    QString usedSpeaker() const
    {
        nuvv::IDevice* used = nullptr;
        if (!m_fixture.engine()->usedSpeakerDevice(&used) || !used)
            return QString();
        // Copied into a QString before the release, as the id belongs to the device.
        const QString id = QString::fromUtf8(used->id());
        used->release();
        return id;
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        NuvvTest::setUpDeviceSuite();
    }

    void init()
    {
        // On failure this returns before makePage, and Qt Test then skips the test function, so
        // none runs without a page.
        QVERIFY(m_fixture.setUp());
        m_fixture.factory->audioPlayer()->setAlerts(AlertSound::defaultAlerts());
        makePage();
    }

    void cleanup()
    {
        // The page goes before the fixture whose objects it uses; assigning an empty fixture then
        // drops the old one.
        m_page.reset();
        m_fixture = NuvvTest::MediaFixture();
    }

    // With s1 in use and no valid current device announced, the page must move to s2, the device
    // flagged true. It does so without touching the recent list, unlike applySettings, which puts
    // its devices at the head.
    void invalidSpeakerFallsBackToTheDefault()
    {
        QVERIFY(setDevices(nuvv::MEDIA_DEVICE_SPEAKER, {{"s1", "Speakers"}, {"s2", "Headphones", true}}));
        m_page->loadSettings();
        const QList<Device> speakers = media()->audioOutputDevices();
        QCOMPARE(speakers.size(), 2);
        // The machine's speaker is the first one, and the engine reports no valid current one.
        media()->updateDeviceUsage(speakers.first(), false);
        QCOMPARE(usedSpeaker(), QStringLiteral("s1"));
        // Taken after the switch to s1, so that only changes caused by the signal can show up.
        const QList<Device> recentBefore = m_fixture.settings->recentDeviceList(nuvv::MEDIA_DEVICE_SPEAKER);
        QSignalSpy chosen(speaker(), &SpeakerSettingsWidget::outputDeviceChanged);

        // The page reacts before emit returns, so the checks need no wait.
        emit media()->audioOutputDeviceListChanged(speakers, Device(nuvv::MEDIA_DEVICE_SPEAKER));

        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).value<Device>().id(), QStringLiteral("s2"));
        QCOMPARE(chosen.at(0).at(1).toBool(), false);
        QCOMPARE(usedSpeaker(), QStringLiteral("s2"));
        QCOMPARE(m_fixture.settings->recentDeviceList(nuvv::MEDIA_DEVICE_SPEAKER), recentBefore);
    }

    void levelsArePolledWhileActive()
    {
        nuvv::sim::setMicLevel(4);
        QVERIFY(!m_page->isPollingLevels());
        m_page->loadSettings();
        QVERIFY(m_page->isPollingLevels());
        QTRY_COMPARE(microphoneMeter()->value(), 4);
        nuvv::sim::setMicLevel(60);
        // The meter does not show large levels one to one: 60 here and 50 in the screenshot test
        // both read 9, while 4 reads 4.
        QTRY_COMPARE(microphoneMeter()->value(), 9);

        m_page->applySettings();
        QVERIFY(!m_page->isPollingLevels());
        nuvv::sim::setMicLevel(2);
        // Time for a poll that was still running to bring in the 2; the old 9 staying shows that
        // polling has stopped.
        QTest::qWait(300);
        QCOMPARE(microphoneMeter()->value(), 9);
    }

    void automaticMicrophoneVolumeFollowsTheEngine()
    {
        m_fixture.settings->setAutoAdjustMic(true);
        m_page->loadSettings();
        auto* slider = microphone()->findChild<QSlider*>();
        QVERIFY(!slider->isEnabled());
        // Set on the engine directly, past the slider; the change arrives later, hence the
        // retrying compare.
        QVERIFY(m_fixture.engine()->setMicVolume(200));
        QTRY_COMPARE(slider->value(), 200);
    }

    void sliderReachesTheEngine()
    {
        m_fixture.settings->setAutoAdjustMic(false);
        m_page->loadSettings();
        auto* slider = microphone()->findChild<QSlider*>();
        QVERIFY(slider->isEnabled());
        slider->setValue(200);
        // Compared without a wait: the slider's value has to be at the engine when setValue
        // returns.
        QCOMPARE(media()->micVolume(), 200);
    }

    // An engine that gives no volume shows 0 and is not set to 0 for it.
    void unansweredVolumeIsNotSentBack()
    {
        nuvv::sim::leaveVolumeUnset(nuvv::MEDIA_DEVICE_MICROPHONE, true);
        m_fixture.settings->setAutoAdjustMic(false);
        m_page->loadSettings();
        // Only loadSettings meets the unset volume. It is answered again before the checks, so the
        // last one can read the engine's real value.
        nuvv::sim::leaveVolumeUnset(nuvv::MEDIA_DEVICE_MICROPHONE, false);
        QCOMPARE(microphone()->findChild<QSlider*>()->value(), 0);
        // Looks at the whole session, loading included. A call without an argument would count as
        // 0 and fail too.
        for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(m_fixture.engineSession, "setMicVolume"))
            QVERIFY(call.arguments.value(0).toInt() != 0);
        QCOMPARE(media()->micVolume(), 50);
    }

    void applyConfirmsTheThreeDevicesInOrder()
    {
        m_page->loadSettings();
        // Drops the calls made by loadSettings, so only those of applySettings are compared.
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        m_page->applySettings();
        const QStringList setters{"setMicrophoneDevice", "setSpeakerDevice", "setCameraDevice"};
        // The recorded calls are narrowed to these names and must equal the list itself, so each
        // setter runs exactly once and in this order.
        QCOMPARE(NuvvTest::engineOperations(nuvv::sim::engineCalls(m_fixture.engineSession), setters), setters);
        // As the user's choice: each device heads its recent list.
        QCOMPARE(m_fixture.settings->recentDeviceList(nuvv::MEDIA_DEVICE_MICROPHONE).value(0),
                 microphone()->currentDevice());
        QCOMPARE(m_fixture.settings->recentDeviceList(nuvv::MEDIA_DEVICE_SPEAKER).value(0), speaker()->currentDevice());
        QCOMPARE(m_fixture.settings->recentDeviceList(nuvv::MEDIA_DEVICE_CAMERA).value(0), camera()->currentDevice());
        QVERIFY(!camera()->isCameraReady());
    }

    void noMicrophoneNoPolling()
    {
        QVERIFY(setDevices(nuvv::MEDIA_DEVICE_MICROPHONE, {}));
        // Has to exist before loadSettings, which is when the warning is logged.
        NuvvTest::LogCapture log;
        m_page->loadSettings();
        QVERIFY(log.messages().contains(
            QStringLiteral("warning: MediaEngine: unable to activate audio level monitor.")));
        QVERIFY(!m_page->isPollingLevels());
        QCOMPARE(microphone()->findChild<QComboBox*>()->currentText(), QStringLiteral("(not detected)"));
    }

    void playSoundOnceOutsideCalls()
    {
        m_page->loadSettings();
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        auto* button = speaker()->findChild<Button*>(QStringLiteral("playTestSoundButton"));
        QTest::mouseClick(button, Qt::LeftButton);
        const QList<nuvv::sim::EngineCall> plays = nuvv::sim::engineCalls(m_fixture.engineSession, "play");
        QCOMPARE(plays.size(), 1);
        QCOMPARE(QFileInfo(plays.at(0).arguments.at(0).toString()).fileName(),
                 AlertSound::defaultAlerts().at(AlertSound::Calling).fileName());
        // The second argument tells the two cases apart: false outside a call, true during one.
        QCOMPARE(plays.at(0).arguments.at(1).toBool(), false);

        NuvvTest::startActiveCall(m_fixture.engineSession);
        // The page must see the call before the click, or the click would still be handled as one
        // outside calls.
        QTRY_VERIFY(media()->hasCallInProgress());
        // The call rings with sounds of its own; the test sound is the one played once.
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        QTest::mouseClick(button, Qt::LeftButton);
        for (const nuvv::sim::EngineCall& play : nuvv::sim::engineCalls(m_fixture.engineSession, "play"))
            QVERIFY(play.arguments.at(1).toBool());
    }

    void cameraSignalsWhileHiddenChangeNothing()
    {
        m_page->loadSettings();
        m_page->applySettings();
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        QVERIFY(!m_page->isVisible());
        emit media()->videoDeviceListChanged(media()->videoDevices(), media()->videoCaptureDevice());
        QCOMPARE(nuvv::sim::engineCalls(m_fixture.engineSession, "setPreviewRendering").size(), 0);

        m_page->show();
        emit media()->videoDeviceListChanged(media()->videoDevices(), media()->videoCaptureDevice());
        // Counted since the log was cleared, so show() itself must add no call: the one comes from
        // the signal.
        QCOMPARE(nuvv::sim::engineCalls(m_fixture.engineSession, "setPreviewRendering").size(), 1);
        QTRY_VERIFY(camera()->isCameraReady());
        emit media()->videoDeviceListChanged({}, Device(nuvv::MEDIA_DEVICE_CAMERA));
        QVERIFY(!camera()->isCameraReady());
    }

    void withoutEngineEverySlotDoesNothing()
    {
        m_page.reset();
        m_fixture = NuvvTest::MediaFixture();
        nuvv::sim::setEngineAvailable(false);
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        // Switched back before the first check, which returns on failure and would otherwise leave
        // later tests without an engine.
        nuvv::sim::setEngineAvailable(true);
        QVERIFY(factory);
        QVERIFY(!factory->mediaEngine());
        // Declared after the factory, so it is destroyed before the settings and player it was
        // given.
        OnboardingDevices page(factory->settings(), nullptr, factory->audioPlayer());
        page.show();
        page.loadSettings();
        QVERIFY(!page.isPollingLevels());
        QTest::mouseClick(page.findChild<Button*>(QStringLiteral("playTestSoundButton")), Qt::LeftButton);
        page.findChild<QCheckBox*>()->click();
        page.applySettings();
        page.startCameraPreview();
        QVERIFY(!page.findChild<NuvvSettingsVideoWidget*>()->isCameraReady());
    }

    // Takes away first the player, under a second page, and then the factory with its engine,
    // under m_page. Both pages must still take clicks, loading and applying.
    void playerGoneAndEngineGone()
    {
        m_page->loadSettings();
        m_page->show();
        // The page holds the player and engine by guarded pointers.
        auto* player = new AudioPlayer(nullptr);
        OnboardingDevices page(m_fixture.settings, media(), player);
        page.loadSettings();
        delete player;
        QTest::mouseClick(page.findChild<Button*>(QStringLiteral("playTestSoundButton")), Qt::LeftButton);
        // Lets level polling go on for a while with the player gone.
        QTest::qWait(250);
        page.applySettings();
        m_fixture.factory.reset();
        m_page->loadSettings();
        m_page->applySettings();
        QTest::mouseClick(speaker()->findChild<Button*>(QStringLiteral("playTestSoundButton")), Qt::LeftButton);
    }

    void screenshot()
    {
        QVERIFY(setDevices(nuvv::MEDIA_DEVICE_SPEAKER, {{"s1", "Speakers"}, {"s2", "Headphones", true}}));
        // Devices and level are fixed, and the camera and meter awaited, so that the picture does
        // not depend on timing.
        nuvv::sim::setMicLevel(50);
        m_page->show();
        m_page->loadSettings();
        QTRY_VERIFY(camera()->isCameraReady());
        QTRY_COMPARE(microphoneMeter()->value(), 9);
        QVERIFY(!NuvvTest::saveScreenshot(m_page.get(), QStringLiteral("onboarding-devices")).isEmpty());
        m_page->applySettings();
    }
};

NUVV_TEST_MAIN(TestOnboardingDevices)
#include "tst_onboardingdevices.moc"
