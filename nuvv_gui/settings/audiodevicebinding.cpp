/*
 * Wires the audio widgets to the media engine, mostly by direct signal connections, so a user's
 * choice reaches the engine without passing through this object. It steps in itself where an
 * answer must be read back: filling the widgets, automatic speaker volume and the level timer. The
 * engine, settings and player are held weakly and checked before use, while the three widgets are
 * used unchecked and must outlive every call made here.
 */
#include "settings/audiodevicebinding.h"

#include "audio/audioplayer.h"
#include "settings/microphonesettingswidget.h"
#include "settings/settings.h"
#include "settings/speakersettingswidget.h"
#include "settings/useosvolumesettingswidget.h"
#include "talk/mediaengine.h"
#include "util/logging.h"

#include <QTimer>

namespace {

// Ten meter updates a second while the timer runs.
const int levelPollMs = 100;
// The Calling sound of the user's alert list.
const int testSoundIndex = 8;

} // namespace

// The timer is set up but not started; only startReceivingAudioLevels does that. Without an engine
// the widgets still follow the system-volume box, but no device or volume change goes anywhere.
AudioDeviceBinding::AudioDeviceBinding(Settings* settings, talk::MediaEngine* mediaEngine, AudioPlayer* audioPlayer,
                                       MicrophoneSettingsWidget* microphone, SpeakerSettingsWidget* speaker,
                                       UseOSVolumeSettingsWidget* osVolume, QObject* parent)
    : QObject(parent)
    , m_mediaEngine(mediaEngine)
    , m_settings(settings)
    , m_audioPlayer(audioPlayer)
    , m_microphone(microphone)
    , m_speaker(speaker)
    , m_osVolume(osVolume)
    , m_levelTimer(new QTimer(this))
{
    m_levelTimer->setInterval(levelPollMs);
    connect(m_levelTimer, &QTimer::timeout, this, &AudioDeviceBinding::updateLevels);
    connect(speaker, &SpeakerSettingsWidget::autoAdjustSpeakerToggled, this,
            &AudioDeviceBinding::autoAdjustSpeakerToggled);
    connect(speaker, &SpeakerSettingsWidget::playTestSoundClicked, this, &AudioDeviceBinding::playTestSound);
    if (mediaEngine) {
        using talk::MediaEngine;
        connect(mediaEngine, &MediaEngine::audioInputDeviceListChanged, microphone,
                &MicrophoneSettingsWidget::setInputDevices);
        connect(microphone, &MicrophoneSettingsWidget::inputDeviceChanged, mediaEngine,
                &MediaEngine::updateDeviceUsage);
        connect(microphone, &MicrophoneSettingsWidget::micVolumeChanged, mediaEngine, &MediaEngine::setMicVolume);
        connect(microphone, &MicrophoneSettingsWidget::autoAdjustMicVolumeToggled, mediaEngine,
                &MediaEngine::setAutoAdjustMic);
        connect(mediaEngine, &MediaEngine::audioOutputDeviceListChanged, speaker,
                &SpeakerSettingsWidget::setOutputDevices);
        connect(speaker, &SpeakerSettingsWidget::outputDeviceChanged, mediaEngine, &MediaEngine::updateDeviceUsage);
        connect(speaker, &SpeakerSettingsWidget::speakerVolumeChanged, mediaEngine, &MediaEngine::setSpeakerVolume);
        // Connected before the two widgets below, so on a direct call the engine already has the
        // new state when the widgets update their controls.
        connect(osVolume, &UseOSVolumeSettingsWidget::useOSAudioToggled, mediaEngine,
                &MediaEngine::setUseOSAudioEnabled);
    }
    // Made outside the engine check because these links join widget to widget and need no engine.
    connect(osVolume, &UseOSVolumeSettingsWidget::useOSAudioToggled, microphone,
            &MicrophoneSettingsWidget::setUseOSAudioEnabled);
    connect(osVolume, &UseOSVolumeSettingsWidget::useOSAudioToggled, speaker,
            &SpeakerSettingsWidget::setUseOSAudioEnabled);
}

talk::MediaEngine* AudioDeviceBinding::mediaEngine() const
{
    return m_mediaEngine;
}

AudioPlayer* AudioDeviceBinding::audioPlayer() const
{
    return m_audioPlayer;
}

bool AudioDeviceBinding::isPollingLevels() const
{
    return m_levelTimer->isActive();
}

void AudioDeviceBinding::loadSettings()
{
    if (!m_mediaEngine)
        return;
    // Must come before the queries below, which read the devices the engine settles on here.
    m_mediaEngine->loadSettings();
    const talk::Device microphone = m_mediaEngine->microphoneDevice();
    const talk::Device speaker = m_mediaEngine->speakerDevice();
    qCDebug(lcGui) << "Current microphone:" << microphone << "speaker:" << speaker;
    m_microphone->setInputDevices(m_mediaEngine->audioInputDevices(), microphone);
    m_speaker->setOutputDevices(m_mediaEngine->audioOutputDevices(), speaker);
    // The stored choices go in before the volumes, so the sliders end up with the values the
    // engine reports after those choices.
    if (m_settings) {
        m_microphone->setAutoAdjustMic(m_settings->autoAdjustMic());
        m_speaker->setAutoAdjustSpeaker(m_settings->autoAdjustSpeaker());
        m_osVolume->setUseOSAudioEnabled(m_settings->useOSAudio());
    }
    // The engine may be gone by now: the widgets' signals reach it directly.
    if (!m_mediaEngine)
        return;
    m_microphone->setMicVolume(m_mediaEngine->micVolume());
    m_speaker->setSpeakersVolume(m_mediaEngine->speakerVolume());
}

void AudioDeviceBinding::applyDevices()
{
    if (!m_mediaEngine)
        return;
    m_mediaEngine->updateDeviceUsage(m_microphone->currentDevice(), true);
    m_mediaEngine->updateDeviceUsage(m_speaker->currentDevice(), true);
}

void AudioDeviceBinding::startReceivingAudioLevels()
{
    if (!m_mediaEngine)
        return;
    // Polling starts only if the engine accepts the monitor, so isPollingLevels() stays false
    // after a refusal.
    if (m_mediaEngine->setLocalMonitor(true))
        m_levelTimer->start();
    else
        qCWarning(lcGui) << "MediaEngine: unable to activate audio level monitor.";
}

void AudioDeviceBinding::stopReceivingAudioLevels()
{
    if (!m_mediaEngine)
        return;
    // The timer keeps running when the engine refuses, so the meters go on following a monitor
    // that is still on.
    if (m_mediaEngine->setLocalMonitor(false))
        m_levelTimer->stop();
    else
        qCWarning(lcGui) << "MediaEngine: unable to deactivate audio level monitor.";
}

void AudioDeviceBinding::autoAdjustSpeakerToggled(bool toggled)
{
    if (!m_mediaEngine)
        return;
    m_mediaEngine->setAutoAdjustSpeaker(toggled);
    // Switching automatic volume can move the engine's volume, so it is read back for the slider
    // to show the value in force.
    m_speaker->setSpeakersVolume(m_mediaEngine->speakerVolume());
}

void AudioDeviceBinding::playTestSound()
{
    // Needs the engine as well as the player, although only the player makes the sound.
    if (m_mediaEngine && m_audioPlayer)
        m_audioPlayer->playTestSound(testSoundIndex);
}

void AudioDeviceBinding::updateLevels()
{
    // A timer tick can still arrive after the engine has been destroyed.
    if (!m_mediaEngine)
        return;
    m_microphone->setMicrophoneIndicatorLevel(m_mediaEngine->micLevel());
    // The two meters have different sources: the microphone level comes from the engine, the
    // output level from the player.
    if (m_audioPlayer)
        m_speaker->setSpeakersIndicatorLevel(m_audioPlayer->outputLevel());
    // In these two modes the volume can change without the slider being touched, so the slider is
    // refreshed on each tick. Otherwise it is left alone, so that polling does not disturb a value
    // the user is setting.
    if (m_mediaEngine->autoAdjustMic() || m_mediaEngine->useOSAudioEnabled())
        m_microphone->setMicVolume(m_mediaEngine->micVolume());
}
