/*
 * Builds the Chat page and keeps its state in the controls themselves, apart from the chosen font,
 * which is held in a member. Setters fill the page and getters read it back, so nothing is stored
 * from here. Both ways of changing the font, the dialog and the reset button, end in
 * setDefaultFont, which keeps the button text and the reset button in step with the font.
 */
#include "settings/chatsettingswidget.h"

#include "settings/filteredfontdialog.h"
#include "settings/settingssectionwidget.h"
#include "util/fonts.h"
#include "widgets/button.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The returned layout has no parent; it gets an owner only when the caller adds it to another
// layout.
QVBoxLayout* groupLayout(QWidget* control)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(control);
    return layout;
}

} // namespace

ChatSettingsWidget::ChatSettingsWidget(QWidget* parent)
    : QWidget(parent)
    , m_changeFontButton(new Button(QString(), Button::Green, this))
    , m_resetFontButton(new Button(tr("Reset to default"), this))
    , m_lowDataBox(new QCheckBox(tr("Low data"), this))
    , m_filesBox(new QCheckBox(tr("Automatically download received files"), this))
    , m_voiceMessagesBox(new QCheckBox(tr("Automatically download received files"), this))
{
    setObjectName(QStringLiteral("ChatSettingsWidget"));
    m_lowDataBox->setObjectName(QStringLiteral("LowDataCheckBox"));
    m_filesBox->setObjectName(QStringLiteral("FileAutoDownloadCheckBox"));
    m_voiceMessagesBox->setObjectName(QStringLiteral("VoiceMessageAutoDownloadCheckBox"));
    // Both downloads show as on until the setters supply other values.
    m_filesBox->setChecked(true);
    m_voiceMessagesBox->setChecked(true);
    m_changeFontButton->setObjectName(QStringLiteral("ChangeFontButton"));
    m_resetFontButton->setObjectName(QStringLiteral("ResetFontButton"));

    auto* lowDataNote = new QLabel(tr("By enabling this setting, the amount of data used during a ZubbApp call will be "
                                      "reduced. You will experience lower audio and video quality on your calls."),
                                   this);
    lowDataNote->setWordWrap(true);
    lowDataNote->setFont(Fonts::normal7());
    // Kept in a variable, unlike the other groups, because the note goes into the same layout
    // below the box.
    QVBoxLayout* callingLayout = groupLayout(m_lowDataBox);
    callingLayout->addWidget(lowDataNote);

    auto* fontRow = new QHBoxLayout;
    fontRow->setContentsMargins(10, 10, 10, 10);
    fontRow->addWidget(m_changeFontButton);
    fontRow->addWidget(m_resetFontButton);
    fontRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(new SettingsSectionWidget(tr("Calling"), this));
    layout->addLayout(callingLayout);
    layout->addWidget(new SettingsSectionWidget(tr("File Transfer"), this));
    layout->addLayout(groupLayout(m_filesBox));
    layout->addWidget(new SettingsSectionWidget(tr("Voice Messages"), this));
    layout->addLayout(groupLayout(m_voiceMessagesBox));
    layout->addWidget(new SettingsSectionWidget(tr("Default font"), this));
    layout->addLayout(fontRow);
    layout->addStretch();

    // Uses clicked rather than toggled: it fires for the user's action but not for setChecked, so
    // filling the page through setLowDataUsage sends nothing. The signal passes on the box's new
    // checked state.
    connect(m_lowDataBox, &QCheckBox::clicked, this, &ChatSettingsWidget::toggleLowDataUsage);
    connect(m_changeFontButton, &Button::clicked, this, &ChatSettingsWidget::changeFont);
    connect(m_resetFontButton, &Button::clicked, this, &ChatSettingsWidget::resetToDefaultFont);
}

bool ChatSettingsWidget::autoDownloadFiles() const
{
    return m_filesBox->isChecked();
}

bool ChatSettingsWidget::autoDownloadVoiceMessages() const
{
    return m_voiceMessagesBox->isChecked();
}

bool ChatSettingsWidget::lowDataUsage() const
{
    return m_lowDataBox->isChecked();
}

void ChatSettingsWidget::setLowDataUsage(bool lowData, bool hdAvailable)
{
    // With lowData false and hdAvailable false the box is checked and disabled, and lowDataUsage()
    // then returns true. With HD available the box shows lowData as given and can be changed.
    m_lowDataBox->setChecked(lowData || !hdAvailable);
    m_lowDataBox->setEnabled(hdAvailable);
}

void ChatSettingsWidget::setDefaultFont(QFont font)
{
    // The font is only remembered and shown here, not applied to any widget; defaultFont() hands
    // it out. For Arial at 10 points the button reads "Arial (10)".
    m_chatFont = font;
    // The mark keeps "family (size)" in that order in a right-to-left layout.
    m_changeFontButton->setText(
        QStringLiteral("%0 (%1)%2").arg(font.family()).arg(font.pointSize()).arg(QChar(0x200E)));
    // Nothing to reset while the font equals the application's.
    m_resetFontButton->setEnabled(font != QApplication::font());
}

void ChatSettingsWidget::setAutoDownloadFiles(bool autoDownload)
{
    m_filesBox->setChecked(autoDownload);
}

void ChatSettingsWidget::setAutoDownloadVoiceMessages(bool autoDownload)
{
    m_voiceMessagesBox->setChecked(autoDownload);
}

void ChatSettingsWidget::changeFont()
{
    // Starts from the font now chosen, so reopening the dialog continues from the last choice.
    auto* dialog = new FilteredFontDialog(m_chatFont, this);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowCloseButtonHint);
    // The dialog deletes itself on closing, so no pointer to it is kept.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFontDialog::fontSelected, this, &ChatSettingsWidget::setDefaultFont);
    // Returns at once; the choice arrives later through fontSelected. Cancelling emits no such
    // signal and leaves the font unchanged.
    dialog->open();
}

void ChatSettingsWidget::resetToDefaultFont()
{
    // Going through the setter also updates the button text and disables the reset button.
    setDefaultFont(QApplication::font());
}
