/*
 * Adds a test button to the shared audio device page and turns the page's events into signals for
 * its owner. A device reaches the owner by two paths: a pick in the box is emitted with userChoice
 * true, and a device that comes out of a new device list with userChoice false. The automatic
 * volume switch decides what the slider shows, so its handler settles the slider before it tells
 * the owner.
 */
#include "settings/speakersettingswidget.h"

#include "settings/levelwidget.h"
#include "settings/settingsresources.h"
#include "util/logging.h"
#include "widgets/button.h"

#include "nuvv/types.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QSlider>

namespace {

// A lower bound, not the final width: a size hint of 70 gives a button of 88, a hint of 120 gives
// one of 120.
const int testButtonWidth = 88;
const QSize testIconSize(14, 14);

} // namespace

SpeakerSettingsWidget::SpeakerSettingsWidget(QWidget* parent)
    : AudioDeviceSettingsWidget(tr("Speakers"), tr("Can you hear the test sound?"),
                                tr("Automatically adjust speaker volume"), parent)
    , m_testSoundButton(new Button(tr("Play sound"), Button::Green, this))
{
    setObjectName(QStringLiteral("SpeakerSettingsWidget"));
    m_testSoundButton->setObjectName(QStringLiteral("playTestSoundButton"));
    m_testSoundButton->setIconSize(testIconSize);
    m_testSoundButton->setIcon(SettingsResources::icon(QStringLiteral("play.svg"), testIconSize));
    m_testSoundButton->setIcon(Button::Disabled,
                               SettingsResources::icon(QStringLiteral("play_disabled.svg"), testIconSize));
    // Wider where the font needs it, so that neither the icon nor the text is cut.
    m_testSoundButton->setFixedWidth(qMax(testButtonWidth, m_testSoundButton->sizeHint().width()));
    m_grid->setHorizontalSpacing(0);
    m_grid->setVerticalSpacing(10);
    layOut(3);
    // Rows and columns count from zero, so this is the second row and the fourth column.
    m_grid->addWidget(m_testSoundButton, 1, 3, Qt::AlignRight | Qt::AlignVCenter);
    // Tab follows the rows: the button beside the question comes before the device list.
    setTabOrder(m_testSoundButton, m_deviceBox);
    // Each call places its second widget right after its first, so the calls must run in chain
    // order.
    setTabOrder(m_deviceBox, m_volumeSlider);
    setTabOrder(m_volumeSlider, m_autoAdjustBox);

    connect(m_testSoundButton, &Button::clicked, this, &SpeakerSettingsWidget::playTestSoundClicked);
    // In Qt 5 currentIndexChanged is overloaded, and qOverload picks the variant that carries the
    // index.
    connect(m_deviceBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SpeakerSettingsWidget::handleOutputDeviceChanged);
    connect(m_volumeSlider, &QSlider::valueChanged, this, &SpeakerSettingsWidget::speakerVolumeChanged);
    connect(m_autoAdjustBox, &QCheckBox::toggled, this, &SpeakerSettingsWidget::handleAutoAdjustSpeakerToggled);
}

void SpeakerSettingsWidget::setPlayTestSoundEnabled(bool enabled)
{
    m_testSoundButton->setEnabled(enabled);
}

void SpeakerSettingsWidget::setOutputDevices(const QList<talk::Device>& devices,
                                             const talk::Device& currentOutputDevice)
{
    // No signal goes out when updateDevices() returns no device.
    if (const auto chosen =
            updateDevices(devices, currentOutputDevice, nuvv::MEDIA_DEVICE_SPEAKER, {m_testSoundButton}))
        emit outputDeviceChanged(*chosen, false);
}

void SpeakerSettingsWidget::setSpeakersVolume(int level)
{
    // The box is read at each call. With a slider maximum of 100, level 40 shows as 100 while
    // automatic volume is on and as 40 while it is off; in the first case the 40 is not kept.
    showVolume(m_autoAdjustBox->isChecked() ? m_volumeSlider->maximum() : level);
}

void SpeakerSettingsWidget::setSpeakersIndicatorLevel(int level)
{
    m_levelMeter->setIndicatorValue(level);
}

void SpeakerSettingsWidget::setAutoAdjustSpeaker(bool toggled)
{
    setAutoAdjustChecked(toggled);
    // QCheckBox reports changes only, so the handler is called directly: the slider rule is then
    // applied even if the box already had this state.
    handleAutoAdjustSpeakerToggled(toggled);
}

void SpeakerSettingsWidget::setUseOSAudioEnabled(bool on)
{
    setUseOSAudio(on);
}

void SpeakerSettingsWidget::handleOutputDeviceChanged(int index)
{
    // An index without a device is passed over; QComboBox sends -1 when it is left without a
    // selection.
    if (const auto device = pickDevice(index))
        emit outputDeviceChanged(*device, true);
}

void SpeakerSettingsWidget::handleAutoAdjustSpeakerToggled(bool toggled)
{
    // Comes before the signal, so that a receiver calling back into this page finds the rule
    // already applied.
    applyVolumeControlRule();
    emit autoAdjustSpeakerToggled(toggled);
}
