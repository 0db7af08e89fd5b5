/*
 * Lays out a one-row search bar and turns button clicks, the Escape key and loss of focus into
 * signals. Three routes end in closeClicked(): the close button, Escape taken by the bar or its
 * field, and an empty field losing the focus, seen in eventFilter(). Colours come later than
 * construction: event() calls applyColorScheme() on polishing and on colour scheme events.
 * closeClicked() can be emitted during event delivery, so a receiver that destroys the bar must
 * defer it.
 */
#include "chatsearchmessageswidget.h"

#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/colorschemeevent.h"
#include "widgets/searchlineedit.h"
#include "widgets/widgetutils.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>

namespace {

Button* createArrowButton(const QString& normalIcon, const QString& pressedIcon, const QString& name,
                          QWidget* parent)
{
    auto* button = new Button(QIcon(normalIcon), Button::Grey, parent);
    button->setObjectName(name);
    button->setFixedSize(30, 30);
    button->setIconSize(QSize(9, 14));
    button->setIcon(Button::Pressed, QIcon(pressedIcon));
    return button;
}

QString closeIcon(ApplicationStyle::ColorScheme scheme)
{
    return scheme == ApplicationStyle::Misty ? QStringLiteral(":/nuvv_gui/widgets/resources/close_normal_black.svg")
                                             : QStringLiteral(":/nuvv_gui/widgets/resources/close_normal.svg");
}

} // namespace

// The close icon starts as the Onyx variant and is replaced once applyColorScheme() knows the
// scheme in use.
ChatSearchMessagesWidget::ChatSearchMessagesWidget(QWidget* parent)
    : QWidget(parent)
    , m_lineEdit(new SearchLineEdit(this))
    , m_previousButton(createArrowButton(QStringLiteral(":/nuvv_gui/mainwindow/resources/arrow_left_9x14.svg"),
                                         QStringLiteral(":/nuvv_gui/mainwindow/resources/arrow_left_pressed_9x14.svg"),
                                         QStringLiteral("previousButton"), this))
    , m_nextButton(createArrowButton(QStringLiteral(":/nuvv_gui/mainwindow/resources/arrow_right_9x14.svg"),
                                     QStringLiteral(":/nuvv_gui/mainwindow/resources/arrow_right_pressed_9x14.svg"),
                                     QStringLiteral("nextButton"), this))
    , m_closeButton(new Button(QIcon(closeIcon(ApplicationStyle::Onyx)), this))
{
    setObjectName(QStringLiteral("ChatSearchMessagesWidget"));
    setAutoFillBackground(true);

    m_lineEdit->setFrame(false);
    m_lineEdit->setClearActionEnabled(false);
    m_lineEdit->setFollowColorScheme(true);
    // Focus events go to the field, not to the bar, so the bar has to watch them through
    // eventFilter().
    m_lineEdit->installEventFilter(this);
    // Calling setFocus() on the bar puts the cursor in the field.
    setFocusProxy(m_lineEdit);

    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(20, 20);
    m_closeButton->setIconSize(QSize(16, 16));
    m_closeButton->setFlat(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_previousButton);
    layout->addWidget(m_nextButton);
    layout->addSpacing(8);
    layout->addWidget(m_closeButton);
    // The margins above and below take 2 pixels each, which leaves 34 for the 30-pixel arrow
    // buttons.
    setFixedHeight(38);

    connect(m_previousButton, &Button::clicked, this, [this] {
        // The field takes the focus back before the signal goes out, so typing can go on after a
        // jump.
        m_lineEdit->setFocus(Qt::OtherFocusReason);
        emit scrollToPreviousClicked();
    });
    connect(m_nextButton, &Button::clicked, this, [this] {
        m_lineEdit->setFocus(Qt::OtherFocusReason);
        emit scrollToNextClicked();
    });
    connect(m_closeButton, &Button::clicked, this, &ChatSearchMessagesWidget::closeClicked);

    auto* escape = new QShortcut(QKeySequence(QKeySequence::Cancel), this);
    // The shortcut works only while the focus is in the bar or one of its children, so Escape
    // elsewhere in the window is left alone.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ChatSearchMessagesWidget::closeClicked);
    // Qt emits activatedAmbiguously() instead of activated() when several shortcuts match the key,
    // so both are connected.
    connect(escape, &QShortcut::activatedAmbiguously, this, &ChatSearchMessagesWidget::closeClicked);
    // The field has an Escape shortcut of its own; whichever of the two takes the key closes.
    connect(m_lineEdit, &SearchLineEdit::cancelTriggered, this, &ChatSearchMessagesWidget::closeClicked);
}

SearchLineEdit* ChatSearchMessagesWidget::lineEdit() const
{
    return m_lineEdit;
}

bool ChatSearchMessagesWidget::event(QEvent* event)
{
    // Polish arrives before the first show and gives the first colours; later scheme changes
    // arrive as the custom event.
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType)
        applyColorScheme();
    return QWidget::event(event);
}

bool ChatSearchMessagesWidget::eventFilter(QObject* watched, QEvent* event)
{
    // An empty field that the user leaves closes the bar; a pop-up (the field's own menu,
    // a completer) only borrows the focus, and a bar being hidden is closed already.
    if (watched == m_lineEdit && event->type() == QEvent::FocusOut && isVisible() &&
        m_lineEdit->text().isEmpty() && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        emit closeClicked();
    // The event is passed on, so the field still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

void ChatSearchMessagesWidget::applyColorScheme()
{
    auto* appStyle = qobject_cast<ApplicationStyle*>(style());
    if (!appStyle)
        return;
    const ApplicationStyle::ColorScheme scheme = appStyle->colorScheme();
    WidgetUtils::setBackgroundColor(this, ApplicationStyle::colorSchemeColor(scheme, QPalette::Highlight));
    WidgetUtils::setForegroundColor(this, ApplicationStyle::colorSchemeColor(scheme, foregroundRole()));
    const QColor buttonColor = ApplicationStyle::colorSchemeColor(scheme, backgroundRole());
    for (Button* button : {m_previousButton, m_nextButton}) {
        // Both shades derive from the normal colour: lighter() scales the HSV value, so a value of
        // 100 becomes 130 on hover and 115 when pressed.
        button->setBackgroundColor(Button::Normal, buttonColor);
        button->setBackgroundColor(Button::Hover, buttonColor.lighter(130));
        button->setBackgroundColor(Button::Pressed, buttonColor.lighter(115));
    }
    m_closeButton->setIcon(QIcon(closeIcon(scheme)));
}
