/*
 * Keeps the page's whole state in the model and lays the list, the mute box and two buttons around
 * it. A click on the mute box reaches the model through its toggled signal. Changes made by code
 * write to the model directly and then bring the box into line with its signals blocked. The
 * getters read the model, so a caller gets the choices as they stand on the page, edits included.
 */
#include "settings/soundssettingswidget.h"

#include "audio/audioplayer.h"
#include "factory.h"
#include "settings/settingsresources.h"
#include "settings/settingssectionwidget.h"
#include "settings/soundssettingsmodel.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListView>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QSize soundTestIconSize(14, 14);

} // namespace

SoundsSettingsWidget::SoundsSettingsWidget(QWidget* parent)
    : QWidget(parent)
    , m_model(new SoundsSettingsModel(this))
    , m_view(new QListView(this))
    , m_muteAllBox(new QCheckBox(tr("Mute all sounds"), this))
    , m_testButton(new Button(tr("Play this sound"), this))
{
    setObjectName(QStringLiteral("SoundsSettingsWidget"));
    m_muteAllBox->setObjectName(QStringLiteral("MuteAllCheckBox"));
    // This goes one way, from box to model. Nothing here carries the model's flag back to the box,
    // so code that sets the flag must set the box too, as setMuteAll() and
    // resetToDefaultsClicked() do.
    connect(m_muteAllBox, &QCheckBox::toggled, m_model, &SoundsSettingsModel::setMuteAll);
    auto* resetButton = new Button(tr("Reset to default"), this);
    resetButton->setObjectName(QStringLiteral("ResetToDefaultButton"));
    connect(resetButton, &Button::clicked, this, &SoundsSettingsWidget::resetToDefaultsClicked);

    m_view->setObjectName(QStringLiteral("SoundsList"));
    m_view->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    m_view->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_view->setSpacing(0);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setModel(m_model);

    m_testButton->setObjectName(QStringLiteral("testAlertSoundButton"));
    m_testButton->setIconSize(soundTestIconSize);
    m_testButton->setIcon(SettingsResources::icon(QStringLiteral("play_icon.svg"), soundTestIconSize));
    m_testButton->setIcon(Button::Disabled,
                          SettingsResources::icon(QStringLiteral("play_icon_disabled.svg"), soundTestIconSize));
    connect(m_testButton, &Button::clicked, this, &SoundsSettingsWidget::testAlertSoundClicked);

    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->addWidget(m_muteAllBox);
    topRow->addStretch();
    topRow->addWidget(resetButton);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->addStretch();
    bottomRow->addWidget(m_testButton);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(10, 10, 10, 10);
    content->setSpacing(10);
    content->addLayout(topRow);
    content->addWidget(WidgetUtils::createHorizontalLine(QColor(0xe9, 0xe9, 0xe9), this));
    // The stretch of 10 against 0 for the other rows gives the list the spare height when the
    // dialog grows.
    content->addWidget(m_view, 10);
    content->addLayout(bottomRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(new SettingsSectionWidget(tr("Sounds"), this));
    layout->addLayout(content);
}

QList<AlertSound> SoundsSettingsWidget::alerts() const
{
    return m_model->alerts();
}

bool SoundsSettingsWidget::muteAll() const
{
    return m_model->muteAll();
}

void SoundsSettingsWidget::setTestAlertSoundEnabled(bool enabled)
{
    m_testButton->setEnabled(enabled);
}

void SoundsSettingsWidget::setAlerts(QList<AlertSound> alerts)
{
    m_model->setAlerts(alerts);
    // Comes after the rows are in: the first sound is then current and the test button has
    // something to play. With an empty list index(0) is invalid, which leaves no current row.
    m_view->setCurrentIndex(m_model->index(0));
}

void SoundsSettingsWidget::setMuteAll(bool mute)
{
    m_model->setMuteAll(mute);
    // Without the blocker setChecked() would emit toggled and send the same value to the model a
    // second time.
    const QSignalBlocker blocker(m_muteAllBox);
    m_muteAllBox->setChecked(mute);
}

void SoundsSettingsWidget::resetToDefaultsClicked()
{
    {
        // The inner block ends the blocking as soon as the box is cleared. The model hears nothing
        // from the box here, so its flag is cleared by its own call below.
        const QSignalBlocker blocker(m_muteAllBox);
        m_muteAllBox->setChecked(false);
    }
    m_model->setAlerts(AlertSound::defaultAlerts());
    m_model->setMuteAll(false);
}

void SoundsSettingsWidget::testAlertSoundClicked()
{
    // With no current row, no factory or no audio player the click does nothing.
    const QModelIndex current = m_view->currentIndex();
    Factory* factory = Factory::instance();
    if (!current.isValid() || !factory || !factory->audioPlayer())
        return;
    // Just the type is handed over, not the row's check state or the mute flag, so an unchecked
    // sound can be asked for as well.
    factory->audioPlayer()->playTestSound(current.data(SoundsSettingsModel::TypeRole).toInt());
}
