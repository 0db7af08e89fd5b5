// The conversations page's contact menus and the actions they start.

#include "mainwindow/pages/conversationspage.h"

#include "mainwindow/pages/conversationpageconentwidget.h"

#include "activity_v2/contactmenu.h"
#include "activity_v2/conversationview.h"
#include "activity_v2/searchview.h"

#include "factory.h"
#include "models/abstractconversationmodel.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/subscription.h"
#include "talk/talk.h"

#include <QScrollBar>
#include <QStyle>

ContactMenu* ConversationsPage::contactMenu() const
{
    return m_contactMenu;
}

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
    rect.moveTopLeft(view->viewport()->mapToGlobal(rect.topLeft()));
    // The pop-ups beside the row clear the scroll bar.
    if (view->verticalScrollBar()->isVisible()) {
        const int extent = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        if (isRightToLeft())
            rect.setLeft(rect.left() - extent);
        else
            rect.setRight(rect.right() + extent);
    }
    showContextMenu(globalPos, index, context, rect);
}

void ConversationsPage::showContextMenu(QPoint globalPos, QModelIndex index, int context, QRect itemRect)
{
    Q_UNUSED(itemRect)
    const QString jid = index.data(AbstractConversationModel::IdRole).toString();
    talk::Talk* talk = Factory::instance()->talk();
    if (jid.isEmpty() || !talk
        || !(talk::isServiceJid(jid) || talk::isPhoneNumberJid(jid) || talk->isInAddressBook(jid)))
        return;
    auto* menu = new ContactMenu(jid, context, talk, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setDarkPaletteEnabled(true);
    menu->setActionEnabled(ContactMenu::Close, m_chatPage->openedConversations().contains(jid));
    connect(menu, &ContactMenu::actionTriggered, this, &ConversationsPage::contextMenuActionTriggered);
    if (talk::MediaEngine* media = Factory::instance()->mediaEngine())
        connect(media, &talk::MediaEngine::callInitiated, menu, &QWidget::close);
    m_contactMenu = menu;
    menu->popup(globalPos);
}

void ConversationsPage::contextMenuActionTriggered(int action, QString jid)
{
    switch (action) {
    case ContactMenu::Call:
        emit callRequest(jid);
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
    case ContactMenu::InstantMessage:
        emit showChatRequest(jid);
        break;
    case ContactMenu::Close:
        m_chatPage->closeConversation(jid);
        break;
    default:
        break;
    }
}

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
