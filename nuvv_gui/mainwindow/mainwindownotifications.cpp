// The main window's notification half: the centre's sources, and what a click or a
// reply on a notification does.
#include "mainwindow/mainwindow.h"

#include "mainwindow/notificationcenter.h"
#include "mainwindow/pages/conversationspage.h"

#include "factory.h"
#include "statuscontroller.h"
#include "storage/messageevent.h"
#include "storage/privatesessionevent.h"
#include "talk/conversation.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "walletcontroller.h"

void MainWindow::createNotificationCenter()
{
    Factory* factory = Factory::instance();
    m_notificationCenter = new NotificationCenter(factory->accountsController(), factory->settings(),
                                                  factory->audioPlayer(), this);
    connect(m_notificationCenter, &NotificationCenter::reply, this, &MainWindow::reply);
    connect(m_notificationCenter, &NotificationCenter::notificationClicked, this, &MainWindow::notificationClicked);
    if (talk::MediaEngine* media = factory->mediaEngine()) {
        for (auto signal : {&talk::MediaEngine::audioInputDeviceListChanged,
                            &talk::MediaEngine::audioOutputDeviceListChanged,
                            &talk::MediaEngine::videoDeviceListChanged})
            connect(media, signal, m_notificationCenter, &NotificationCenter::deviceListChangedNotification);
    }
    if (WalletController* wallet = factory->walletController())
        connect(wallet, &WalletController::balanceChanged, m_notificationCenter,
                &NotificationCenter::balanceChangedNotification);
    if (talk::Talk* talk = factory->talk())
        connect(talk, &talk::Talk::subscriptionItemAdded, m_notificationCenter,
                &NotificationCenter::onlineSubscriptionNotification);
    if (StatusController* status = factory->statusController()) {
        connect(status, &StatusController::loggedUserStatusChanged, m_notificationCenter, [this, status] {
            m_notificationCenter->setEnabled(status->loggedUserStatus().status().presence() != talk::Status::busyPresence);
        });
    }
}

void MainWindow::onlineConversationReceived(const talk::Conversation& conversation)
{
    if (conversation.unreadCount() == 0) {
        m_notificationCenter->removeNotifications(conversation.jid());
        return;
    }
    if (m_conversationsPage->isChatFocused(conversation.jid()))
        return;
    talk::Talk* talk = Factory::instance()->talk();
    const bool isPrivate = talk && talk->privateSession(conversation.jid()).isActive();
    m_notificationCenter->onlineConversationNotification(conversation, isPrivate);
}

void MainWindow::reply(const QString& conversationJid, const QString& text)
{
    talk::Talk* talk = Factory::instance()->talk();
    if (conversationJid.isEmpty() || !talk) {
        showChat(conversationJid);
        return;
    }
    EventStorage::MessageEvent message;
    message.setConversationId(conversationJid);
    message.setBody(text);
    message.setDeliveryStatus(EventStorage::Event::BeingSent);
    talk->sendEvent(message);
}

void MainWindow::notificationClicked(const QString& conversationJid, int notificationType)
{
    Factory* factory = Factory::instance();
    if (factory && factory->sessionManager()
        && factory->sessionManager()->sessionState() == SessionManager::WrappingUp)
        return;
    switch (notificationType) {
    case 0:
    case NotificationCenter::CreditAdded:
    case NotificationCenter::Network:
    case NotificationCenter::MediaDevice:
        break;
    case NotificationCenter::Earnings:
        setCurrentPage(Home);
        break;
    default:
        showChat(conversationJid);
        break;
    }
    activateMainWindow();
}
