/*
 * Swaps two stacked pages in one place: a row with the shown text and a pencil, and a line edit
 * holding the draft. A click on the text or the pencil loads m_text into the editor; finishing
 * passes the draft through applyText(), which stores it and signals a change, while cancelling
 * drops it. m_editing marks an open draft and is cleared before the pages switch back, because the
 * focus loss that follows must not commit anything.
 */
#include "widgets/editablelabel.h"

#include "util/fonts.h"
#include "util/textsanitizing.h"
#include "widgets/button.h"
#include "widgets/elidedlabel.h"
#include "widgets/widgetresources.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedLayout>

#include <cmath>

namespace {

// Binds the editor only: 600 characters given to setText() are stored whole, while the line edit
// holds the first 500.
const int defaultMaxLength = 500;

} // namespace

EditableLabel::EditableLabel(QWidget* parent)
    : QWidget(parent)
    , m_label(new ElidedLabel(this))
    , m_editButton(new Button(this))
    , m_labelPage(new QWidget(this))
    , m_lineEdit(new QLineEdit(this))
    , m_stack(new QStackedLayout)
{
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed, QSizePolicy::Label));
    setAttribute(Qt::WA_Hover);

    m_label->setAttribute(Qt::WA_Hover);
    m_label->setFont(Fonts::normal10());
    connect(m_label, &ElidedLabel::clicked, this, &EditableLabel::startEditing);

    nuvvWidgetsInitResources();
    m_editButton->setIcon(QIcon(QStringLiteral(":/nuvv_gui/chat_v2/resources/pencil_grey.svg")));
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_editButton->setFocusPolicy(Qt::NoFocus);
    m_editButton->setFlat(true);
    m_editButton->hide();
    // The pencil's click is passed on as the label's own clicked(), so both ways in end in
    // startEditing().
    connect(m_editButton, &Button::clicked, m_label, &ElidedLabel::clicked);

    // Hover is watched on the whole label row, so the pointer can travel from the text to the
    // pencil without the pencil going away.
    m_labelPage->setAttribute(Qt::WA_Hover);
    m_labelPage->installEventFilter(this);
    auto* labelRow = new QHBoxLayout(m_labelPage);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(5);
    labelRow->addWidget(m_label);
    labelRow->addWidget(m_editButton, 0, Qt::AlignVCenter);
    labelRow->addStretch(1);

    m_lineEdit->setContentsMargins(0, 0, 0, 0);
    m_lineEdit->setTextMargins(0, 0, 0, 0);
    m_lineEdit->setFrame(false);
    m_lineEdit->setMaxLength(defaultMaxLength);
    m_lineEdit->setFocusPolicy(Qt::StrongFocus);
    m_lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_lineEdit->setFont(Fonts::normal10());
    connect(m_lineEdit, &QLineEdit::editingFinished, this, &EditableLabel::editingFinishedTriggered);
    connect(m_lineEdit, &QLineEdit::returnPressed, this, &EditableLabel::editingFinishedTriggered);

    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    m_stack->addWidget(m_labelPage);
    m_stack->addWidget(m_lineEdit);
    m_stack->setCurrentIndex(0);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(m_stack);

    // When another active shortcut uses the same key, Qt emits activatedAmbiguously instead of
    // activated; both are connected so that Escape still cancels then.
    auto* cancel = new QShortcut(QKeySequence::Cancel, m_lineEdit, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QShortcut::activated, this, &EditableLabel::cancelTriggered);
    connect(cancel, &QShortcut::activatedAmbiguously, this, &EditableLabel::cancelTriggered);
}

QString EditableLabel::text() const
{
    return m_text;
}

// Not a commit: a changed text emits textChanged() alone.
void EditableLabel::setText(const QString& text)
{
    applyText(text, false);
}

QString EditableLabel::placeholderText() const
{
    return m_lineEdit->placeholderText();
}

void EditableLabel::setPlaceholderText(const QString& text)
{
    m_lineEdit->setPlaceholderText(text.simplified());
    if (m_text.simplified().isEmpty())
        showInLabel(m_lineEdit->placeholderText());
}

void EditableLabel::setShowsOthersName(bool othersName)
{
    m_othersName = othersName;
    showInLabel(m_text.simplified().isEmpty() ? m_lineEdit->placeholderText() : m_text.simplified());
}

void EditableLabel::showInLabel(const QString& text)
{
    m_label->setText(m_othersName ? Util::isolatedName(text) : text);
}

void EditableLabel::setMaxLength(int length)
{
    m_lineEdit->setMaxLength(length);
}

void EditableLabel::setValidator(const QValidator* validator)
{
    m_lineEdit->setValidator(validator);
}

bool EditableLabel::isReadOnly() const
{
    return m_readOnly;
}

// A real change of the flag also closes an open editor. showLabelPage() clears m_editing first, so
// the draft is dropped, not committed. Setting the same value again leaves the editor open.
void EditableLabel::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    // eventFilter() ignores hover while read-only, so a pencil and hand cursor already showing
    // have to be removed here.
    if (readOnly) {
        setEditButtonShown(false);
        m_label->unsetCursor();
    }
    showLabelPage();
}

void EditableLabel::setEditButtonIcon(const QIcon& icon)
{
    m_editButton->setIcon(icon);
}

bool EditableLabel::isEditing() const
{
    return m_editing;
}

void EditableLabel::editingFinishedTriggered()
{
    // Return is followed by the line edit's own editingFinished, and leaving the page moves
    // the focus away, which reports it once more: only the first one counts.
    if (!m_editing)
        return;
    m_editing = false;
    applyText(m_lineEdit->text(), true);
    showLabelPage();
}

void EditableLabel::cancelTriggered()
{
    // Cleared before the page changes, otherwise the line edit's focus loss would commit the draft
    // being cancelled. What undo() leaves in the editor is not kept, since startEditing() loads
    // m_text afresh.
    m_editing = false;
    m_lineEdit->undo();
    showLabelPage();
}

void EditableLabel::startEditing()
{
    if (m_readOnly)
        return;
    m_lineEdit->setText(m_text);
    m_lineEdit->selectAll();
    m_editing = true;
    m_stack->setCurrentIndex(1);
    m_lineEdit->setFocus(Qt::OtherFocusReason);
    setEditButtonShown(false);
}

void EditableLabel::showLabelPage()
{
    m_editing = false;
    m_stack->setCurrentIndex(0);
}

// Refreshes the label and the editor first, then stores and signals only if the stored text
// differs. White space alone counts as empty and brings up the placeholder, which never becomes
// part of m_text.
void EditableLabel::applyText(const QString& text, bool commit)
{
    const QString simplified = text.simplified();
    if (simplified.isEmpty()) {
        m_lineEdit->clear();
        showInLabel(m_lineEdit->placeholderText());
    } else {
        showInLabel(simplified);
        m_lineEdit->setText(simplified);
    }

    // One trailing space survives simplification: "  a   b  " is shown as "a b" but stored as "a b
    // ". Only a real space at the end counts, not a tab.
    QString stored = simplified;
    if (!simplified.isEmpty() && text.endsWith(QLatin1Char(' ')))
        stored += QLatin1Char(' ');
    // Finishing an edit that changed nothing stops here, so listeners get no editingFinished() for
    // it.
    if (stored == m_text)
        return;
    m_text = stored;
    emit textChanged(m_text);
    // Both signals follow textChanged() on every changed commit, whether it came from Return or
    // from leaving the editor.
    if (commit) {
        emit returnPressed(m_text);
        emit editingFinished(m_text);
    }
}

void EditableLabel::setEditButtonShown(bool shown)
{
    m_editButton->setVisible(shown);
}

bool EditableLabel::event(QEvent* event)
{
    switch (event->type()) {
    // Hands this widget's own role colours down to the label and the editor, so a palette set on
    // the whole also reaches its parts.
    case QEvent::PaletteChange: {
        const QColor foreground = palette().color(foregroundRole());
        WidgetUtils::setForegroundColor(m_label, foreground);
        WidgetUtils::setForegroundColor(m_lineEdit, foreground);
        WidgetUtils::setBackgroundColor(m_lineEdit, palette().color(backgroundRole()));
        break;
    }
    // From the first font change on, this widget's font replaces the one the constructor gave both
    // parts.
    case QEvent::FontChange:
        m_label->setFont(font());
        m_lineEdit->setFont(font());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Only watches: the base class result is returned, so the row still handles its hover events
// itself.
bool EditableLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_labelPage && !m_readOnly) {
        if (event->type() == QEvent::HoverEnter) {
            m_label->setCursor(Qt::PointingHandCursor);
            setEditButtonShown(!isEditing());
        } else if (event->type() == QEvent::HoverLeave) {
            m_label->unsetCursor();
            setEditButtonShown(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditableLabel::resizeEvent(QResizeEvent* event)
{
    // The pencil is a square of 0.6 times the height, rounded: 24 pixels give 14.4 and so 14, 25
    // give 15.
    const int side = int(std::lround(0.6 * height()));
    m_editButton->setFixedSize(side, side);
    m_editButton->setIconSize(QSize(side, side));
    QWidget::resizeEvent(event);
}
