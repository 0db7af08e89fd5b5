/*
 * Lets the user choose and try out the audio devices and the camera. The audio side is handed to
 * AudioDeviceBinding, which works on the three audio widgets, and the camera side to the video
 * widget. loadSettings fills in the devices and then starts the level polling and the preview;
 * applySettings stops both before it passes the choices to the media engine. The engine is held by
 * a guarded pointer, as it may go away before the page does.
 */
#include "login/onboardingdevices.h"

#include "settings/audiodevicebinding.h"
#include "settings/microphonesettingswidget.h"
#include "settings/nuvvsettingsvideowidget.h"
#include "settings/speakersettingswidget.h"
#include "settings/useosvolumesettingswidget.h"
#include "talk/mediaengine.h"
#include "util/logging.h"
#include "widgets/widgetutils.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace {

const QColor lineColor(0xe9, 0xe9, 0xe9);
const int columnWidth = 320;

} // namespace

// Members are initialised in the order of their declaration, which puts m_audio last. It takes the
// three audio widgets, so declaring it above them would hand it pointers not yet set.
OnboardingDevices::OnboardingDevices(Settings* settings, talk::MediaEngine* mediaEngine, AudioPlayer* audioPlayer,
                                     QWidget* parent)
    : QWidget(parent)
    , m_mediaEngine(mediaEngine)
    , m_microphone(new MicrophoneSettingsWidget(this))
    , m_speaker(new SpeakerSettingsWidget(this))
    , m_osVolume(new UseOSVolumeSettingsWidget(this))
    , m_camera(new NuvvSettingsVideoWidget(mediaEngine, this))
    , m_audio(new AudioDeviceBinding(settings, mediaEngine, audioPlayer, m_microphone, m_speaker, m_osVolume, this))
{
    setObjectName(QStringLiteral("OnboardingDevices"));

    auto* audioColumn = new QWidget(this);
    // At least the usual width; wider where the font needs it, so that no text is cut.
    audioColumn->setMinimumWidth(columnWidth);
    auto* audioLayout = new QVBoxLayout(audioColumn);
    audioLayout->setContentsMargins(0, 0, 0, 0);
    audioLayout->setSpacing(5);
    audioLayout->addWidget(m_microphone);
    audioLayout->addWidget(WidgetUtils::createHorizontalLine(lineColor, audioColumn, 1));
    audioLayout->addWidget(m_speaker);
    audioLayout->addWidget(m_osVolume);

    m_camera->setMinimumWidth(columnWidth);
    m_camera->followDeviceList(mediaEngine);
    connect(m_camera, &NuvvSettingsVideoWidget::mediaAvailableChanged, this,
            &OnboardingDevices::mediaStreamerAvailableChanged);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(audioColumn, 0, 0);
    grid->addWidget(WidgetUtils::createVerticalLine(lineColor, this, 2), 0, 1);
    grid->addWidget(m_camera, 0, 2);
    grid->addWidget(WidgetUtils::createHorizontalLine(lineColor, this, 2), 1, 0, 1, 3);
}

bool OnboardingDevices::isPollingLevels() const
{
    return m_audio->isPollingLevels();
}

void OnboardingDevices::loadSettings()
{
    if (!m_mediaEngine)
        return;
    m_audio->loadSettings();
    // Checked again because the guarded pointer turns null if the engine is destroyed while the
    // audio settings load.
    if (!m_mediaEngine)
        return;
    const talk::Device camera = m_mediaEngine->videoCaptureDevice();
    qCDebug(lcGui) << "Current camera:" << camera;
    m_camera->setVideoDevices(m_mediaEngine->videoDevices(), camera);
    m_audio->startReceivingAudioLevels();
    m_camera->startCameraPreview();
}

void OnboardingDevices::applySettings()
{
    // Stopping comes before the check of the engine, so polling and preview end even when the
    // engine is gone.
    m_audio->stopReceivingAudioLevels();
    m_camera->stopCameraPreview();
    if (!m_mediaEngine)
        return;
    m_audio->applyDevices();
    // The camera is passed on here because m_audio knows only the audio widgets.
    m_mediaEngine->updateDeviceUsage(m_camera->currentDevice(), true);
}

// Concerns the preview alone: unlike loadSettings it neither refills the device lists nor touches
// the level polling.
void OnboardingDevices::startCameraPreview()
{
    m_camera->startCameraPreview();
}

void OnboardingDevices::stopCameraPreview()
{
    m_camera->stopCameraPreview();
}

void OnboardingDevices::mediaStreamerAvailableChanged(bool available)
{
    m_camera->followMediaAvailability(available, this);
}
