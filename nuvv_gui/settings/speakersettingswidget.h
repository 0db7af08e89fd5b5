#pragma once

#include "settings/audiodevicesettingswidget.h"

class Button;

// Speaker choice, test sound, volume, output level and automatic volume. It knows
// nothing of the engine: its owner feeds it and turns its signals into engine calls.
class SpeakerSettingsWidget : public AudioDeviceSettingsWidget
{
    Q_OBJECT

public:
    explicit SpeakerSettingsWidget(QWidget* parent = nullptr);

    // Off while a call runs; the button then shows its disabled icon.
    void setPlayTestSoundEnabled(bool enabled);

signals:
    void outputDeviceChanged(const talk::Device& device, bool userChoice);
    void speakerVolumeChanged(int level);
    void playTestSoundClicked();
    void autoAdjustSpeakerToggled(bool toggled);

public slots:
    void setOutputDevices(const QList<talk::Device>& devices, const talk::Device& currentOutputDevice);
    // With automatic volume the slider stands at its maximum, whatever the level.
    void setSpeakersVolume(int level);
    void setSpeakersIndicatorLevel(int level);
    // Emits the toggle even when the box already had that state.
    void setAutoAdjustSpeaker(bool toggled);
    void setUseOSAudioEnabled(bool on);

private slots:
    void handleOutputDeviceChanged(int index);
    void handleAutoAdjustSpeakerToggled(bool toggled);

private:
    Button* m_testSoundButton;
};
