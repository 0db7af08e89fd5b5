/*
 * Ties the shared audio device page to the microphone: it links the base class's widgets to
 * microphone signals and passes the owner's values on to them. Device changes carry a flag that
 * tells a pick in the box from a device chosen while the list was being updated.
 */
#include "settings/microphonesettingswidget.h"

#include "settings/levelwidget.h"
#include "util/logging.h"

#include "nuvv/types.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

MicrophoneSettingsWidget::MicrophoneSettingsWidget(QWidget* parent)
    : AudioDeviceSettingsWidget(tr("Microphone"), tr("Set up your microphone"),
                                tr("Automatically adjust microphone volume"), parent)
{
    setObjectName(QStringLiteral("MicrophoneSettingsWidget"));
    layOut(4);
    connect(m_deviceBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MicrophoneSettingsWidget::handleInputDeviceChanged);
    connect(m_volumeSlider, &QSlider::valueChanged, this, &MicrophoneSettingsWidget::micVolumeChanged);
    connect(m_autoAdjustBox, &QCheckBox::toggled, this, &MicrophoneSettingsWidget::handleAutoAdjustMicToggled);
}

void MicrophoneSettingsWidget::setInputDevices(const QList<talk::Device>& devices,
                                               const talk::Device& currentInputDevice)
{
    // A device comes back when the update itself had to choose one, so it is reported with false,
    // as not the user's choice.
    if (const auto chosen = updateDevices(devices, currentInputDevice, nuvv::MEDIA_DEVICE_MICROPHONE))
        emit inputDeviceChanged(*chosen, false);
}

void MicrophoneSettingsWidget::setMicVolume(int level)
{
    showVolume(level);
}

void MicrophoneSettingsWidget::setMicrophoneIndicatorLevel(int level)
{
    // The meter clamps the level to its range and ignores a repeated one.
    m_levelMeter->setIndicatorValue(level);
}

void MicrophoneSettingsWidget::setAutoAdjustMic(bool toggled)
{
    setAutoAdjustChecked(toggled);
    handleAutoAdjustMicToggled(toggled);
}

void MicrophoneSettingsWidget::setUseOSAudioEnabled(bool on)
{
    setUseOSAudio(on);
}

void MicrophoneSettingsWidget::handleInputDeviceChanged(int index)
{
    qCDebug(lcGui) << "Microphone index:" << index;
    if (const auto device = pickDevice(index))
        emit inputDeviceChanged(*device, true);
}

void MicrophoneSettingsWidget::handleAutoAdjustMicToggled(bool toggled)
{
    // The volume controls are brought in line first, so a listener of the signal finds them
    // already settled.
    applyVolumeControlRule();
    emit autoAdjustMicVolumeToggled(toggled);
}
