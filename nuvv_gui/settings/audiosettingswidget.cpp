/*
 * Lays out the speaker, microphone and system-volume widgets as one page and leaves the engine
 * work to an AudioDeviceBinding, to which most calls are passed on. The page itself decides when
 * monitoring must end, which is on applying and on destruction, and whether leaving it may silence
 * the player.
 */
#include "settings/audiosettingswidget.h"

#include "audio/audioplayer.h"
#include "settings/audiodevicebinding.h"
#include "settings/microphonesettingswidget.h"
#include "settings/settingssectionwidget.h"
#include "settings/speakersettingswidget.h"
#include "settings/useosvolumesettingswidget.h"
#include "talk/mediaengine.h"

#include <QVBoxLayout>

// The binding is created last because it connects to the three widgets in its constructor; the
// member order in the class has to keep it after them.
AudioSettingsWidget::AudioSettingsWidget(Settings* settings, talk::MediaEngine* mediaEngine,
                                         AudioPlayer* audioPlayer, QWidget* parent)
    : QWidget(parent)
    , m_speaker(new SpeakerSettingsWidget(this))
    , m_microphone(new MicrophoneSettingsWidget(this))
    , m_osVolume(new UseOSVolumeSettingsWidget(this))
    , m_audio(new AudioDeviceBinding(settings, mediaEngine, audioPlayer, m_microphone, m_speaker, m_osVolume, this))
{
    setObjectName(QStringLiteral("AudioSettingsWidget"));
    auto* microphoneHeading = new SettingsSectionWidget(this);
    microphoneHeading->setText(tr("Microphone"));
    // The section heading above already names the device, so the widget's own title would repeat
    // it.
    m_microphone->setTitleVisible(false);
    auto* speakersHeading = new SettingsSectionWidget(this);
    speakersHeading->setText(tr("Speakers"));
    m_speaker->setTitleVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(microphoneHeading);
    layout->addWidget(m_microphone);
    layout->addWidget(speakersHeading);
    layout->addWidget(m_speaker);
    layout->addWidget(m_osVolume);
    layout->addStretch();
}

AudioSettingsWidget::~AudioSettingsWidget()
{
    // The binding is a child object and is deleted only after this body, so it can still be used
    // here.
    stopReceivingAudioLevels();
    AudioPlayer* player = m_audio->audioPlayer();
    const talk::MediaEngine* engine = m_audio->mediaEngine();
    // A missing engine counts as no active call, so the player is stopped then too.
    if (player && !(engine && engine->hasActiveCalls()))
        player->stop();
}

bool AudioSettingsWidget::isPollingLevels() const
{
    return m_audio->isPollingLevels();
}

void AudioSettingsWidget::setPlayTestSoundEnabled(bool enabled)
{
    m_speaker->setPlayTestSoundEnabled(enabled);
}

void AudioSettingsWidget::loadSettings()
{
    m_audio->loadSettings();
}

void AudioSettingsWidget::applySettings()
{
    // Monitoring ends even when the page is disabled; only confirming the devices depends on the
    // enabled state.
    stopReceivingAudioLevels();
    if (isEnabled())
        m_audio->applyDevices();
}

void AudioSettingsWidget::startReceivingAudioLevels()
{
    m_audio->startReceivingAudioLevels();
}

void AudioSettingsWidget::stopReceivingAudioLevels()
{
    m_audio->stopReceivingAudioLevels();
}
