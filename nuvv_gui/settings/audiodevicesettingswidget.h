#pragma once

#include "talk/device.h"

#include <QList>
#include <QWidget>

#include <optional>

class LevelWidget;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QSlider;

// What the microphone and speaker widgets share: the device box, the level meter, the
// volume slider with its Low and High marks and the automatic-volume box, laid out in
// one grid, and the rules for device lists and volume controls.
class AudioDeviceSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    // The device the widget last selected or was given.
    talk::Device currentDevice() const { return m_currentDevice; }

public slots:
    void setTitleVisible(bool visible);

protected:
    AudioDeviceSettingsWidget(const QString& title, const QString& prompt, const QString& autoAdjustText,
                              QWidget* parent);

    // Puts the parts into the grid; row 1 holds the prompt over `promptColumns` columns.
    void layOut(int promptColumns);
    // Replaces the device list; the device the widget chose itself when the given current
    // one is not valid. `extraControls` follow the given device's validity like the slider.
    std::optional<talk::Device> updateDevices(const QList<talk::Device>& devices, const talk::Device& current,
                                              int kind, const QList<QWidget*>& extraControls = {});
    // The device of the picked item, now the current one; nothing for no item.
    std::optional<talk::Device> pickDevice(int index);
    // The volume as the engine has it, not sent back: -1 (no answer) shows as 0 and must
    // not become the device's volume.
    void showVolume(int level);
    // Without the box's own signal: the caller reports the state.
    void setAutoAdjustChecked(bool checked);
    void setUseOSAudio(bool on);
    // The slider is free only without automatic volume and the system's volume; the
    // automatic box only without the system's volume. Both stay off while the device
    // last given was not valid, until the next list.
    void applyVolumeControlRule();

    QLabel* m_title;
    QLabel* m_prompt;
    QComboBox* m_deviceBox;
    LevelWidget* m_levelMeter;
    QSlider* m_volumeSlider;
    QLabel* m_lowLabel;
    QLabel* m_highLabel;
    QCheckBox* m_autoAdjustBox;
    QGridLayout* m_grid;

private:
    talk::Device m_currentDevice;
    bool m_useOSAudio = false;
    bool m_givenDeviceValid = true;
};
