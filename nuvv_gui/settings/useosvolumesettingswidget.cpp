/*
 * Holds the setting in a check box and forwards its changes as useOSAudioToggled. Hiding the box
 * does not switch it off: it still takes a state from code and reports it.
 */
#include "settings/useosvolumesettingswidget.h"

#include "util/fonts.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

UseOSVolumeSettingsWidget::UseOSVolumeSettingsWidget(QWidget* parent)
    : QWidget(parent)
    , m_useOSAudioBox(new QCheckBox(tr("Use Operating System volume setting"), this))
{
    setObjectName(QStringLiteral("UseOSVolumeSettingsWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_useOSAudioBox->setFont(Fonts::normal10());
    auto* warning =
        new QLabel(tr("Warning! Altering ZubbApp application volume might affect Windows volume settings!"), this);
    warning->setWordWrap(true);
    warning->setIndent(20);
    // palette() gives a constant reference, so a copy is coloured and then set back on the label.
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    warning->setPalette(palette);
    // Only a system whose audio mixer the engine shares offers the choice; this one does not.
    m_useOSAudioBox->hide();
    warning->hide();
    layout->addStretch();
    connect(m_useOSAudioBox, &QCheckBox::toggled, this, &UseOSVolumeSettingsWidget::useOSAudioToggled);
}

void UseOSVolumeSettingsWidget::setUseOSAudioEnabled(bool enabled)
{
    // Emits useOSAudioToggled through the box when the state changes; setting true twice in a row
    // emits once.
    m_useOSAudioBox->setChecked(enabled);
}
