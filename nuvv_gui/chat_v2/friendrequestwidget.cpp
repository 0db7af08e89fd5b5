/*
 * Shows a friend request's message above its buttons and turns clicks, popup and menu choices into
 * signals, leaving every decision to the receiver. Callers choose buttons with bit masks, which
 * are resolved through one table of bits and buttons. The message is kept in bounded form apart
 * from the label, and each new text or resize elides it again to the current width. Connection
 * state reaches the buttons, the popup and the decline menu together, and hiding the bar closes
 * both of its popups.
 */
#include "friendrequestwidget.h"

#include "declinemenu.h"

#include "activity_v2/sendfriendrequestpopup.h"
#include "widgets/button.h"
#include "util/formatting.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QColor panelColor("#E1E3E6");
const QString plusHumanIcon = QStringLiteral(":/nuvv_gui/mainwindow/resources/plus_human_84x84_white.svg");
constexpr int menuOffset = 4;

Button* createButton(const QString& text, Button::ColorType colour, const QString& icon, const QString& name,
                     QWidget* parent)
{
    auto* button = new Button(text, colour, parent);
    button->setObjectName(name);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(16, 16));
    return button;
}

// Only the left and right margins count, as the sum is taken off the width left for text.
int horizontalMargins(const QLayout* layout)
{
    const QMargins margins = layout->contentsMargins();
    return margins.left() + margins.right();
}

} // namespace

FriendRequestWidget::FriendRequestWidget(QWidget* parent)
    : QWidget(parent)
    , m_innerLayout(new QVBoxLayout)
    , m_outerLayout(new QVBoxLayout(this))
    , m_messageLabel(new QLabel(this))
    , m_popup(new SendFriendRequestPopup(this))
    , m_declineMenu(new DeclineMenu(this))
    , m_addToContactsButton(createButton(tr("Add to Contacts"), Button::Green, plusHumanIcon,
                                         QStringLiteral("addToContactsButton"), this))
    , m_acceptButton(
          createButton(tr("Accept"), Button::Green, plusHumanIcon, QStringLiteral("acceptFriendRequestButton"), this))
    , m_declineButton(createButton(tr("Decline"), Button::Red,
                                   QStringLiteral(":/nuvv_gui/widgets/resources/decline_16x16.svg"),
                                   QStringLiteral("declineButton"), this))
{
    // The width is whatever the parent gives, whatever the contents would like; the height stays
    // at the size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_declineButton->setMenuArrowVisible(true);
    // Read after the menu arrow is switched on, so the hint describes the button as it will be
    // shown. Accept is then never narrower than that.
    m_acceptButton->setMinimumWidth(m_declineButton->sizeHint().width());

    auto* panel = new QWidget(this);
    panel->setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(panel, panelColor);
    panel->setLayout(m_innerLayout);

    m_messageLabel->setObjectName(QStringLiteral("friendRequestMessage"));
    // The sender wrote the request's message: never read as markup.
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    // The text is elided to the bar's width, so it asks for no width of its own.
    m_messageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_innerLayout->addWidget(m_messageLabel);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(2);
    buttonRow->addStretch();
    buttonRow->addWidget(m_addToContactsButton);
    buttonRow->addWidget(m_acceptButton);
    buttonRow->addWidget(m_declineButton);
    buttonRow->addStretch();
    m_innerLayout->addLayout(buttonRow);

    m_outerLayout->setContentsMargins(0, 0, 0, 0);
    m_outerLayout->setSpacing(0);
    m_outerLayout->addWidget(panel);
    m_outerLayout->addWidget(WidgetUtils::createHorizontalLine(panelColor, this, 2));

    connect(m_popup, &SendFriendRequestPopup::sendRequest, this, &FriendRequestWidget::sendRequest);
    // The popup is placed in screen coordinates, so the button's corner is mapped to global before
    // its rectangle is passed on.
    connect(m_addToContactsButton, &Button::clicked, this, [this] {
        m_popup->showAt(QRect(m_addToContactsButton->mapToGlobal(QPoint(0, 0)), m_addToContactsButton->size()), -1);
    });
    connect(m_acceptButton, &Button::clicked, this, &FriendRequestWidget::acceptRequest);
    connect(m_declineButton, &Button::clicked, this, &FriendRequestWidget::declineRequest);
    // The arrow part of the button has its own signal: it opens the menu just under the button's
    // lower left corner, while a plain click declines at once.
    connect(m_declineButton, &Button::menuClicked, this, [this] {
        m_declineMenu->popup(m_declineButton->mapToGlobal(m_declineButton->rect().bottomLeft()) +
                             QPoint(0, menuOffset));
    });
    connect(m_declineMenu, &DeclineMenu::blockTriggered, this,
            [this] { emit blockRequest(m_messageLabel->text()); });
    connect(m_declineMenu, &DeclineMenu::markAsSpamTriggered, this,
            [this] { emit markAsSpamRequest(m_messageLabel->text()); });
}

// The single place that ties mask bits to buttons. A new button needs an unused bit and an entry
// here for the three setters below to reach it.
QList<QPair<int, Button*>> FriendRequestWidget::buttons() const
{
    return {{AddToContacts, m_addToContactsButton}, {Accept, m_acceptButton}, {Decline, m_declineButton}};
}

void FriendRequestWidget::setButtonText(int button, const QString& text)
{
    // Compares for equality, not by bit: a combined value such as Accept | Decline (0x6) matches
    // no entry and changes nothing.
    for (const auto& entry : buttons()) {
        if (entry.first == button)
            entry.second->setText(text);
    }
}

void FriendRequestWidget::setVisibleButtons(int mask)
{
    // Sets every button, so bits left out of the mask hide theirs: 0x6 shows Accept and Decline
    // and hides "Add to Contacts".
    for (const auto& entry : buttons())
        entry.second->setVisible(mask & entry.first);
    // Only when "Add to Contacts" is the sole button is the popup's message cleared, so text typed
    // for an earlier request does not carry over.
    if (mask == AddToContacts)
        m_popup->clearMessage();
}

void FriendRequestWidget::setButtonsEnabled(int mask, bool enabled)
{
    // Unlike setVisibleButtons(), this leaves buttons outside the mask as they are.
    for (const auto& entry : buttons()) {
        if (mask & entry.first)
            entry.second->setEnabled(enabled);
    }
}

void FriendRequestWidget::setMessage(const QString& message)
{
    // The bar shows a few lines of a peer's request: the rest would only cost its layout.
    m_message = Util::boundedText(message, Util::maxPeerPreviewLength);
    refreshMessage();
}

void FriendRequestWidget::setConnected(bool isConnected)
{
    // Covers all three buttons whether visible or not, so one shown later already has the right
    // state.
    setButtonsEnabled(AddToContacts | Accept | Decline, isConnected);
    m_popup->setSendButtonEnabled(isConnected);
    m_declineMenu->setActionsEnabled(isConnected);
}

void FriendRequestWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshMessage();
}

void FriendRequestWidget::hideEvent(QHideEvent* event)
{
    // Both open at screen positions taken from the bar's buttons, so they are closed along with
    // it.
    m_popup->hide();
    m_declineMenu->hide();
    QWidget::hideEvent(event);
}

// Always elides from m_message and not from the label's text, so words cut at a narrow width come
// back when the bar grows.
void FriendRequestWidget::refreshMessage()
{
    // The label spans the bar less both layouts' side margins: a 400-pixel bar with inner margins
    // of 9 on each side and outer ones of 0 leaves 382.
    const int available = width() - horizontalMargins(m_innerLayout) - horizontalMargins(m_outerLayout);
    const QFontMetrics metrics(m_messageLabel->font());
    // Each line stays one line: a long request is a banner, never a wall of text, and the
    // bar's fixed height always holds every line of the service's own two-line texts.
    QStringList lines = m_message.split(QLatin1Char('\n'));
    // A bar narrower than its margins would give a negative width, so the limit stops at 0.
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, qMax(0, available));
    m_messageLabel->setText(lines.join(QLatin1Char('\n')));
}
