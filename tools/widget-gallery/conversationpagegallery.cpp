/*
 * Shows two conversation pages side by side, built by one helper over the same talk object of the
 * simulated account. They differ in a single step: the left one is given a current conversation
 * and the right one is left without.
 */
#include "conversationpagegallery.h"

#include "gallerypages.h"

#include "simulatedaccount.h"

#include "mainwindow/pages/conversationpageconentwidget.h"

#include "factory.h"

#include <QGridLayout>

namespace {

// Hands the page its controllers and session manager before a conversation can be chosen. The
// factory is used without a check, so it must exist before this gallery page is built.
ConversationPageConentWidget* galleryConversationPage(talk::Talk* talk, QWidget* parent)
{
    Factory* factory = Factory::instance();
    auto* page = new ConversationPageConentWidget(talk, parent);
    page->setAccountsController(factory->accountsController());
    page->setStatusController(factory->statusController());
    page->setSessionManager(factory->sessionManager());
    page->setMinimumSize(420, 480);
    return page;
}

} // namespace

ConversationPageGallery::ConversationPageGallery(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setHorizontalSpacing(24);
    talk::Talk* talk = SimulatedAccount::of(Factory::instance())->talk();

    const auto caption = [this](const QString& text) { return galleryCaption(text, this); };
    layout->addWidget(caption(tr("A chat (signed out: calls and sending are off)")), 0, 0);
    ConversationPageConentWidget* chat = galleryConversationPage(talk, this);
    chat->setCurrentConversation(QStringLiteral("bo@talk.zubbapp.example"));
    layout->addWidget(chat, 1, 0);

    layout->addWidget(caption(tr("No conversation")), 0, 1);
    layout->addWidget(galleryConversationPage(talk, this), 1, 1);
    // The row with the pages takes all spare height, and the captions stay at their natural one.
    layout->setRowStretch(1, 1);
}
