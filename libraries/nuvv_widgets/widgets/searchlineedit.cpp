/*
 * Builds a line edit with two embedded icon actions and a cancel shortcut. Text changes drive the
 * visibility of the clear icon, while the shortcut and a click on that icon both end in
 * emitCancel, which empties the field before telling listeners. Colours and icon variants are
 * chosen when the widget is polished or receives a colour scheme event, and only if following the
 * scheme is switched on.
 */
#include "widgets/searchlineedit.h"

#include "widgets/applicationstyle.h"
#include "widgets/colorschemeevent.h"
#include "widgets/widgetresources.h"
#include "widgets/widgetutils.h"

#include <QAction>
#include <QShortcut>

namespace {

const QString magnifierIcon = QStringLiteral(":/nuvv_gui/mainwindow/resources/magnify_16x16.svg");
const QString magnifierWhiteIcon = QStringLiteral(":/nuvv_gui/mainwindow/resources/magnify_16x16_white.svg");
const QString clearIcon = QStringLiteral(":/nuvv_gui/widgets/resources/clear.svg");
const QString clearWhiteIcon = QStringLiteral(":/nuvv_gui/widgets/resources/clear_white.svg");

} // namespace

SearchLineEdit::SearchLineEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_magnifierAction(new QAction(this))
    , m_clearAction(new QAction(this))
{
    // Must come before the icons are loaded from the resource paths.
    nuvvWidgetsInitResources();
    m_magnifierAction->setIcon(QIcon(magnifierIcon));
    m_clearAction->setIcon(QIcon(clearIcon));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setPlaceholderText(tr("Search"));

    // Limited to this field and its children, so the key cancels only while the focus is here.
    auto* cancel = new QShortcut(QKeySequence::Cancel, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QShortcut::activated, this, &SearchLineEdit::emitCancel);
    // When another active shortcut uses the same key, Qt emits this signal instead of activated;
    // without it the key would do nothing here.
    connect(cancel, &QShortcut::activatedAmbiguously, this, &SearchLineEdit::emitCancel);

    addAction(m_magnifierAction, QLineEdit::LeadingPosition);
    // The field starts empty, and updateClearAction runs only once the text changes.
    m_clearAction->setVisible(false);
    addAction(m_clearAction, QLineEdit::TrailingPosition);
    connect(m_clearAction, &QAction::triggered, this, &SearchLineEdit::emitCancel);

    connect(this, &QLineEdit::textChanged, this, &SearchLineEdit::updateClearAction, Qt::UniqueConnection);
}

bool SearchLineEdit::isClearActionEnabled() const
{
    return m_clearActionEnabled;
}

void SearchLineEdit::setClearActionEnabled(bool enabled)
{
    m_clearActionEnabled = enabled;
    // Disabling stops the tracking of the text but leaves the icon's visibility as it is.
    // Disconnecting first also keeps repeated calls from adding a second connection.
    disconnect(this, &QLineEdit::textChanged, this, &SearchLineEdit::updateClearAction);
    if (enabled)
        connect(this, &QLineEdit::textChanged, this, &SearchLineEdit::updateClearAction, Qt::UniqueConnection);
}

bool SearchLineEdit::followsColorScheme() const
{
    return m_followColorScheme;
}

void SearchLineEdit::setFollowColorScheme(bool follow)
{
    m_followColorScheme = follow;
}

QAction* SearchLineEdit::magnifierAction() const
{
    return m_magnifierAction;
}

QAction* SearchLineEdit::clearAction() const
{
    return m_clearAction;
}

void SearchLineEdit::updateClearAction()
{
    m_clearAction->setVisible(!text().isEmpty());
}

void SearchLineEdit::emitCancel()
{
    // Clearing comes first: a non-empty field emits textChanged, which hides the icon if tracked,
    // and cancelTriggered then finds the text empty.
    clear();
    emit cancelTriggered();
}

bool SearchLineEdit::event(QEvent* event)
{
    // By the time of the polish event the owner has had a chance to call setFollowColorScheme
    // after construction. The event still goes on to QLineEdit.
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType)
        applyColorScheme();
    return QLineEdit::event(event);
}

void SearchLineEdit::applyColorScheme()
{
    // Under any other style the cast gives null, and the field keeps its colours and icons.
    const auto* applicationStyle = qobject_cast<const ApplicationStyle*>(style());
    if (!applicationStyle || !m_followColorScheme)
        return;
    const ApplicationStyle::ColorScheme scheme = applicationStyle->colorScheme();
    WidgetUtils::setBackgroundColor(this, ApplicationStyle::colorSchemeColor(scheme, QPalette::Highlight));
    // The text colour follows the parent's foreground role, not the field's own; without a parent
    // it is left alone.
    if (QWidget* parent = parentWidget())
        WidgetUtils::setForegroundColor(this, ApplicationStyle::colorSchemeColor(scheme, parent->foregroundRole()));
    const bool onyx = scheme == ApplicationStyle::Onyx;
    m_magnifierAction->setIcon(QIcon(onyx ? magnifierWhiteIcon : magnifierIcon));
    m_clearAction->setIcon(QIcon(onyx ? clearWhiteIcon : clearIcon));
}
