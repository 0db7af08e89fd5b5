/*
 * Following a transferred call means opening the new JID's conversation.
 */
#include "mainwindow/pages/conversationspage.h"

#include "mainwindow/pages/conversationpageconentwidget.h"

void ConversationsPage::transferCall(const QString& oldJid, const QString& newJid)
{
    Q_UNUSED(oldJid)
    openConversation(newJid);
}
