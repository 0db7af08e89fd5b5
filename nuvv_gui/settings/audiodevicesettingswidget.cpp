/*
 * Builds the controls common to a microphone or speaker widget and keeps their state consistent. A
 * new device list goes through DeviceList::fill, which may replace the current device, and a
 * picked item goes through pickDevice. Whether the slider and the automatic box are usable is
 * worked out in one place from three facts: validity of the given device, the automatic box and
 * the system-volume mode. Values coming from the engine are shown with signals blocked, so they do
 * not return as user input.
 */
#include "settings/audiodevicesettingswidget.h"

#include "settings/devicelist.h"
#include "settings/levelwidget.h"
#include "util/fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace {

const int meterWidth = 130;
const int meterMaximum = 9;
const int volumeMaximum = 255;
const int volumePageStep = 25;
const int initialVolume = 50;

} // namespace

AudioDeviceSettingsWidget::AudioDeviceSettingsWidget(const QString& title, const QString& prompt,
                                                     const QString& autoAdjustText, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_prompt(new QLabel(prompt, this))
    , m_deviceBox(new QComboBox(this))
    , m_levelMeter(new LevelWidget(this))
    , m_volumeSlider(new QSlider(Qt::Horizontal, this))
    , m_lowLabel(new QLabel(tr("Low"), this))
    , m_highLabel(new QLabel(tr("High"), this))
    , m_autoAdjustBox(new QCheckBox(autoAdjustText, this))
    , m_grid(new QGridLayout(this))
{
    m_title->setFont(Fonts::bold10());
    m_prompt->setFont(Fonts::normal10());
    DeviceList::setUpBox(m_deviceBox);
    m_levelMeter->setFixedWidth(meterWidth);
    m_levelMeter->setIndicatorRange(0, meterMaximum);
    m_levelMeter->setIndicatorValue(0);
    m_volumeSlider->setRange(0, volumeMaximum);
    m_volumeSlider->setPageStep(volumePageStep);
    // Only a starting position: a derived class cannot have connected to the slider yet, so this
    // value is not reported as a user's change.
    m_volumeSlider->setValue(initialVolume);
    m_volumeSlider->setProperty("nuvv_handle_color", QColor(0x00, 0x91, 0xea));
    m_lowLabel->setFont(Fonts::normal7());
    m_highLabel->setFont(Fonts::normal7());
    m_autoAdjustBox->setFont(Fonts::normal10());
    m_grid->setContentsMargins(20, 10, 20, 10);
    m_grid->setSpacing(10);
}

// The grid has four columns. With fewer than four prompt columns, the rest of row 1 stays free for
// a derived class to fill.
void AudioDeviceSettingsWidget::layOut(int promptColumns)
{
    m_grid->addWidget(m_title, 0, 0, 1, 2);
    m_grid->addWidget(m_levelMeter, 0, 2, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    m_grid->addWidget(m_prompt, 1, 0, 1, promptColumns);
    m_grid->addWidget(m_deviceBox, 2, 0, 1, 4);
    m_grid->addWidget(m_volumeSlider, 3, 0, 1, 4);
    m_grid->addWidget(m_lowLabel, 4, 0, Qt::AlignLeft | Qt::AlignTop);
    m_grid->addWidget(m_highLabel, 4, 3, Qt::AlignRight | Qt::AlignTop);
    m_grid->addWidget(m_autoAdjustBox, 5, 0, 1, 4);
}

void AudioDeviceSettingsWidget::setTitleVisible(bool visible)
{
    m_title->setVisible(visible);
}

std::optional<talk::Device> AudioDeviceSettingsWidget::updateDevices(const QList<talk::Device>& devices,
                                                                     const talk::Device& current, int kind,
                                                                     const QList<QWidget*>& extraControls)
{
    m_currentDevice = current;
    // Taken from the device as given, before fill() can put a fallback into m_currentDevice. With
    // an invalid device and a list holding a default one, the box shows the default, yet the
    // volume controls stay disabled.
    m_givenDeviceValid = current.isValid();
    const QList<QWidget*> controls = QList<QWidget*>{m_lowLabel, m_highLabel} + extraControls;
    for (QWidget* control : controls)
        control->setEnabled(m_givenDeviceValid);
    applyVolumeControlRule();
    return DeviceList::fill(m_deviceBox, devices, &m_currentDevice, kind);
}

std::optional<talk::Device> AudioDeviceSettingsWidget::pickDevice(int index)
{
    // With no item picked, the current device stays as it was.
    const std::optional<talk::Device> device = DeviceList::itemDevice(m_deviceBox, index);
    if (device)
        m_currentDevice = *device;
    return device;
}

void AudioDeviceSettingsWidget::showVolume(int level)
{
    // The slider also clamps to its range, so a level of 300 would show as 255.
    const QSignalBlocker blocker(m_volumeSlider);
    m_volumeSlider->setValue(level);
}

void AudioDeviceSettingsWidget::setAutoAdjustChecked(bool checked)
{
    // With the signal blocked, the slider's enabled state does not follow by itself; it changes
    // when applyVolumeControlRule next runs.
    const QSignalBlocker blocker(m_autoAdjustBox);
    m_autoAdjustBox->setChecked(checked);
}

void AudioDeviceSettingsWidget::setUseOSAudio(bool on)
{
    m_useOSAudio = on;
    applyVolumeControlRule();
}

void AudioDeviceSettingsWidget::applyVolumeControlRule()
{
    // For a valid device with the automatic box checked and system volume off, the slider is
    // disabled but the box stays usable, so the user can uncheck it again. With system volume on,
    // both are disabled.
    m_volumeSlider->setEnabled(m_givenDeviceValid && !m_autoAdjustBox->isChecked() && !m_useOSAudio);
    m_autoAdjustBox->setEnabled(m_givenDeviceValid && !m_useOSAudio);
}
