#pragma once

#include "settings/audiodevicesettingswidget.h"

// Microphone choice, volume, input level and automatic volume. It knows nothing of the
// engine: its owner feeds it and turns its signals into engine calls.
class MicrophoneSettingsWidget : public AudioDeviceSettingsWidget
{
    Q_OBJECT

public:
    explicit MicrophoneSettingsWidget(QWidget* parent = nullptr);

signals:
    void inputDeviceChanged(const talk::Device& device, bool userChoice);
    void micVolumeChanged(int level);
    void autoAdjustMicVolumeToggled(bool toggled);

public slots:
    void setInputDevices(const QList<talk::Device>& devices, const talk::Device& currentInputDevice);
    // The engine's volume, shown without being sent back; -1 (no answer) shows as 0.
    void setMicVolume(int level);
    void setMicrophoneIndicatorLevel(int level);
    // Emits the toggle even when the box already had that state, so a loaded value
    // always reaches the owner.
    void setAutoAdjustMic(bool toggled);
    void setUseOSAudioEnabled(bool on);

private slots:
    void handleInputDeviceChanged(int index);
    void handleAutoAdjustMicToggled(bool toggled);
};
