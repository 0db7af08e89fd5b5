/*
 * Lays out captioned rows of buttons, three to a row, each opening a real menu, dialog or pop-up
 * with sample data. Small local helpers in the constructor share a row and a column counter, so
 * sections must be opened, filled and closed in order. The click handlers outlive the constructor
 * and therefore hold copies of what they need. Menus, dialogs and pop-ups are made anew per click
 * and delete themselves on closing, while the notification window is kept in a member and reused.
 */
#include "contactactionspage.h"

#include "gallerypages.h"

#include "activity_v2/addtophonebookdialog.h"
#include "activity_v2/blockcontactdialog.h"
#include "activity_v2/contactmenu.h"
#include "activity_v2/createconversationpopup.h"
#include "activity_v2/declinefriendrequestdialog.h"
#include "activity_v2/markasspamcontactdialog.h"
#include "activity_v2/notificationswidget.h"
#include "activity_v2/removecontactdialog.h"
#include "activity_v2/savetophonebookdialog.h"
#include "activity_v2/sendfriendrequestpopup.h"
#include "factory.h"

#include <QGridLayout>
#include <QPainter>
#include <QPushButton>

#include <functional>
#include <tuple>

namespace {

// These sit at namespace scope so that the dialog lambdas below can use them without capturing
// anything.
const QString contact = QStringLiteral("anna@talk.zubbapp.example");
const QString number = QStringLiteral("+4915550001@talk.zubbapp.example");

// The screen rectangle of a widget, for pop-ups that point at it.
QRect anchorOf(QWidget* widget)
{
    // The widget's own origin is mapped to the screen and combined with its size; the position has
    // to be taken at click time, as the window may have moved since the page was built.
    return QRect(widget->mapToGlobal(QPoint()), widget->size());
}

QPixmap avatar(const QColor& color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(pixmap.rect());
    return pixmap;
}

} // namespace

ContactActionsPage::ContactActionsPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(8);
    int row = 0;
    // The caption spans all three button columns and moves the row on, so the first button lands
    // below it. The column counter must be 0 at this point, which endSection() ensures.
    const auto addSection = [&](const QString& caption) {
        layout->addWidget(galleryCaption(caption, this), row++, 0, 1, 3);
    };
    int column = 0;
    const auto addButton = [&](const QString& text, const std::function<void(QPushButton*)>& open) {
        auto* button = new QPushButton(text, this);
        // The handler copies the button pointer and the function. A reference to the function
        // would dangle once addButton() returns, long before the first click.
        connect(button, &QPushButton::clicked, this, [button, open] { open(button); });
        layout->addWidget(button, row, column);
        if (++column == 3) {
            column = 0;
            ++row;
        }
    };
    // Moves on only from a partly filled row, as a full one has already wrapped. The three menu
    // buttons fill row 1 and leave the counter at 2, so nothing is added; the five buttons of the
    // next section end in column 2 of row 4, and the counter goes to 5.
    const auto endSection = [&] {
        if (column != 0)
            ++row;
        column = 0;
    };
    Factory* factory = Factory::instance();
    // Without a factory the page is still built, and the menus are then given a null talk pointer.
    talk::Talk* talk = factory ? factory->talk() : nullptr;

    addSection(tr("Contact menu"));
    const auto addMenu = [&](const QString& text, const QString& jid, int mode) {
        // The values are captured by copy because the click comes after addMenu() and the
        // constructor have returned.
        addButton(text, [talk, jid, mode](QPushButton* button) {
            auto* menu = new ContactMenu(jid, mode, talk, button);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // Opens at the button's lower left corner. popup() returns at once, so the menu has to
            // live on the heap and is freed when it closes.
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        });
    };
    addMenu(tr("A contact in the chats"), contact, ContactMenu::ConversationListMode);
    addMenu(tr("A telephone number"), number, ContactMenu::ContactListMode);
    addMenu(tr("A number in the call history"), number, ContactMenu::CallHistoryMode);
    endSection();

    addSection(tr("Contact dialogs"));
    // Separates making a dialog from showing it: the caller supplies only the construction, and
    // ownership and opening are handled here. open() does not block, hence the deletion on close
    // instead of a local variable.
    const auto addDialog = [&](const QString& text, const std::function<QDialog*(QWidget*)>& make) {
        addButton(text, [this, make](QPushButton*) {
            QDialog* dialog = make(this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
        });
    };
    addDialog(tr("Decline friend request"),
              [](QWidget* parent) { return new DeclineFriendRequestDialog(contact, parent); });
    addDialog(tr("Block contact"), [](QWidget* parent) { return new BlockContactDialog(contact, parent); });
    addDialog(tr("Mark as spam"), [](QWidget* parent) { return new MarkAsSpamContactDialog(contact, parent); });
    addDialog(tr("Remove contact"),
              [](QWidget* parent) { return new RemoveContactDialog(contact, QStringLiteral("Anna Lind"), parent); });
    // This one is placed against its button with showAt(), so it goes through addButton() directly
    // and not through addDialog().
    addButton(tr("Send friend request"), [this](QPushButton* button) {
        auto* popup = new SendFriendRequestPopup(this);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->showAt(anchorOf(button));
    });
    endSection();

    addSection(tr("Group chat and phone book"));
    addButton(tr("New group chat"), [factory, talk](QPushButton* button) {
        // No parent is passed, so deletion on close is what frees the pop-up. The two controllers
        // fall back to null when there is no factory.
        auto* popup = new CreateConversationPopup(258, talk, factory ? factory->accountsController() : nullptr,
                                                  factory ? factory->statusController() : nullptr);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->showAt(anchorOf(button));
    });
    addButton(tr("Add to existing contact"), [](QPushButton* button) {
        auto* popup = new AddToPhoneBookDialog(QStringLiteral("+49 151 5550001"));
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->showAt(anchorOf(button));
    });
    addButton(tr("Save to phone book"), [](QPushButton* button) {
        auto* popup = new SaveToPhoneBookDialog(QStringLiteral("+49 151 5550001"));
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->showAt(anchorOf(button));
    });
    endSection();

    addSection(tr("Notifications"));
    addButton(tr("Notification pop-up"), [this](QPushButton*) { showNotifications(); });
    endSection();
    // By now the counter stands at the first unused row, which takes the spare height; column 3,
    // right of the buttons, takes the spare width.
    layout->setRowStretch(row, 1);
    layout->setColumnStretch(3, 1);
}

ContactActionsPage::~ContactActionsPage()
{
    // The window is created without a parent, so nothing else here frees it. The QPointer is null
    // if it was never made or is already gone, and deleting null does nothing.
    delete m_notifications;
}

// Creates the window on the first click and adds the same three notifications on every click. The
// QPointer resets itself when the window is destroyed, so a later click makes a new one instead of
// using a stale pointer.
void ContactActionsPage::showNotifications()
{
    if (!m_notifications) {
        m_notifications = new NotificationsWidget;
        m_notifications->setFixedWidth(240);
        m_notifications->setIconSize(32);
    }
    const QList<std::tuple<QString, QString, QString, QColor>> rows = {
        {contact, tr("Anna Lind"), tr("See you at the lake at five :)"), QColor(0x3a, 0x8f, 0xd9)},
        {QStringLiteral("bob@talk.zubbapp.example"), tr("Bob Berg"), tr("Sent you a contact request"),
         QColor(0xd9, 0x7a, 0x3a)},
        {QStringLiteral("crew@conference.talk.zubbapp.example"), tr("Climbing crew"),
         tr("Carl: the hut at the top has no heating, so bring a warm coat, boots and a flask of tea; we meet at "
            "the station at nine"),
         QColor(0x4c, 0xa8, 0x5a)},
    };
    for (const auto& row : rows) {
        NotificationsWidget::Notification notification;
        // The id is built from the conversation's address and is therefore the same on each click,
        // though it differs between the three rows.
        notification.id = std::get<0>(row) + QStringLiteral("-gallery");
        notification.conversationJid = std::get<0>(row);
        notification.title = std::get<1>(row);
        notification.subtitle = tr("New message");
        notification.text = std::get<2>(row);
        notification.pixmap = avatar(std::get<3>(row));
        m_notifications->addNotification(notification);
    }
}
