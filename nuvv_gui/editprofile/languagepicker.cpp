/*
 * Joins chips and a text field into one input. The field keeps the chosen codes and the picker the
 * chips, so a chip made or removed must be matched by a change of the field's codes. User choices,
 * from the completer or a typed full name, go through chooseLanguage and signal languagesChanged;
 * setValue makes its chips without that signal. setLanguages has to run first, since names are
 * checked against its list.
 */
#include "editprofile/languagepicker.h"

#include "editprofile/languageboxitem.h"
#include "editprofile/languageedit.h"
#include "widgets/tooltip.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>

LanguagePicker::LanguagePicker(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_edit(new LanguageEdit(this))
{
    setObjectName(QStringLiteral("LanguagePicker"));
    m_layout->setSpacing(2);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_layout->addWidget(m_edit);
    setFocusProxy(m_edit);

    connect(m_edit, &LanguageEdit::itemSelected, this, &LanguagePicker::chooseLanguage);
    connect(m_edit, &QLineEdit::editingFinished, this, &LanguagePicker::languageEditingFinished);
    connect(m_edit, &QLineEdit::textEdited, this, &LanguagePicker::languagesChanged);
    connect(m_edit, &LanguageEdit::invalidInput, this, [this] {
        ToolTip::showText(tr("You can insert at most %1 languages").arg(m_edit->maxBoxItems()), this, 0,
                          ToolTip::Balloon);
    });
}

QStringList LanguagePicker::value() const
{
    return m_edit->currentItems();
}

void LanguagePicker::setLanguages(const QHash<QString, Backend::LanguageInfo>& languages)
{
    m_languages = languages;
    m_edit->setLanguages(languages);
}

void LanguagePicker::setMaxBoxItems(int count)
{
    m_edit->setMaxBoxItems(count);
}

void LanguagePicker::setValue(const QStringList& items)
{
    m_edit->clear();
    clear();
    // Codes past the limit are dropped: of five codes with a limit of 3, the first three are
    // tried.
    const int shown = qMin(items.size(), m_edit->maxBoxItems());
    for (int i = 0; i < shown; ++i)
        createLanguageBox(items.at(i), m_languages.value(items.at(i)).name());
}

void LanguagePicker::clear()
{
    const QList<LanguageBoxItem*> chips = findChildren<LanguageBoxItem*>();
    for (LanguageBoxItem* chip : chips)
        dropChip(chip);
    m_edit->removeCurrentItems();
}

bool LanguagePicker::createLanguageBox(const QString& isoCode, const QString& languageName)
{
    if (!m_edit->isValidLanguage(languageName) || m_edit->currentItems().contains(isoCode))
        return false;
    auto* chip = new LanguageBoxItem(isoCode, languageName, this);
    // keyPressEvent finds the chip of a code by this name.
    chip->setObjectName(QStringLiteral("LanguageBoxItem_") + isoCode);
    chip->setFocusProxy(m_edit);
    // The count of codes is the slot just before the field: with two chips, index 2. The new code
    // is therefore added only after the insertion.
    m_layout->insertWidget(m_edit->currentItems().size(), chip);
    chip->show();
    connect(chip, &LanguageBoxItem::closeButtonClicked, this, [this, chip] { removeLanguageBox(chip); });
    m_edit->addCurrentItem(isoCode);
    return true;
}

// A language the user picked marks the profile changed, unlike the chips of a load.
void LanguagePicker::chooseLanguage(const QString& isoCode, const QString& languageName)
{
    if (createLanguageBox(isoCode, languageName))
        emit languagesChanged();
}

void LanguagePicker::languageEditingFinished()
{
    // Runs on Return and on loss of focus. After a pick from the list the field is already empty,
    // which counts as invalid and ends here.
    const QString text = m_edit->text().trimmed();
    if (!m_edit->isValidLanguage(text)) {
        m_edit->clear();
        return;
    }
    // A full name typed in another letter case names the same language.
    for (auto it = m_languages.cbegin(); it != m_languages.cend(); ++it) {
        if (it.value().name().compare(text, Qt::CaseInsensitive) == 0) {
            m_edit->clear();
            chooseLanguage(it.key(), it.value().name());
        }
    }
}

void LanguagePicker::removeLanguageBox(LanguageBoxItem* chip)
{
    if (!chip)
        return;
    // Freeing the code offers the language again and gives the focus to the field before the chip
    // is hidden.
    m_edit->removeCurrentItem(chip->isoCode());
    dropChip(chip);
    ToolTip::hideText(300);
    emit languagesChanged();
}

// Hidden while it lends its focus to the field, a chip would move the focus on.
void LanguagePicker::dropChip(LanguageBoxItem* chip)
{
    chip->setFocusProxy(nullptr);
    chip->hide();
    // Deleted later because the call may come from a click on the chip's own button, whose signal
    // is still being handled.
    chip->deleteLater();
}

void LanguagePicker::keyPressEvent(QKeyEvent* event)
{
    const QStringList chosen = m_edit->currentItems();
    // The field passes Backspace up when it is empty, and the chip of the last code goes.
    // removeLanguageBox ignores a null from findChild.
    if (event->key() == Qt::Key_Backspace && !chosen.isEmpty())
        removeLanguageBox(findChild<LanguageBoxItem*>(QStringLiteral("LanguageBoxItem_") + chosen.last()));
    QWidget::keyPressEvent(event);
}

void LanguagePicker::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    // A line edit's frame around the whole widget makes chips and field look like one input.
    style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter, this);
}
