#pragma once

#include <QObject>
#include <QPointer>

class AudioPlayer;
class MicrophoneSettingsWidget;
class QTimer;
class Settings;
class SpeakerSettingsWidget;
class UseOSVolumeSettingsWidget;

namespace talk {
class MediaEngine;
} // namespace talk

// Joins the microphone, speaker and system-volume widgets of a device page to the media
// engine: the engine's lists and the widgets' choices, volumes and boxes go both ways at
// once, the levels are polled every 100 ms while the level monitor runs, and the
// speaker's button plays the test sound. Pages that show these widgets own one.
class AudioDeviceBinding : public QObject
{
    Q_OBJECT

public:
    AudioDeviceBinding(Settings* settings, talk::MediaEngine* mediaEngine, AudioPlayer* audioPlayer,
                       MicrophoneSettingsWidget* microphone, SpeakerSettingsWidget* speaker,
                       UseOSVolumeSettingsWidget* osVolume, QObject* parent);

    // Null once gone.
    talk::MediaEngine* mediaEngine() const;
    AudioPlayer* audioPlayer() const;
    bool isPollingLevels() const;

    // Lets the engine re-read its devices, then fills the widgets with the lists, the
    // stored automatic-volume and system-volume choices and the engine's volumes.
    void loadSettings();
    // Confirms the devices the widgets show, as the user's choice.
    void applyDevices();

public slots:
    void startReceivingAudioLevels();
    void stopReceivingAudioLevels();
    void autoAdjustSpeakerToggled(bool toggled);
    void playTestSound();
    void updateLevels();

private:
    QPointer<talk::MediaEngine> m_mediaEngine;
    QPointer<Settings> m_settings;
    QPointer<AudioPlayer> m_audioPlayer;
    MicrophoneSettingsWidget* m_microphone;
    SpeakerSettingsWidget* m_speaker;
    UseOSVolumeSettingsWidget* m_osVolume;
    QTimer* m_levelTimer;
};
