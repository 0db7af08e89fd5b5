// The main window's calls and counts: the call pop-up and the conversation it is told
// about, the routing of call requests, the unread badges and the flash.
#include "mainwindow/mainwindow.h"

#include "mainwindow/callpopupwidget.h"
#include "mainwindow/navigationlistwidget.h"
#include "mainwindow/pages/conversationspage.h"
#include "mainwindow/pages/paidcallpage.h"
#include "mainwindow/windowalert.h"

#include "birthdaycontroller.h"
#include "clientservices.h"
#include "factory.h"
#include "myzubbcontroller.h"
#include "statuscontroller.h"
#include "talk/callinstance.h"
#include "talk/contactinfo.h"
#include "talk/field.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"
#include "walletcontroller.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <QStackedLayout>
#include <QWindow>

namespace {

constexpr int flashMilliseconds = 5000;
// MyZubb notifications asked for when new ones arrive: page size, page, every group, the shown types.
constexpr int myZubbPageSize = 20;
constexpr int myZubbAllGroups = 15;
constexpr int myZubbTypes = 124;

} // namespace

PaidCallPage* MainWindow::createPaidCallPage()
{
    Factory* factory = Factory::instance();
    auto* page = new PaidCallPage(factory->talk(), factory->accountsController(), factory->sessionManager(), this,
                                  m_paidCallArea);
    page->setFocusPolicy(Qt::StrongFocus);
    return page;
}

CallPopupWidget* MainWindow::callPopupWidget() const
{
    return m_callPopup;
}

bool MainWindow::isChatPageActive() const
{
    return m_pages->currentWidget() == m_conversationsPage && isActiveWindow();
}

void MainWindow::connectCalls()
{
    connect(m_conversationsPage, &ConversationsPage::callRequest, this, &MainWindow::audioCall);
    connect(m_paidCallPage, &PaidCallPage::contextMenuRequested, m_conversationsPage,
            &ConversationsPage::showContextMenu);
    // The contact menu's call-history and phone-book actions are the Call page's.
    connect(m_conversationsPage, &ConversationsPage::saveToPhoneBook, m_paidCallPage, &PaidCallPage::saveToPhoneBook);
    connect(m_conversationsPage, &ConversationsPage::addToContact, m_paidCallPage, &PaidCallPage::addToContact);
    connect(m_conversationsPage,
            qOverload<EventStorage::Event>(&ConversationsPage::removeCallFromHistoryRequest), m_paidCallPage,
            &PaidCallPage::removeCallEvent);
    connect(m_conversationsPage,
            qOverload<talk::Conversation>(&ConversationsPage::removeCallFromHistoryRequest), m_paidCallPage,
            &PaidCallPage::removeConversationCalls);
    talk::MediaEngine* media = Factory::instance()->mediaEngine();
    if (!media)
        return;
    // The engine names the previous JID first.
    connect(media, &talk::MediaEngine::conferenceJidUpdated, this, &MainWindow::transferCall);
    connect(media, &talk::MediaEngine::callInitiated, this, &MainWindow::callInitiated);
    connect(media, &talk::MediaEngine::callDestroyed, this, &MainWindow::callDestroyed);
    connect(media, &talk::MediaEngine::callRunsOnAnotherDevice, this, &MainWindow::tellCallRunsOnAnotherDevice);
    connect(media, &talk::MediaEngine::callQualityFeedbackRequested, this, &MainWindow::offerCallQualityFeedback);
    createCallPopupWidget();
    // Calls that began while the window was made in parts are shown as if they began now.
    for (const talk::CallInstance* call : media->liveCalls()) {
        if (const QString jid = media->conversationOf(call); !jid.isEmpty())
            callInitiated(jid);
    }
}

void MainWindow::createCallPopupWidget()
{
    Factory* factory = Factory::instance();
    if (m_callPopup || !factory->mediaEngine())
        return;
    auto* popup = new CallPopupWidget(factory->callsModel(), factory->mediaEngine(), factory->sessionManager(),
                                      nullptr);
    m_callPopup = popup;
    if (StatusController* status = factory->statusController()) {
        const auto applyBusy = [popup, status] {
            popup->setBusy(status->loggedUserStatus().status().presence() == talk::Status::busyPresence);
        };
        applyBusy();
        connect(status, &StatusController::loggedUserStatusChanged, popup, applyBusy);
    }
    connect(popup, &CallPopupWidget::videoStateChanged, m_conversationsPage,
            &ConversationsPage::setCallPopupVideoVisible);
    connect(m_conversationsPage, &ConversationsPage::currentConversationChanged, popup,
            &CallPopupWidget::activeChatChanged);
    // A chat shown is watched only as the window's state allows (a number's chat never is).
    connect(m_conversationsPage, &ConversationsPage::currentConversationChanged, this,
            &MainWindow::updateCallsPopupWidget);
    connect(popup, &CallPopupWidget::showConversation, this, &MainWindow::showCallConversation);
    connect(popup, &CallPopupWidget::showProfile, this, &MainWindow::showProfile);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainWindow::updateCallsPopupWidget,
            Qt::UniqueConnection);
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::updateCallsPopupWidget, Qt::UniqueConnection);
}

void MainWindow::showCallConversation(const QString& jid)
{
    if (!talk::isPhoneNumberJid(jid)) {
        showChat(jid);
        return;
    }
    if (m_currentPage != Call)
        setCurrentPage(Call);
}

void MainWindow::updateCallsPopupWidget()
{
    talk::MediaEngine* media = Factory::instance() ? Factory::instance()->mediaEngine() : nullptr;
    if (!m_callPopup || !media)
        return;
    QString jid;
    // A minimised window shows no call, even where the window manager leaves it the focus.
    if (isActiveWindow() && !isMinimized() && QGuiApplication::applicationState() == Qt::ApplicationActive) {
        const QString shown = m_conversationsPage->currentConversation();
        if (isChatPageActive() && !talk::isPhoneNumberJid(shown)) {
            jid = shown;
        } else if (const talk::CallInstance* paid = media->paidCall();
                   paid && m_pages->currentWidget() == m_paidCallPage) {
            jid = paid->jid();
        }
    }
    m_callPopup->activeChatChanged(jid);
}

void MainWindow::callInitiated(const QString& callJid)
{
    createCallPopupWidget();
    if (m_callPopup)
        m_callPopup->onCallInitiated(callJid);
    updateCallsPopupWidget();
}

void MainWindow::callDestroyed(const QString& callJid)
{
    if (m_callPopup)
        m_callPopup->onCallDestroyed(callJid);
}

void MainWindow::tellCallRunsOnAnotherDevice(const QString& conversationJid)
{
    const QString name = Util::isolatedName(ClientServices::displayName(conversationJid, conversationJid));
    MessageBox* box = MessageBox::information(
        this, tr("You are in this call on another device"),
        tr("The call in %1 runs on another of your devices. Leave it there to join it here.").arg(name));
    box->setObjectName(QStringLiteral("callRunsOnAnotherDeviceBox"));
}

void MainWindow::transferCall(const QString& oldJid, const QString& newJid)
{
    if (m_callPopup)
        m_callPopup->onConferenceJidUpdated(oldJid, newJid);
    m_conversationsPage->transferCall(oldJid, newJid);
}

void MainWindow::audioCall(const QString& conversationJid)
{
    const talk::Talk* talk = Factory::instance()->talk();
    if (!talk::isPaidCallOnly(talk, conversationJid)) {
        showChat(conversationJid);
        m_conversationsPage->startAudioCall(conversationJid);
        return;
    }
    if (m_currentPage != Call)
        setCurrentPage(Call);
    QString number;
    if (!talk::isPhoneNumberJid(conversationJid)) {
        const QList<talk::Field> phones = talk->addressBookItem(conversationJid).phones();
        if (!phones.isEmpty())
            number = phones.first().value();
    } else {
        number = talk::jidNode(conversationJid);
    }
    m_paidCallPage->callNumber(number);
}

void MainWindow::connectUnreadCounts()
{
    Factory* factory = Factory::instance();
    if (BirthdayController* birthdays = factory->birthdayController())
        connect(birthdays, &BirthdayController::unreadCountChanged, this, &MainWindow::updateUnreadCount);
    if (talk::Talk* talk = factory->talk()) {
        connect(talk, &talk::Talk::unreadConversationsCountChanged, this, &MainWindow::updateUnreadCount);
        connect(talk, &talk::Talk::subscriptionsCountChanged, this, &MainWindow::updateUnreadCount);
        connect(talk, &talk::Talk::followupCountChanged, this, &MainWindow::updateUnreadCount);
        connect(talk, &talk::Talk::privateRequestsCountChanged, this, &MainWindow::updateUnreadCount);
    }
    if (WalletController* wallet = factory->walletController())
        connect(wallet, &WalletController::balanceReceived, this, &MainWindow::updateUnreadCount);
    if (MyZubbController* myZubb = factory->myZubbController()) {
        const QPointer<MyZubbController> guarded(myZubb);
        connect(myZubb, &MyZubbController::unreadCountChanged, this, [this, guarded](qulonglong count) {
            updateUnreadCount();
            if (count != 0 && guarded)
                guarded->requestRecentNotificationMyZubb(myZubbPageSize, 0, myZubbAllGroups, myZubbTypes);
        });
    }
}

void MainWindow::updateUnreadCount()
{
    Factory* factory = Factory::instance();
    const SessionManager* session = factory ? factory->sessionManager() : nullptr;
    if (session && session->sessionState() == SessionManager::WrappingUp) {
        m_conversationsPage->setActivityUnreadCount(0);
        m_conversationsPage->setContactsUnreadCount(0);
        for (const Pages row : {Chat, Home, FollowUp})
            m_navigationList->setUnreadCount(row, 0);
        m_navigationList->setCredit(Call, 0.0);
        return;
    }
    const talk::Talk* talk = factory ? factory->talk() : nullptr;
    const BirthdayController* birthdays = factory ? factory->birthdayController() : nullptr;
    const MyZubbController* myZubb = factory ? factory->myZubbController() : nullptr;
    const WalletController* wallet = factory ? factory->walletController() : nullptr;
    const quint64 attention = (talk ? talk->privateRequestsCount() + talk->unreadConversationsCount() : 0)
        + (birthdays ? birthdays->unreadCount() : 0);
    const quint64 chats = (talk ? talk->subscriptionsCount() : 0) + attention;
    const quint64 myZubbUnread = myZubb ? myZubb->unreadCount() : 0;

    m_conversationsPage->setActivityUnreadCount(qint64(chats));
    m_navigationList->setUnreadCount(Chat, qint64(chats));
    m_navigationList->setUnreadCount(Home, myZubbUnread != 0 ? 1 : 0);
    m_navigationList->setUnreadCount(FollowUp, talk ? qint64(talk->followupCount()) : 0);
    m_navigationList->setCredit(Call, wallet ? wallet->balance() : 0.0);
    // Linux has no taskbar button to carry the number; the flash remains.
    if (attention != 0)
        WindowAlert::alert(this, flashMilliseconds);
}
