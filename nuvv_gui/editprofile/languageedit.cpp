/*
 * Completes language names from a source model seen through a proxy that hides the codes already
 * chosen. keyPressEvent drives the completer by hand; a picked completion leaves as itemSelected,
 * and the owner answers with addCurrentItem if it takes the language. The list of codes, the
 * proxy's exclusions and the full flag belong together and are updated in the same call.
 */
#include "editprofile/languageedit.h"

#include "editprofile/languageeditproxymodel.h"
#include "editprofile/languagepicker.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>

LanguageEdit::LanguageEdit(LanguagePicker* parent)
    : QLineEdit(parent)
    , m_completer(new QCompleter(this))
    , m_languages(new QStandardItemModel(this))
    , m_proxy(new LanguageEditProxyModel(this))
{
    setObjectName(QStringLiteral("LanguageEdit"));
    setProperty("nuvv_flat", true);
    m_proxy->setSourceModel(m_languages);
    // Tied through setWidget, not QLineEdit::setCompleter, so the line edit does not run the
    // completer and keyPressEvent must set the prefix and open the popup.
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setModelSorting(QCompleter::CaseSensitivelySortedModel);
    m_completer->setFilterMode(Qt::MatchStartsWith);
    m_completer->setWrapAround(false);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionRole(Qt::DisplayRole);
    m_completer->setModel(m_proxy);
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            &LanguageEdit::insertCompletion);
}

void LanguageEdit::setLanguages(const QHash<QString, Backend::LanguageInfo>& languages)
{
    m_languages->clear();
    for (auto it = languages.cbegin(); it != languages.cend(); ++it) {
        auto* item = new QStandardItem(it.value().name());
        // The proxy filters by this role, and insertCompletion reads the code from it.
        item->setData(it.key(), Qt::UserRole);
        m_languages->appendRow(item);
    }
}

void LanguageEdit::removeCurrentItems()
{
    m_currentItems.clear();
    m_proxy->setExcludedCodes(m_currentItems);
    m_isFull = false;
    setFocus(Qt::OtherFocusReason);
}

void LanguageEdit::setMaxBoxItems(int count)
{
    m_maxBoxItems = count;
}

void LanguageEdit::addCurrentItem(const QString& itemIso)
{
    m_currentItems.append(itemIso);
    updateFull();
}

void LanguageEdit::removeCurrentItem(const QString& itemIso)
{
    m_currentItems.removeAll(itemIso);
    updateFull();
    setFocus(Qt::OtherFocusReason);
}

void LanguageEdit::updateFull()
{
    m_proxy->setExcludedCodes(m_currentItems);
    // With a limit of 3 the third code fills the field; text still in it is cleared, as no further
    // name can be taken.
    m_isFull = m_currentItems.size() >= m_maxBoxItems;
    if (m_isFull)
        clear();
}

bool LanguageEdit::isValidLanguage(const QString& text) const
{
    if (!m_completer)
        return true;
    const QString wanted = text.trimmed().toLower();
    if (wanted.isEmpty())
        return false;
    // The completer's model is the proxy, so the name of a language already chosen counts as
    // invalid.
    QAbstractItemModel* model = m_completer->model();
    return !model->match(model->index(0, 0), Qt::DisplayRole, wanted, 1, Qt::MatchFixedString).isEmpty();
}

bool LanguageEdit::isCompleterKey(const QKeyEvent* event) const
{
    static const QList<int> completerKeys{Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return,
                                          Qt::Key_Enter};
    return m_completer->popup()->isVisible() && completerKeys.contains(event->key());
}

// Tab would move the focus before reaching keyPressEvent; with the list open it is the
// completer's.
bool LanguageEdit::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress && isCompleterKey(static_cast<QKeyEvent*>(event))) {
        // An ignored key goes back to the completer, which then handles it for its list.
        event->ignore();
        return false;
    }
    return QLineEdit::event(event);
}

void LanguageEdit::keyPressEvent(QKeyEvent* event)
{
    if (isCompleterKey(event)) {
        event->ignore();
        return;
    }
    // Left to the parent, which removes the last chip. This comes before the full check, or
    // Backspace could not remove a chip from a full field.
    if (event->key() == Qt::Key_Backspace && text().isEmpty()) {
        event->ignore();
        return;
    }
    if (m_isFull) {
        emit invalidInput();
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
    m_completer->setCompletionPrefix(text());
    QAbstractItemView* popup = m_completer->popup();
    QRect rect = cursorRect();
    rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
    m_completer->complete(rect);
    // No offered name starts with the text, so the last character is taken back: with only German
    // on offer, Gx becomes G.
    if (m_completer->completionCount() == 0)
        backspace();
}

void LanguageEdit::insertCompletion(const QModelIndex& completionIndex)
{
    if (m_completer->widget() != this || !completionIndex.isValid())
        return;
    clear();
    // Both strings are read before the signal goes out, because its receiver changes the filter
    // the index depends on.
    emit itemSelected(completionIndex.data(Qt::UserRole).toString(), completionIndex.data(Qt::DisplayRole).toString());
}
