#pragma once

#include <QWidget>

class AudioDeviceBinding;
class AudioPlayer;
class MicrophoneSettingsWidget;
class Settings;
class SpeakerSettingsWidget;
class UseOSVolumeSettingsWidget;

namespace talk {
class MediaEngine;
} // namespace talk

// The Audio page of the settings dialog: microphone and speakers under their headings.
// Choices act on the engine at once; Save confirms the shown devices. The dialog runs
// the level monitor while the page is current.
class AudioSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    AudioSettingsWidget(Settings* settings, talk::MediaEngine* mediaEngine, AudioPlayer* audioPlayer,
                        QWidget* parent = nullptr);
    // Ends a test sound still playing, unless a call runs.
    ~AudioSettingsWidget() override;

    bool isPollingLevels() const;
    // Off while a call runs.
    void setPlayTestSoundEnabled(bool enabled);

public slots:
    void loadSettings();
    void applySettings();
    void startReceivingAudioLevels();
    void stopReceivingAudioLevels();

private:
    SpeakerSettingsWidget* m_speaker;
    MicrophoneSettingsWidget* m_microphone;
    UseOSVolumeSettingsWidget* m_osVolume;
    AudioDeviceBinding* m_audio;
};
