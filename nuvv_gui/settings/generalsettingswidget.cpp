/*
 * Builds the page and gives access to its widgets: the setters write a widget and the value
 * getters read one, so the widgets hold the values and nothing is saved here. Two things act at
 * once instead: a new colour scheme is passed on as a signal, and the proxy button asks
 * SessionManager to open the system's settings.
 */
#include "settings/generalsettingswidget.h"

#include "sessionmanager.h"
#include "settings/settingssectionwidget.h"
#include "widgets/applicationcolorschemepicker.h"
#include "widgets/button.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

// The autostart label takes the application's name as it is now, so the name has to be set before
// the page is built.
GeneralSettingsWidget::GeneralSettingsWidget(QWidget* parent)
    : QWidget(parent)
    , m_awayBox(new QCheckBox(tr("Show me as \"Away\" when idle more than"), this))
    , m_awayMinutes(new QSpinBox(this))
    , m_minimizeBox(new QCheckBox(tr("Minimize main window to taskbar when closed"), this))
    , m_quitConfirmationBox(new QCheckBox(tr("Ask for confirmation at Quit"), this))
    , m_autostartBox(
          new QCheckBox(tr("Start %1 when computer starts").arg(QCoreApplication::applicationName()), this))
    , m_signInBox(new QCheckBox(tr("Sign in Automatically"), this))
    , m_colorSchemePicker(new ApplicationColorSchemePicker(this))
{
    setObjectName(QStringLiteral("GeneralSettingsWidget"));
    // Sign-in starts ticked, while the other boxes start clear like any new QCheckBox. This is
    // what the getters return until the setters are called.
    m_signInBox->setChecked(true);
    m_awayBox->setObjectName(QStringLiteral("AwayCheckBox"));
    m_minimizeBox->setObjectName(QStringLiteral("MinimizeCheckBox"));
    m_quitConfirmationBox->setObjectName(QStringLiteral("QuitConfirmationCheckBox"));
    m_autostartBox->setObjectName(QStringLiteral("AutostartCheckBox"));
    m_signInBox->setObjectName(QStringLiteral("SignInCheckBox"));
    // The spin box applies this range to setValue as well: setAutoAwayMinutes(0) ends up as 1 and
    // 2000 as 999.
    m_awayMinutes->setRange(1, 999);
    // Text that is no valid number when editing ends, such as an emptied field, goes back to the
    // last valid value.
    m_awayMinutes->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);

    // The inner layouts have no parent yet; addLayout on the outer layout takes ownership of them
    // further down.
    auto* generalLayout = new QVBoxLayout;
    generalLayout->setContentsMargins(10, 10, 10, 10);
    generalLayout->addWidget(m_autostartBox);
    generalLayout->addWidget(m_minimizeBox);
    generalLayout->addWidget(m_quitConfirmationBox);
    generalLayout->addWidget(m_signInBox);
    auto* schemeRow = new QHBoxLayout;
    schemeRow->addWidget(new QLabel(tr("Dashboard color:"), this));
    schemeRow->addWidget(m_colorSchemePicker);
    schemeRow->addStretch(1);
    generalLayout->addLayout(schemeRow);

    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(10, 10, 10, 10);
    statusRow->addWidget(m_awayBox);
    statusRow->addWidget(m_awayMinutes);
    statusRow->addWidget(new QLabel(tr("minutes"), this));
    statusRow->addStretch();

    auto* proxyButton = new Button(tr("Open proxy"), Button::Green, this);
    proxyButton->setObjectName(QStringLiteral("OpenProxyButton"));
    auto* proxyFailure = new QLabel(networkSettingsFailure(), this);
    proxyFailure->setObjectName(QStringLiteral("OpenProxyFailureLabel"));
    // By default a QLabel guesses the format from the text. Plain text shows a translation as
    // written, even if it looks like markup.
    proxyFailure->setTextFormat(Qt::PlainText);
    proxyFailure->setWordWrap(true);
    proxyFailure->hide();
    // Runs on every click, so the message appears after a failed attempt and goes away again after
    // one that succeeds.
    connect(proxyButton, &Button::clicked, this,
            [proxyFailure] { proxyFailure->setVisible(!SessionManager::openInternetOptions()); });
    auto* proxyRow = new QHBoxLayout;
    proxyRow->setContentsMargins(10, 10, 10, 10);
    proxyRow->addWidget(proxyButton);
    // The message gets the spare width to wrap in, and the button keeps its own size.
    proxyRow->addWidget(proxyFailure, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(new SettingsSectionWidget(tr("General"), this));
    layout->addLayout(generalLayout);
    layout->addWidget(new SettingsSectionWidget(tr("Status"), this));
    layout->addLayout(statusRow);
    layout->addWidget(new SettingsSectionWidget(tr("Proxy"), this));
    layout->addLayout(proxyRow);
    layout->addStretch();

    // Signal to signal, with nothing added. The other widgets have no such link, so a change to
    // them goes unnoticed until a getter is called.
    connect(m_colorSchemePicker, &ApplicationColorSchemePicker::colorSchemeChanged, this,
            &GeneralSettingsWidget::colorSchemeChanged);
}

QString GeneralSettingsWidget::networkSettingsFailure()
{
    return tr("The network settings of your desktop could not be opened. "
              "Please set the proxy in your desktop's own settings.");
}

bool GeneralSettingsWidget::signMeInWhenNuvvStarts() const
{
    return m_signInBox->isChecked();
}

bool GeneralSettingsWidget::loginAutostart() const
{
    return m_autostartBox->isChecked();
}

bool GeneralSettingsWidget::minimizeToTaskbarOnClose() const
{
    return m_minimizeBox->isChecked();
}

bool GeneralSettingsWidget::showQuitConfirmationDialog() const
{
    return m_quitConfirmationBox->isChecked();
}

bool GeneralSettingsWidget::autoAwayEnabled() const
{
    return m_awayBox->isChecked();
}

// Independent of the away box: the number is kept and returned even while autoAwayEnabled() is
// false, so a caller has to look at both.
int GeneralSettingsWidget::autoAwayMinutes() const
{
    return m_awayMinutes->value();
}

int GeneralSettingsWidget::colorScheme() const
{
    return m_colorSchemePicker->colorScheme();
}

void GeneralSettingsWidget::setSignMeInWhenNuvvStarts(bool on)
{
    m_signInBox->setChecked(on);
}

void GeneralSettingsWidget::setLoginAutostart(bool on)
{
    m_autostartBox->setChecked(on);
}

void GeneralSettingsWidget::setMinimizeToTaskbarOnClose(bool on)
{
    m_minimizeBox->setChecked(on);
}

void GeneralSettingsWidget::setShowQuitConfirmationDialog(bool on)
{
    m_quitConfirmationBox->setChecked(on);
}

void GeneralSettingsWidget::setAutoAwayEnabled(bool on)
{
    m_awayBox->setChecked(on);
}

void GeneralSettingsWidget::setAutoAwayMinutes(int minutes)
{
    m_awayMinutes->setValue(minutes);
}

void GeneralSettingsWidget::setColorScheme(int scheme)
{
    m_colorSchemePicker->setColorScheme(scheme);
}
