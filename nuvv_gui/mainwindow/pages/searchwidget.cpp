/*
 * Keeps the search mode in step with the focus, keys and text of the search field. The event
 * filter on the field starts a local search when the field gains focus, and goes to reset when it
 * loses focus while empty; the field's cancel signal leads to reset too. setSearchType and reset
 * both store the new mode and update the controls before they emit searchTypeChanged, so a
 * receiver that asks for searchType() gets the new mode.
 */
#include "mainwindow/pages/searchwidget.h"

#include "widgets/button.h"
#include "widgets/searchlineedit.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QHBoxLayout>

SearchWidget::SearchWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout;
    layout->setSpacing(6);
    layout->setContentsMargins(6, 6, 6, 6);

    m_createButton = new Button(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/create_conversation.svg")),
                                Button::Grey, this);
    m_createButton->setObjectName(QStringLiteral("createConversationButton"));
    m_createButton->setIconSize(QSize(22, 20));
    m_createButton->setFixedWidth(30);
    m_createButton->setToolTip(tr("New group chat"));
    connect(m_createButton, &QAbstractButton::clicked, this, [this] {
        emit createConversationClicked(
            QRect(m_createButton->mapToGlobal(m_createButton->rect().topLeft()), m_createButton->size()));
    });
    layout->addWidget(m_createButton);

    m_searchField = new SearchLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setMaxLength(maxTextLength);
    connect(m_searchField, &QLineEdit::textChanged, this, &SearchWidget::textChanged);
    connect(m_searchField, &SearchLineEdit::cancelTriggered, this, &SearchWidget::reset);
    m_searchField->setPlaceholderText(tr("Search contacts"));
    // The mode, not the text, decides when the clear icon shows.
    m_searchField->setClearActionEnabled(false);
    m_searchField->installEventFilter(this);
    layout->addWidget(m_searchField);

    // The button takes the height the field asks for, so the two line up in the row.
    m_createButton->setFixedHeight(m_searchField->sizeHint().height());
    setLayout(layout);
    // No focus proxy: Tab would stop at this widget and hand the focus to the field, passing
    // over the new-group button before it.
}

QString SearchWidget::text() const
{
    return m_searchField->text();
}

// Setting NoSearch here leaves the text and the focus in the field; reset is the call that also
// clears both.
void SearchWidget::setSearchType(SearchWidget::SearchType type)
{
    if (type == m_searchType)
        return;
    // Stored before setFocus below. The FocusIn event that call causes comes back through
    // eventFilter, which would start a local search if the mode were still NoSearch, even when
    // RemoteSearch was asked for.
    m_searchType = type;
    m_searchField->setPlaceholderText(tr("Search contacts"));
    showSearchControls(type != NoSearch);
    if (type != NoSearch) {
        m_searchField->setFocus(Qt::OtherFocusReason);
        if (type == RemoteSearch)
            m_searchField->setPlaceholderText(tr("Search contacts on %0").arg(QCoreApplication::applicationName()));
    }
    emit searchTypeChanged(type);
}

void SearchWidget::reset()
{
    if (m_searchType != NoSearch) {
        m_searchType = NoSearch;
        m_searchField->setPlaceholderText(tr("Search contacts"));
        showSearchControls(false);
        emit searchTypeChanged(NoSearch);
    }
    // Cleared after the mode has changed, so a textChanged caused here reaches its receivers with
    // the search already off. clearFocus then sends a FocusOut with an empty text, which calls
    // reset again; that inner call finds NoSearch, emits nothing and ends.
    m_searchField->clear();
    m_searchField->clearFocus();
}

void SearchWidget::showSearchControls(bool searching)
{
    m_createButton->setVisible(!searching);
    m_searchField->clearAction()->setVisible(searching);
}

bool SearchWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchField) {
        // Down is swallowed only during a search; otherwise the field handles it as usual.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down
            && m_searchType != NoSearch) {
            emit resultsRequested();
            return true;
        }
        if (event->type() == QEvent::FocusIn && m_searchType == NoSearch) {
            setSearchType(LocalSearch);
        } else if (event->type() == QEvent::FocusOut && m_searchField->text().isEmpty()) {
            const auto* focus = static_cast<QFocusEvent*>(event);
            // With no active window, as when the user goes to another application, an empty search
            // ends. The pop-up is matched by its class name as text, so renaming that class would
            // break this test without a compile error.
            const QWidget* active = QApplication::activeWindow();
            // The call pop-up takes the focus while the user still searches.
            if (focus->reason() != Qt::PopupFocusReason && (!active || !active->inherits("CallPopupWidget")))
                reset();
        }
    }
    return QWidget::eventFilter(watched, event);
}
