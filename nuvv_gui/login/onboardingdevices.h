#pragma once

#include <QPointer>
#include <QWidget>

class AudioDeviceBinding;
class AudioPlayer;
class MicrophoneSettingsWidget;
class NuvvSettingsVideoWidget;
class Settings;
class SpeakerSettingsWidget;
class UseOSVolumeSettingsWidget;

namespace talk {
class MediaEngine;
} // namespace talk

// The onboarding page on which a new user checks microphone, speakers and camera: audio
// widgets on the left, the camera on the right. Between loadSettings and applySettings
// the levels are polled and the preview runs; applySettings confirms the three devices.
class OnboardingDevices : public QWidget
{
    Q_OBJECT

public:
    OnboardingDevices(Settings* settings, talk::MediaEngine* mediaEngine, AudioPlayer* audioPlayer,
                      QWidget* parent = nullptr);

    bool isPollingLevels() const;

public slots:
    void loadSettings();
    void applySettings();
    void startCameraPreview();
    void stopCameraPreview();

private slots:
    void mediaStreamerAvailableChanged(bool available);

private:
    QPointer<talk::MediaEngine> m_mediaEngine;
    // Made in the order they are shown, which the keyboard's focus follows.
    MicrophoneSettingsWidget* m_microphone;
    SpeakerSettingsWidget* m_speaker;
    UseOSVolumeSettingsWidget* m_osVolume;
    NuvvSettingsVideoWidget* m_camera;
    AudioDeviceBinding* m_audio;
};
