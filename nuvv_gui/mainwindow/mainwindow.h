#pragma once

#include "sessionmanager.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class AdWebView;
class CallPopupWidget;
class PaidCallPage;
class CombinedEarningsWidget;
class ConnectivityWidget;
class ConversationsPage;
class EarningsNetworkWidget;
class HomePage;
class MenuBar;
class NavigationListWidget;
class StatusWidget;
class QLabel;
class QStackedLayout;

// The signed-in user's window: a left column with the navigation list and, on the right,
// the stack of pages. Built once after the settings load; signing out only hides it.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum Pages { Home = 0, Chat = 1, Call = 2, FollowUp = 3, EditProfile = 4 };
    Q_ENUM(Pages)

    explicit MainWindow(const QString& language, QWidget* parent = nullptr);
    ~MainWindow() override;

    Pages currentPage() const { return m_currentPage; }
    // The page widget the stack shows.
    QWidget* currentPageWidget() const;
    NavigationListWidget* navigationList() const { return m_navigationList; }
    StatusWidget* statusWidget() const { return m_statusWidget; }
    ConnectivityWidget* connectivityWidget() const { return m_connectivityWidget; }
    HomePage* homePage() const { return m_homePage; }
    ConversationsPage* conversationsPage() const { return m_conversationsPage; }
    AdWebView* adWebView() const { return m_adWebView; }
    EarningsNetworkWidget* earningsNetworkWidget() const { return m_earningsNetwork; }
    CombinedEarningsWidget* combinedEarningsWidget() const { return m_combinedEarnings; }
    MenuBar* menuBarWidget() const { return m_menuBar; }
    QString currentLanguage() const { return m_language; }

    // Calls, unread badges and the flash (mainwindowcalls.cpp).
    CallPopupWidget* callPopupWidget() const;
    PaidCallPage* paidCallPage() const { return m_paidCallPage; }
    // Does nothing while the pop-up exists.
    void createCallPopupWidget();
    // The stack shows the conversations page and the window is the active window.
    bool isChatPageActive() const;

public slots:
    void setCurrentPage(MainWindow::Pages page);
    void setCorrectLanguageAction(const QString& language);
    // Hides the window; the next sign-in shows it again.
    void logout();
    // Brings the window forward, out of the minimised state.
    void activateMainWindow();
    // Full screen on or off for a call area; leaving it restores the maximised or normal window.
    void toggleFullScreen(bool fullscreen);
    // The wallet's earnings on the Home page and in the counters.
    void updateEarnings();
    void updateNetwork();
    // The own account's level badge in the counters.
    void updateFeather();
    // The Chat page with that conversation open, the window brought forward.
    void showChat(const QString& conversationJid);
    // On the Chat page only: the keyboard goes to the search field.
    void searchRequested();
    // A chat call to a user outside the address book, otherwise a paid call from the Call page.
    void audioCall(const QString& conversationJid);
    void transferCall(const QString& oldJid, const QString& newJid);
    void updateCallsPopupWidget();
    void updateUnreadCount();

protected:
    bool event(QEvent* event) override;

private:
    void sessionStateChanged(SessionManager::SessionState state);
    QWidget* createLeftColumn();
    void createMenuBar();
    // Needs the locator: the cards read its models and controllers.
    HomePage* createHomePage();
    ConversationsPage* createConversationsPage();
    QWidget* createPagePlace(const QString& objectName, const QString& title);
    QWidget* addSeparator(QWidget* parent);
    PaidCallPage* createPaidCallPage();
    void connectCalls();
    void connectUnreadCounts();
    void callInitiated(const QString& callJid);
    void callDestroyed(const QString& callJid);
    void showCallConversation(const QString& jid);

    MenuBar* m_menuBar = nullptr;
    StatusWidget* m_statusWidget = nullptr;
    EarningsNetworkWidget* m_earningsNetwork = nullptr;
    NavigationListWidget* m_navigationList = nullptr;
    CombinedEarningsWidget* m_combinedEarnings = nullptr;
    ConnectivityWidget* m_connectivityWidget = nullptr;
    AdWebView* m_adWebView = nullptr;
    QStackedLayout* m_pages = nullptr;
    HomePage* m_homePage = nullptr;
    PaidCallPage* m_paidCallPage = nullptr;
    ConversationsPage* m_conversationsPage = nullptr;
    QWidget* m_editProfilePage = nullptr;
    QWidget* m_leftColumn = nullptr;
    QList<QPointer<QWidget>> m_separators;
    QPointer<CallPopupWidget> m_callPopup;
    Pages m_currentPage = Home;
    bool m_maximizedBeforeFullScreen = false;
    QString m_language;
};
