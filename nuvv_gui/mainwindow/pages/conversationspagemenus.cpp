// The conversations page's contact menus and the dispatch of their actions.

#include "mainwindow/pages/conversationspage.h"

#include "mainwindow/pages/conversationpageconentwidget.h"

#include "activity_v2/addtophonebookdialog.h"
#include "activity_v2/contactmenu.h"
#include "activity_v2/conversationview.h"
#include "activity_v2/savetophonebookdialog.h"
#include "activity_v2/searchview.h"
#include "activity_v2/sendfriendrequestpopup.h"

#include "factory.h"
#include "models/abstractconversationmodel.h"
#include "models/callhistorymodel.h"
#include "models/conversationmodel.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/subscription.h"
#include "talk/talk.h"
#include "util/phonenumber.h"

#include <QScrollBar>
#include <QStyle>

namespace {

// The phone-book dialogs and signals work with a number, not a JID, so the node part is cut out
// and normalised here.
QString jidPhoneNumber(const QString& jid)
{
    return PhoneNumber::normalized(talk::jidNode(jid));
}

} // namespace

// The menu set by the latest createContactMenu call, whether for a list row or a participant.
ContactMenu* ConversationsPage::contactMenu() const
{
    return m_contactMenu;
}

// Works only as a slot: the view is taken from sender(), so a direct call, or a signal from an
// object that is not a ConversationView, does nothing. The view decides the menu's mode, and a
// view not named below counts as call history.
void ConversationsPage::contextMenuRequested(QPoint globalPos, QModelIndex index)
{
    auto* view = qobject_cast<ConversationView*>(sender());
    if (!view)
        return;
    int context = ContactMenu::CallHistoryMode;
    if (view == m_activityView)
        context = ContactMenu::ConversationListMode;
    else if (view == m_contactsView || view == m_followupView || view == m_localSearchView)
        context = ContactMenu::ContactListMode;
    QRect rect = view->visualRect(index);
    // visualRect() is relative to the viewport, while the pop-ups are placed in global
    // coordinates.
    rect.moveTopLeft(view->viewport()->mapToGlobal(rect.topLeft()));
    // The pop-ups beside the row clear the scroll bar.
    if (view->verticalScrollBar()->isVisible()) {
        // Widens the rectangle on the side where the pop-up will stand. With a 15-pixel bar, a row
        // whose right edge is at 300 reaches to 315; in a right-to-left layout the left edge moves
        // out instead.
        const int extent = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        if (isRightToLeft())
            rect.setLeft(rect.left() - extent);
        else
            rect.setRight(rect.right() + extent);
    }
    showContextMenu(globalPos, index, context, rect);
}

// Common start of list and participant menus. The menu deletes itself on closing, and Close is
// enabled only for a chat that is open at this moment. Connecting the actions and showing the menu
// is up to the caller.
ContactMenu* ConversationsPage::createContactMenu(const QString& jid, int context)
{
    auto* menu = new ContactMenu(jid, context, Factory::instance()->talk(), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setDarkPaletteEnabled(true);
    menu->setActionEnabled(ContactMenu::Close, m_chatPage->openedConversations().contains(jid));
    m_contactMenu = menu;
    return menu;
}

// Shows no menu for a row without a JID, or for a JID that is neither a service, nor a phone
// number, nor in the address book.
void ConversationsPage::showContextMenu(QPoint globalPos, QModelIndex index, int context, QRect itemRect)
{
    const QString jid = index.data(AbstractConversationModel::IdRole).toString();
    talk::Talk* talk = Factory::instance()->talk();
    if (jid.isEmpty() || !talk
        || !(talk::isServiceJid(jid) || talk::isPhoneNumberJid(jid) || talk->isInAddressBook(jid)))
        return;
    // A call-history row stands for one event and brings its own id; in the other lists the id is
    // that of the conversation's last activity.
    const QString eventId = context == ContactMenu::CallHistoryMode
        ? index.data(CallHistoryModel::EventIdRole).toString()
        : talk->conversation(jid).lastActivity().id();
    ContactMenu* menu = createContactMenu(jid, context);
    // Event id, mode and rectangle are captured now, so the action still concerns the row that was
    // clicked if the model changes while the menu is open.
    connect(menu, &ContactMenu::actionTriggered, this,
            [this, eventId, context, itemRect](int action, const QString& actionJid) {
                listMenuActionTriggered(action, actionJid, eventId, context, itemRect);
            });
    // A call being started closes the menu. The menu is the receiver, so the connection ends when
    // it is deleted.
    if (talk::MediaEngine* media = Factory::instance()->mediaEngine())
        connect(media, &talk::MediaEngine::callInitiated, menu, &QWidget::close);
    menu->popup(globalPos);
}

// Tries three routes in turn: a pop-up beside the row, the removal of a single call, and the
// general dispatch. Call-history rows skip the first, so for them AddToContacts sends the request
// at once, without asking for a message.
void ConversationsPage::listMenuActionTriggered(int action, const QString& jid, const QString& eventId, int context,
                                                const QRect& itemRect)
{
    if (context != ContactMenu::CallHistoryMode) {
        if (PopupWindow* popup = openContactPopup(action, jid)) {
            // The pop-up stands at the row's trailing side and its arrow points back at the row,
            // so the arrow is on the left in a left-to-right layout.
            popup->setArrowPosition(isRightToLeft() ? PopupWindow::ArrowRight : PopupWindow::ArrowLeft);
            // A phone-book dialog beside a row that moved would point at the wrong contact.
            if (action != ContactMenu::AddToContacts
                && (context == ContactMenu::ContactListMode || context == ContactMenu::ConversationListMode))
                connect(m_conversationModel, &QAbstractItemModel::layoutChanged, popup, &QWidget::close);
            popup->showAt(itemRect, -1);
            return;
        }
    }
    if (action == ContactMenu::RemoveCallFromHistory) {
        // An event holding only its id is enough; removeCallFromHistory ignores it if the id is
        // empty.
        EventStorage::Event call;
        call.setId(eventId);
        removeCallFromHistory(call);
        return;
    }
    contextMenuActionTriggered(action, jid);
}

// Menu for a person in the shown chat. Unlike showContextMenu it sets no condition on the kind of
// JID beyond its not being empty.
void ConversationsPage::openParticipantMenu(QPoint globalPos, QString jid, int context, QRect itemRect)
{
    talk::Talk* talk = Factory::instance()->talk();
    if (jid.isEmpty() || !talk)
        return;
    ContactMenu* menu = createContactMenu(jid, context);
    const QString current = m_chatPage->currentConversation();
    // Removing a participant is offered only to the group's owner. The check for an empty own JID
    // matters: without it, an unknown own JID would equal an unknown owner id and enable the
    // action.
    const bool ownGroup = talk::isConferenceJid(current) && !talk->ownJid().isEmpty()
        && talk->conversation(current).owner().id() == talk->ownJid();
    menu->setActionEnabled(ContactMenu::RemoveFromConversation, ownGroup);
    connect(menu, &ContactMenu::actionTriggered, this,
            [this, context, itemRect](int action, const QString& actionJid) {
                participantMenuActionTriggered(action, actionJid, context, itemRect);
            });
    if (talk::MediaEngine* media = Factory::instance()->mediaEngine()) {
        // Only the calls of the shown chat change what its participants' menu offers.
        const auto closeForShownChat = [this, menu](const QString& callJid) {
            if (callJid == m_chatPage->currentConversation())
                menu->close();
        };
        // The menu is the context of both connections, so the lambda cannot run after the menu it
        // captured is gone.
        connect(media, &talk::MediaEngine::callInitiated, menu, closeForShownChat);
        connect(media, &talk::MediaEngine::callDestroyed, menu, closeForShownChat);
    }
    // In the header the menu's right edge belongs at the given point: for x = 900 and a menu 200
    // wide, it starts at 700.
    if (context == ContactMenu::HeaderMode)
        globalPos.rx() -= menu->sizeHint().width();
    menu->popup(globalPos);
}

// Only rows of the participant list get a pop-up, placed with its arrow on top; from the header
// the same actions go straight to the general dispatch.
void ConversationsPage::participantMenuActionTriggered(int action, const QString& jid, int context,
                                                       const QRect& itemRect)
{
    if (context == ContactMenu::ParticipantMode) {
        if (PopupWindow* popup = openContactPopup(action, jid)) {
            popup->setArrowPosition(PopupWindow::ArrowTop);
            popup->showAt(itemRect, -1);
            return;
        }
    }
    contextMenuActionTriggered(action, jid);
}

// Creates the pop-up for the three adding actions but does not show it: the caller sets the arrow
// and the place. A null result means the action has no pop-up and must be dispatched another way.
// The pop-up deletes itself on closing.
PopupWindow* ConversationsPage::openContactPopup(int action, const QString& jid)
{
    PopupWindow* popup = nullptr;
    switch (action) {
    case ContactMenu::AddToContacts: {
        auto* request = new SendFriendRequestPopup(this);
        if (SessionManager* session = Factory::instance()->sessionManager()) {
            // Sets the button for the present state; the connection below then follows each change
            // for as long as the pop-up lives. Without a session manager the button keeps its
            // initial state.
            request->setSendButtonEnabled(isConnected());
            connect(session, &SessionManager::sessionStateChanged, request,
                    [request](SessionManager::SessionState state) {
                        request->setSendButtonEnabled(state == SessionManager::Connected);
                    });
        }
        // The pop-up is not told whom the request is for, so the JID is kept in the lambda and
        // joined with the message here.
        connect(request, &SendFriendRequestPopup::sendRequest, this,
                [this, jid](const QString& message) { saveToContacts(jid, message); });
        popup = request;
        break;
    }
    case ContactMenu::AddToExistingContact:
        popup = new AddToPhoneBookDialog(jidPhoneNumber(jid), this);
        break;
    case ContactMenu::AddToPhoneBook:
        popup = new SaveToPhoneBookDialog(jidPhoneNumber(jid), this);
        break;
    default:
        return nullptr;
    }
    popup->setAttribute(Qt::WA_DeleteOnClose);
    return popup;
}

// Last stop for actions that no pop-up has taken. Destructive ones lead to a dialog that asks
// first, the toggles and saveToContacts act at once, and the rest are emitted as signals or close
// a chat.
void ConversationsPage::contextMenuActionTriggered(int action, QString jid)
{
    switch (action) {
    case ContactMenu::AddToContacts:
        saveToContacts(jid);
        break;
    case ContactMenu::Call:
        emit callRequest(jid);
        break;
    case ContactMenu::AddToExistingContact:
        // Reached when the action was not served by a pop-up, as in the call history; the signal
        // then carries the normalised number.
        emit addToContact(jidPhoneNumber(jid));
        break;
    case ContactMenu::AddToPhoneBook:
        emit saveToPhoneBook(jidPhoneNumber(jid));
        break;
    case ContactMenu::ViewProfile:
        emit viewProfileRequest(jid);
        break;
    case ContactMenu::FollowUp:
        toggleFollowUp(jid);
        break;
    case ContactMenu::Favorites:
        toggleFavorites(jid);
        break;
    case ContactMenu::MarkAsSpam:
        markAsSpamContact(jid);
        break;
    case ContactMenu::BlockContact:
        blockContact(jid);
        break;
    case ContactMenu::RemoveFromContacts:
        removeFromContacts(jid);
        break;
    case ContactMenu::RemoveFromPhoneBook:
        removeFromAddressBook(jid);
        break;
    case ContactMenu::LeaveChat:
        leaveConversation(jid);
        break;
    case ContactMenu::RemoveFromHistory:
        // For a phone number the history is its calls; for other JIDs the whole chat is deleted.
        // The Conversation is built from the JID alone, which the call removal reads first.
        if (talk::isPhoneNumber(talk::jidNode(jid)))
            removeCallFromHistory(talk::Conversation(jid));
        else
            deleteConversation(jid);
        break;
    case ContactMenu::InstantMessage:
        emit showChatRequest(jid);
        break;
    case ContactMenu::RemoveFromConversation:
        removeFromConversation(jid);
        break;
    case ContactMenu::Close:
        closeConversation(jid);
        break;
    default:
        break;
    }
}

// Called with the text from the friend-request pop-up, or without one from the general dispatch.
// The message travels with the subscription and is not used for a group.
void ConversationsPage::saveToContacts(QString jid, QString message)
{
    talk::Talk* talk = Factory::instance()->talk();
    if (jid.isEmpty() || !talk)
        return;
    // A group joins the roster outside the favourites.
    if (talk::isConferenceJid(jid))
        talk->setFavorite(jid, false);
    else
        talk->sendSubscription(talk::Subscription(jid, 1, message));
}

// Sets the opposite of what talk reports at this moment, so two calls in a row undo each other
// only if talk already reflects the first.
void ConversationsPage::toggleFollowUp(QString jid)
{
    talk::Talk* talk = Factory::instance()->talk();
    if (!jid.isEmpty() && talk)
        talk->setFollowup(jid, !talk->isFollowup(jid));
}

void ConversationsPage::toggleFavorites(QString jid)
{
    talk::Talk* talk = Factory::instance()->talk();
    if (!jid.isEmpty() && talk)
        talk->setFavorite(jid, !talk->isFavorite(jid));
}

void ConversationsPage::closeCurrentConversation()
{
    m_chatPage->closeCurrentConversation();
}

void ConversationsPage::closeConversation(QString jid)
{
    m_chatPage->closeConversation(jid);
}
