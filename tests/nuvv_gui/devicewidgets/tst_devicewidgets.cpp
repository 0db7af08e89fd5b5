/*
 * Exercises the audio, camera and level settings widgets through their setters and signals, and
 * checks both what they show and what they report. Data-driven cases build their subject with
 * makeDevice and makeWidget, which hide the differences between the microphone, speaker and camera
 * widgets so that one rule can run over all three. Camera widgets take their engine from a single
 * media fixture that is set up once and lives until the last case. Some cases also change state
 * held by the simulated engine, such as the camera list and the preview frame size, and set it
 * again at their end for the cases after them. Painting is checked on grabbed images, whose pixels
 * are addressed as logical coordinates times the device pixel ratio.
 */
#include "testmain.h"

#include "screenshots.h"
#include "settings/levelwidget.h"
#include "settings/microphonesettingswidget.h"
#include "settings/nuvvsettingsvideowidget.h"
#include "settings/settingssectionwidget.h"
#include "settings/speakersettingswidget.h"
#include "settings/useosvolumesettingswidget.h"
#include "support/core/mediafixture.h"
#include "support/gui/devicetesting.h"
#include "widgets/button.h"

#include "sim/device.h"
#include "nuvv/types.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QVBoxLayout>
#include <QtMath>

#include <functional>
#include <memory>

using talk::Device;

namespace {

// Builds the shown name from the id, so id "a" reads "Device a" in a combo box, which the
// valid-current case compares. The kind is set after the conversion because the engine's device is
// built here from an id and a name alone.
Device makeDevice(const QByteArray& id, int kind, bool isDefault = false)
{
    // Through the engine's form, the only one that carries the default mark.
    nuvv::sim::Device engineDevice(id.constData(), ("Device " + id).constData());
    engineDevice.setDefault(isDefault);
    Device made(&engineDevice);
    made.setKind(kind);
    return made;
}

// One of the three device widgets, driven alike: its list slot, its device signal, and
// the controls that follow the validity of the given device.
struct DeviceWidget
{
    // Owns the widget that setDevices and changed refer to. Declared first, so it is destroyed
    // last, after the spy and the lambda. Moving the struct leaves the widget at its heap address,
    // so the raw pointer captured by the lambda stays valid.
    std::unique_ptr<QWidget> widget;
    std::function<void(const QList<Device>&, const Device&)> setDevices;
    // Held by pointer because a QSignalSpy is a QObject and cannot be moved along with the struct.
    // Argument 0 of each recorded signal is the device, argument 1 a bool that tells a user's
    // choice (true) from the widget's own (false).
    std::unique_ptr<QSignalSpy> changed;
    // Stays empty for the camera, so loops over it check nothing in camera rows.
    QList<QWidget*> validityControls;
    int kind = 0;

    // Takes the first combo box found among the children, so it relies on the device list being
    // that one.
    QComboBox* box() const { return widget->findChild<QComboBox*>(); }
};

// Creates the widget for a kind and wires its own slot and signal into the common form. Any kind
// other than microphone and speaker yields the camera widget, the only one that uses the engine
// argument.
DeviceWidget makeWidget(int kind, talk::MediaEngine* engine)
{
    DeviceWidget made;
    made.kind = kind;
    if (kind == nuvv::MEDIA_DEVICE_MICROPHONE) {
        auto* microphone = new MicrophoneSettingsWidget;
        made.widget.reset(microphone);
        made.setDevices = [microphone](const QList<Device>& devices, const Device& current) {
            microphone->setInputDevices(devices, current);
        };
        made.changed = std::make_unique<QSignalSpy>(microphone, &MicrophoneSettingsWidget::inputDeviceChanged);
    } else if (kind == nuvv::MEDIA_DEVICE_SPEAKER) {
        auto* speaker = new SpeakerSettingsWidget;
        made.widget.reset(speaker);
        made.setDevices = [speaker](const QList<Device>& devices, const Device& current) {
            speaker->setOutputDevices(devices, current);
        };
        made.changed = std::make_unique<QSignalSpy>(speaker, &SpeakerSettingsWidget::outputDeviceChanged);
        // Of the two audio widgets only the speaker adds this button to the controls that must
        // follow the device's validity.
        made.validityControls.append(speaker->findChild<Button*>(QStringLiteral("playTestSoundButton")));
    } else {
        auto* camera = new NuvvSettingsVideoWidget(engine);
        made.widget.reset(camera);
        made.setDevices = [camera](const QList<Device>& devices, const Device& current) {
            camera->setVideoDevices(devices, current);
        };
        made.changed = std::make_unique<QSignalSpy>(camera, &NuvvSettingsVideoWidget::videoDeviceChanged);
        // Leaves before the lookups below, which are meant for the slider, check box and labels of
        // the audio widgets.
        return made;
    }
    // The lookup has to succeed: the cases dereference the entries of this list without a null
    // check.
    made.validityControls.append(made.widget->findChild<QSlider*>());
    made.validityControls.append(made.widget->findChild<QCheckBox*>());
    for (QLabel* label : made.widget->findChildren<QLabel*>()) {
        // The labels are picked by their shown text, so a changed caption would drop out of the
        // list without failing a case.
        if (label->text() == QLatin1String("Low") || label->text() == QLatin1String("High"))
            made.validityControls.append(label);
    }
    return made;
}

// The index counts the recorded signals from 0, so the default reads the first one. The spy must
// already hold that many, which is why the cases compare the count first or know it from earlier
// steps.
Device changedDevice(const QSignalSpy& spy, int index = 0)
{
    return spy.at(index).at(0).value<Device>();
}

// Asks for a lead of more than 40 over both red and blue instead of one exact shade, so blended
// pixels near an edge can still count. White and the grey track have no such lead and fail.
bool isGreen(const QColor& color)
{
    return color.alpha() > 200 && color.green() > color.red() + 40 && color.green() > color.blue() + 40;
}

// 0xd8 is 216, so red and green may each lie between 205 and 227. White, at 255, is 39 away and
// fails, which keeps track and separators apart. Blue is not looked at.
bool isTrack(const QColor& color)
{
    return color.alpha() > 200 && qAbs(color.red() - 0xd8) < 12 && qAbs(color.green() - 0xd8) < 12;
}

} // namespace

// QtTest finds the private slots through the meta-object and runs them in the order of their
// declaration; a slot ending in _data supplies the rows for the case of the same name.
class TestDeviceWidgets : public QObject
{
    Q_OBJECT

private:
    // Shared by the cases with a camera widget, which get its media engine as a raw pointer, so it
    // must outlive those widgets.
    NuvvTest::MediaFixture m_media;

private slots:
    // Recording is switched on before the fixture starts, because cameraStatusFollowsThePreview
    // later counts engine calls. If the fixture fails to start, QtTest runs none of the cases.
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        NuvvTest::setUpDeviceSuite();
        QVERIFY(m_media.setUp());
    }

    // Assigning an empty fixture gives up the old one here, at the end of the run, and not only
    // when the test object itself is destroyed.
    void cleanupTestCase() { m_media = NuvvTest::MediaFixture(); }

    void deviceListRule_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("situation");
        const QStringList situations{"invalid current, default picked", "valid current", "empty list",
                                     "single device", "invalid current disables"};
        // Three kinds times five situations give 15 rows. The literals must agree with the
        // nuvv::MEDIA_DEVICE_ values that makeWidget compares, or a row would test another widget
        // than its name says.
        for (int kind : {0, 1, 2}) {
            for (const QString& situation : situations)
                QTest::addRow("%s: %s", kind == 0 ? "microphone" : kind == 1 ? "speaker" : "camera",
                              qPrintable(situation))
                    << kind << situation;
        }
    }

    // Picks the branch by the row's text. The last else takes whatever matches none of the others,
    // so a renamed situation would end up there and be checked against the wrong rule.
    void deviceListRule()
    {
        QFETCH(int, kind);
        QFETCH(QString, situation);
        DeviceWidget subject = makeWidget(kind, m_media.media);
        const Device a = makeDevice("a", kind);
        // The default device stands second, so picking it cannot be mistaken for simply taking the
        // first entry.
        const Device b = makeDevice("b", kind, true);
        QComboBox* box = subject.box();

        if (situation == QLatin1String("invalid current, default picked")) {
            // Device(kind) names no device. The widget therefore falls back to the default, b at
            // index 1, and reports that once, with false as the second argument because no user
            // chose it.
            subject.setDevices({a, b}, Device(kind));
            QCOMPARE(subject.changed->count(), 1);
            QCOMPARE(changedDevice(*subject.changed).id(), QStringLiteral("b"));
            QCOMPARE(subject.changed->at(0).at(1).toBool(), false);
            QCOMPARE(box->currentIndex(), 1);
            QVERIFY(box->isEnabled());
        } else if (situation == QLatin1String("valid current")) {
            // A valid current device wins over the default mark on b, and showing it sends no
            // signal.
            subject.setDevices({a, b}, a);
            QCOMPARE(subject.changed->count(), 0);
            QCOMPARE(box->currentIndex(), 0);
            QCOMPARE(box->currentText(), QStringLiteral("Device a"));
        } else if (situation == QLatin1String("empty list")) {
            subject.setDevices({}, Device(kind));
            // The placeholder text is an item of its own, which is why the count is 1 and not 0.
            QCOMPARE(box->count(), 1);
            QCOMPARE(box->currentText(), QStringLiteral("(not detected)"));
            QVERIFY(!box->isEnabled());
            QCOMPARE(subject.changed->count(), 1);
            // An empty list is reported too: the device sent has the id "-1" but keeps its kind,
            // so a receiver can still tell which sort of device is gone.
            QCOMPARE(changedDevice(*subject.changed).id(), QStringLiteral("-1"));
            QCOMPARE(changedDevice(*subject.changed).kind(), kind);
            QCOMPARE(subject.changed->at(0).at(1).toBool(), false);
        } else if (situation == QLatin1String("single device")) {
            // With one device there is nothing to choose, so only the box is disabled; the volume
            // controls follow the device's validity and stay usable.
            subject.setDevices({a}, a);
            QVERIFY(!box->isEnabled());
            for (QWidget* control : qAsConst(subject.validityControls))
                QVERIFY2(control->isEnabled(), qPrintable(control->metaObject()->className()));
        } else {
            // The same input as in the first situation. The widget picks b here as well, yet the
            // controls follow the current device it was given, which is invalid, and not the one
            // it picked.
            subject.setDevices({a, b}, Device(kind));
            QVERIFY(box->isEnabled());
            for (QWidget* control : qAsConst(subject.validityControls))
                QVERIFY2(!control->isEnabled(), qPrintable(control->metaObject()->className()));
            // Loading the stored choices after the list leaves them off.
            if (kind != nuvv::MEDIA_DEVICE_CAMERA) {
                // Called by name because the struct knows its widget only as a QWidget;
                // invokeMethod returns false if there is no such method. Turning system volume off
                // would enable both controls for a usable device, so this shows that the invalid
                // device takes precedence.
                QVERIFY(QMetaObject::invokeMethod(subject.widget.get(), "setUseOSAudioEnabled", Q_ARG(bool, false)));
                QVERIFY(!subject.widget->findChild<QSlider*>()->isEnabled());
                QVERIFY(!subject.widget->findChild<QCheckBox*>()->isEnabled());
            }
            // The next list with a valid device gives them back.
            subject.setDevices({a, b}, a);
            for (QWidget* control : qAsConst(subject.validityControls))
                QVERIFY(control->isEnabled());
        }
    }

    void pickWithKeysIsTheUsersChoice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("microphone") << 0;
        QTest::newRow("speaker") << 1;
        QTest::newRow("camera") << 2;
    }

    void pickWithKeysIsTheUsersChoice()
    {
        QFETCH(int, kind);
        DeviceWidget subject = makeWidget(kind, m_media.media);
        // The current device is valid, so this call sends nothing and the first signal in the spy
        // comes from the key press.
        subject.setDevices({makeDevice("a", kind), makeDevice("b", kind)}, makeDevice("a", kind));
        subject.widget->show();
        QComboBox* box = subject.box();
        box->setFocus();
        // Moves the box from index 0 to 1 by a key event, as a user would, so the signal must
        // carry true as its second argument. Compare deviceListRule, where the widget's own choice
        // carries false.
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(subject.changed->count(), 1);
        QCOMPARE(changedDevice(*subject.changed).id(), QStringLiteral("b"));
        QCOMPARE(subject.changed->at(0).at(1).toBool(), true);
    }

    // Puts items into the box that do not hold a Device and selects them. After the two additions
    // the indexes are 0 for a, 1 for b, 2 for "odd" and 3 for "no data".
    void strangeItemDataCausesNoCrash()
    {
        MicrophoneSettingsWidget microphone;
        QSignalSpy changed(&microphone, &MicrophoneSettingsWidget::inputDeviceChanged);
        microphone.setInputDevices({makeDevice("a", 0), makeDevice("b", 0)}, makeDevice("a", 0));
        auto* box = microphone.findChild<QComboBox*>();
        box->addItem(QStringLiteral("odd"), 42);
        box->addItem(QStringLiteral("no data"));
        // An item without data is ignored altogether, while the number 42 at index 2 does send a
        // signal, but with a null device.
        box->setCurrentIndex(3);
        QCOMPARE(changed.count(), 0);
        box->setCurrentIndex(2);
        QCOMPARE(changed.count(), 1);
        QVERIFY(changedDevice(changed).isNull());
        // An empty id counts as no device: the default takes its place.
        microphone.setInputDevices({makeDevice("", 0), makeDevice("b", 0, true)}, Device(QString(), QString(), 0));
        // Index 1, because the signal for the odd item is still recorded at index 0.
        QCOMPARE(changedDevice(changed, 1).id(), QStringLiteral("b"));
    }

    void volumeControlRule_data()
    {
        QTest::addColumn<bool>("speaker");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("osVolume");
        QTest::addColumn<bool>("sliderEnabled");
        QTest::addColumn<bool>("boxEnabled");
        // The eight rows spell out one rule for both widgets: the slider works only if neither
        // flag is set, while the automatic box depends on system volume alone. Automatic
        // adjustment must leave its own box enabled, or it could not be switched off again.
        for (bool speaker : {false, true}) {
            const char* name = speaker ? "speaker" : "microphone";
            QTest::addRow("%s, manual", name) << speaker << false << false << true << true;
            QTest::addRow("%s, automatic", name) << speaker << true << false << false << true;
            QTest::addRow("%s, system volume", name) << speaker << false << true << false << false;
            QTest::addRow("%s, both", name) << speaker << true << true << false << false;
        }
    }

    // No device list is given here, so the manual rows also show that the controls are enabled
    // before the first list arrives.
    void volumeControlRule()
    {
        QFETCH(bool, speaker);
        QFETCH(bool, automatic);
        QFETCH(bool, osVolume);
        QFETCH(bool, sliderEnabled);
        QFETCH(bool, boxEnabled);
        std::unique_ptr<QWidget> widget;
        if (speaker) {
            auto* made = new SpeakerSettingsWidget;
            // The speaker gets the automatic flag first and the microphone the system volume flag
            // first, so the result is checked for both orders of loading, one per widget.
            made->setAutoAdjustSpeaker(automatic);
            made->setUseOSAudioEnabled(osVolume);
            widget.reset(made);
        } else {
            auto* made = new MicrophoneSettingsWidget;
            made->setUseOSAudioEnabled(osVolume);
            made->setAutoAdjustMic(automatic);
            widget.reset(made);
        }
        QCOMPARE(widget->findChild<QSlider*>()->isEnabled(), sliderEnabled);
        QCOMPARE(widget->findChild<QCheckBox*>()->isEnabled(), boxEnabled);
    }

    void volumes()
    {
        SpeakerSettingsWidget speaker;
        QSignalSpy speakerVolume(&speaker, &SpeakerSettingsWidget::speakerVolumeChanged);
        auto* speakerSlider = speaker.findChild<QSlider*>();
        speaker.setSpeakersVolume(100);
        QCOMPARE(speakerSlider->value(), 100);
        speaker.findChild<QCheckBox*>()->setChecked(true);
        QVERIFY(!speakerSlider->isEnabled());
        // The same 100 as before, but with the automatic box checked the slider goes to 255 and
        // does not show the given volume.
        speaker.setSpeakersVolume(100);
        QCOMPARE(speakerSlider->value(), 255);
        // Shown volumes are the engine's own: none goes back to it.
        QCOMPARE(speakerVolume.count(), 0);

        MicrophoneSettingsWidget microphone;
        QSignalSpy micVolume(&microphone, &MicrophoneSettingsWidget::micVolumeChanged);
        QSignalSpy toggled(&microphone, &MicrophoneSettingsWidget::autoAdjustMicVolumeToggled);
        auto* micSlider = microphone.findChild<QSlider*>();
        // Set twice with the same value on purpose: this signal goes out on each call, unlike
        // useOSAudioToggled, which systemVolumeWidgetShowsNothing expects only on a change.
        microphone.setAutoAdjustMic(true);
        microphone.setAutoAdjustMic(true);
        QCOMPARE(toggled.count(), 2);
        QCOMPARE(toggled.at(1).at(0).toBool(), true);
        // In contrast to the speaker, the microphone slider keeps showing the given volume during
        // automatic adjustment, though it is disabled.
        microphone.setMicVolume(180);
        QCOMPARE(micSlider->value(), 180);
        QVERIFY(!micSlider->isEnabled());
        // A negative volume is shown as 0, which is also the starting point for the page step
        // below.
        microphone.setMicVolume(-1);
        QCOMPARE(micSlider->value(), 0);
        QCOMPARE(micVolume.count(), 0);

        microphone.setAutoAdjustMic(false);
        micSlider->setFocus();
        // triggerAction acts as a user's move, where setMicVolume only shows a value. One page
        // step up from 0 gives 25, and this time the volume is sent out.
        micSlider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(micVolume.count(), 1);
        QCOMPARE(micVolume.at(0).at(0).toInt(), 25);
    }

    void systemVolumeWidgetShowsNothing()
    {
        UseOSVolumeSettingsWidget widget;
        QSignalSpy toggled(&widget, &UseOSVolumeSettingsWidget::useOSAudioToggled);
        widget.show();
        // The window itself is shown first, since children of a hidden parent are not visible in
        // any case and the check would prove nothing.
        for (QWidget* child : widget.findChildren<QWidget*>())
            QVERIFY(!child->isVisible());
        widget.setUseOSAudioEnabled(true);
        QCOMPARE(toggled.count(), 1);
        // The value is unchanged, so the count has to stay at 1.
        widget.setUseOSAudioEnabled(true);
        QCOMPARE(toggled.count(), 1);
    }

    // Checks how the meter clamps its value and when it signals; both signals are expected only on
    // a real change.
    void levelValues()
    {
        LevelWidget meter;
        QSignalSpy range(&meter, &LevelWidget::indicatorRangeChanged);
        QSignalSpy value(&meter, &LevelWidget::indicatorValueChanged);
        // Bounds given in reverse are put in order, so (9, 0) and then (0, 9) are the same range
        // and only the first call signals.
        meter.setIndicatorRange(9, 0);
        QCOMPARE(range.count(), 1);
        QCOMPARE(meter.maximum(), 9);
        meter.setIndicatorRange(0, 9);
        QCOMPARE(range.count(), 1);

        // 12 is clamped to 9. The 15 that follows clamps to 9 as well, which changes nothing and
        // sends no second signal.
        meter.setIndicatorValue(12);
        QCOMPARE(meter.value(), 9);
        QCOMPARE(value.count(), 1);
        meter.setIndicatorValue(15);
        QCOMPARE(value.count(), 1);
        meter.setIndicatorValue(-1);
        QCOMPARE(meter.value(), 0);
        QCOMPARE(value.count(), 2);
        meter.setIndicatorValue(7);
        // The 7 was the third change. Shrinking the range to 0..5 pulls the value down to 5, which
        // is the fourth and goes out as a value signal too.
        meter.setIndicatorRange(0, 5);
        QCOMPARE(meter.value(), 5);
        QCOMPARE(value.count(), 4);
    }

    // On a range of 0 to 9 these levels fill the whole width, a ninth of it and nothing; -1 is
    // clamped to 0 and leaves the bare track.
    void levelPainting_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("full") << 9;
        QTest::newRow("one ninth") << 1;
        QTest::newRow("no answer") << -1;
    }

    void levelPainting()
    {
        QFETCH(int, level);
        LevelWidget meter;
        meter.setIndicatorRange(0, 9);
        // A fixed width makes the sample points predictable: a sixth of 130 is about 21.7 and a
        // ninth about 14.4, so the edge of level 1 lies clear of the first separator.
        meter.setFixedWidth(130);
        meter.setIndicatorValue(level);
        const QImage image = meter.grab().toImage();
        // A grabbed pixmap holds physical pixels. The lambda below takes logical coordinates and
        // scales them, so the same points serve at any ratio.
        const qreal ratio = image.devicePixelRatio();
        const auto at = [&](qreal x, qreal y) { return image.pixelColor(qRound(x * ratio), qRound(y * ratio)); };

        // Five white separators, one every sixth of the width.
        for (int i = 1; i <= 5; ++i) {
            // The pixel wholly inside the 2-pixel separator.
            const QColor separator = image.pixelColor(qFloor((130.0 * i / 6 + 1) * ratio), qRound(4 * ratio));
            // At ratio 1 the first separator spans about 21.7 to 23.7. The sample position 22.7 is
            // floored to pixel 22, which lies fully inside; rounding to 23 would hit a partly
            // covered, blended pixel.
            QVERIFY2(separator.red() > 240 && separator.green() > 240 && separator.blue() > 240,
                     qPrintable(QStringLiteral("separator %1").arg(i)));
        }
        if (level == 9) {
            QVERIFY(isGreen(at(5, 4)));
            QVERIFY(isGreen(at(126, 4)));
            // Rounded at both ends: the corners stay clear.
            QVERIFY(!isGreen(at(0, 0)) && !isTrack(at(0, 0)));
            QVERIFY(!isGreen(at(129, 0)) && !isTrack(at(129, 0)));
        } else if (level == 1) {
            // About 14.4. The samples 1.5 to either side fall at 12.9 and 15.9, far enough from
            // the edge to avoid its blended pixel.
            const qreal edge = 130.0 / 9;
            QVERIFY(isGreen(at(5, 4)));
            // Cut straight: green up to the top and bottom rows just before the edge.
            QVERIFY(isGreen(at(edge - 1.5, 1)));
            QVERIFY(isGreen(at(edge - 1.5, 6)));
            QVERIFY(isTrack(at(edge + 1.5, 4)));
            QVERIFY(!isGreen(at(0, 0)) && !isTrack(at(0, 0)));
        } else {
            QVERIFY(isTrack(at(5, 4)));
            QVERIFY(isTrack(at(126, 4)));
        }
    }

    void sectionHeading()
    {
        QWidget page;
        // A white page behind the heading gives the checks on bare areas a known background.
        NuvvTest::paintWhite(&page);
        auto* layout = new QVBoxLayout(&page);
        auto* heading = new SettingsSectionWidget(&page);
        heading->setText(QStringLiteral("Microphone"));
        layout->addWidget(heading);
        page.resize(300, 60);
        page.show();
        // Half of 34 is 17, the row sampled below for both the line and the text.
        QCOMPARE(heading->height(), 34);
        const QImage image = heading->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // The line runs across; the band starts at 10 and covers the text's middle.
        const QColor line = image.pixelColor(qRound((heading->width() - 5) * ratio), qRound(17 * ratio));
        QCOMPARE(line.name(), QStringLiteral("#e9e9e9"));
        const QColor beforeBand = image.pixelColor(qRound(5 * ratio), qRound(5 * ratio));
        // Left of the band the heading paints nothing, so the pixel is either transparent or the
        // page's white.
        QVERIFY(beforeBand.alpha() < 128 || beforeBand == Qt::white);
        const QColor band = image.pixelColor(qRound(12 * ratio), qRound(5 * ratio));
        QCOMPARE(band.name(), QStringLiteral("#e9e9e9"));
        // Scans the middle row for one dark pixel instead of comparing glyphs, which depend on the
        // font. The line and band colour #e9e9e9 has a lightness of 233, so neither can pass for
        // text below 120.
        bool textFound = false;
        for (int x = qRound(15 * ratio); x < qRound(120 * ratio) && !textFound; ++x)
            textFound = image.pixelColor(x, qRound(17 * ratio)).lightness() < 120;
        QVERIFY(textFound);
    }

    void cameraStatusFollowsThePreview()
    {
        NuvvSettingsVideoWidget camera(m_media.media);
        auto* preview = camera.findChild<QLabel*>(QStringLiteral("cameraPreview"));
        QCOMPARE(camera.statusText(), QStringLiteral("Your camera is not ready"));
        QVERIFY(!camera.isCameraReady());
        const QImage black = preview->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(black.pixelColor(black.width() / 2, black.height() / 2), QColor(Qt::black));

        // Spies on the engine and not on the widget: the status must turn only when a frame
        // arrives, so right after the start it still reads not ready.
        QSignalSpy started(m_media.media, &talk::MediaEngine::previewFrameReceived);
        camera.startCameraPreview();
        QCOMPARE(camera.statusText(), QStringLiteral("Your camera is not ready"));
        QVERIFY(started.wait(5000));
        QTRY_COMPARE(camera.statusText(), QStringLiteral("Your camera is ready"));
        // Forgets the calls made so far, so the counts below cover only the steps from here on: a
        // second start adds none, the first stop one, and a second stop none.
        nuvv::sim::clearEngineCalls(m_media.engineSession);
        camera.startCameraPreview();
        QCOMPARE(m_media.engineCallCount("setPreviewRendering"), 0);
        QVERIFY(camera.isCameraReady());

        camera.stopCameraPreview();
        // Checked without running the event loop: stopping resets the status and the picture at
        // once.
        QCOMPARE(camera.statusText(), QStringLiteral("Your camera is not ready"));
        const QImage stopped = preview->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(stopped.pixelColor(stopped.width() / 2, stopped.height() / 2), QColor(Qt::black));
        QCOMPARE(m_media.engineCallCount("setPreviewRendering"), 1);
        camera.stopCameraPreview();
        QCOMPARE(m_media.engineCallCount("setPreviewRendering"), 1);
        // Gives a frame that was still on its way time to arrive; it must not make the camera
        // ready again.
        QTest::qWait(200);
        QVERIFY(!camera.isCameraReady());
    }

    void cameraFrameKeepsItsAspectRatio()
    {
        nuvv::sim::setPreviewFrameSize(1280, 720);
        NuvvSettingsVideoWidget camera(m_media.media);
        auto* preview = camera.findChild<QLabel*>(QStringLiteral("cameraPreview"));
        preview->setFixedSize(240, 200);
        camera.startCameraPreview();
        QTRY_VERIFY(camera.isCameraReady());
        const QPixmap shown = preview->pixmap(Qt::ReturnByValue);
        const qreal ratio = qApp->devicePixelRatio();
        QCOMPARE(shown.devicePixelRatio(), ratio);
        // A 16:9 frame in a 240 by 200 label is limited by its width: 240 * 720 / 1280 = 135. Both
        // sides are multiplied by the ratio, since the pixmap's size counts physical pixels.
        QCOMPARE(shown.size(), QSize(qRound(240 * ratio), qRound(135 * ratio)));
        camera.stopCameraPreview();
        // The frame size belongs to the simulated engine and not to this widget, so it is set
        // again for the cases that follow.
        nuvv::sim::setPreviewFrameSize(320, 240);
        // A null frame is no picture.
        QMetaObject::invokeMethod(&camera, "previewFrameReceived", Q_ARG(QImage, QImage()));
        QVERIFY(!camera.isCameraReady());
    }

    void noCameraStaysNotReady()
    {
        QSignalSpy cameras(m_media.media, &talk::MediaEngine::videoDeviceListChanged);
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_CAMERA, {});
        // The new list reaches the media engine through the event loop. Without this wait the
        // widget below could still be given the old camera.
        QVERIFY(cameras.wait(5000));
        NuvvSettingsVideoWidget camera(m_media.media);
        QSignalSpy chosen(&camera, &NuvvSettingsVideoWidget::videoDeviceChanged);
        camera.setVideoDevices(m_media.media->videoDevices(), m_media.media->videoCaptureDevice());
        QCOMPARE(chosen.count(), 1);
        QVERIFY(chosen.at(0).at(0).value<Device>().isNone());
        camera.startCameraPreview();
        // Time in which a frame could arrive, so that not ready is a result and not just the state
        // before the first frame.
        QTest::qWait(300);
        QVERIFY(!camera.isCameraReady());
        QCOMPARE(camera.statusText(), QStringLiteral("Your camera is not ready"));
        // Later cases share the engine, so a camera is put back, and the wait keeps its list
        // signal from arriving in the middle of another case.
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_CAMERA, {{"cam", "Camera", true}});
        QVERIFY(cameras.wait(5000));
    }

    void screenshots()
    {
        QWidget page;
        NuvvTest::paintWhite(&page);
        auto* layout = new QVBoxLayout(&page);
        auto* microphone = new MicrophoneSettingsWidget(&page);
        auto* speaker = new SpeakerSettingsWidget(&page);
        layout->addWidget(microphone);
        layout->addWidget(speaker);
        microphone->setInputDevices({makeDevice("a", 0), makeDevice("b", 0, true)}, makeDevice("b", 0));
        microphone->setMicrophoneIndicatorLevel(5);
        // An empty list, so the picture shows the not-detected placeholder beside a microphone
        // that has devices and a level.
        speaker->setOutputDevices({}, Device(1));
        page.setMinimumWidth(320);
        page.adjustSize();
        page.show();
        // Separate names keep a run at a higher pixel ratio from overwriting the picture of a
        // normal one.
        const QString name = qApp->devicePixelRatio() > 1 ? QStringLiteral("audio-device-widgets-hidpi")
                                                           : QStringLiteral("audio-device-widgets");
        QVERIFY(!NuvvTest::saveScreenshot(&page, name).isEmpty());
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its moc output has to be included below.
NUVV_TEST_MAIN(TestDeviceWidgets)
#include "tst_devicewidgets.moc"
