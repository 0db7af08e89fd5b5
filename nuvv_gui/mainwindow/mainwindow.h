#pragma once

#include "sessionmanager.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class AdWebView;
class AvatarDialog;
class CallFullScreen;
class CallPopupWidget;
class CallQualityFeedbackDialog;
class CallWidget;
class ContactInfoHeaderWidget;
class EditProfileSettingsPage;
class ProfileWidget;
struct CallData;
class PaidCallAreaWidget;
class PaidCallPage;
class CombinedEarningsWidget;
class ConnectivityWidget;
class ConversationPageConentWidget;
class ConversationsPage;
class EarningsNetworkWidget;
class EditProfileWidget;
class HomePage;
class MenuBar;
class NavigationListWidget;
class NotificationCenter;
class ProfileDialog;
class StatusWidget;
class ValidateEmailWidget;
class QGridLayout;
class QLabel;
class QStackedLayout;

namespace talk {
class Conversation;
} // namespace talk

// The signed-in user's window: a left column with the navigation list and, on the right,
// the stack of pages. Built once after the settings load; signing out only hides it.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum Pages { Home = 0, Chat = 1, Call = 2, FollowUp = 3, EditProfile = 4 };
    Q_ENUM(Pages)

    // Whole at once, or in parts that constructNextPart adds one at a time, so that the
    // event loop serves the other windows between them.
    enum class Construction { Whole, InParts };

    explicit MainWindow(const QString& language, Construction construction = Construction::Whole,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // Adds the next part of a window made in parts; true once it is whole. Nothing else may
    // be asked of the window before.
    bool constructNextPart();
    bool isWhole() const;

    // The window holds the ad's web view and the call scenes: OpenGL comes in before its
    // native window is made.
    void setVisible(bool visible) override;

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
    EditProfileWidget* editProfileWidget() const { return m_editProfileWidget; }
    // The contact-profile window shared by every main window, while it exists.
    static ProfileDialog* profileDialog();
    AvatarDialog* avatarDialog() const;
    NotificationCenter* notificationCenter() const { return m_notificationCenter; }
    // The e-mail validation bar while the own account asks for it.
    ValidateEmailWidget* validateEmailWidget() const;

    // Calls, unread badges and the flash (mainwindowcalls.cpp).
    CallPopupWidget* callPopupWidget() const;
    PaidCallPage* paidCallPage() const { return m_paidCallPage; }
    // Does nothing while the pop-up exists.
    void createCallPopupWidget();
    // The stack shows the conversations page and the window is the active window.
    bool isChatPageActive() const;

    // Call-quality feedback (mainwindowfeedback.cpp): after a call, the rating dialog
    // by the sampling rules; a new one replaces one still open.
    void offerCallQualityFeedback(const CallData& callData);
    // The open feedback dialog of the process, if any.
    static CallQualityFeedbackDialog* callQualityFeedbackDialog();

signals:
    // Developer chords (only with -hiddenGems): Ctrl+Shift+Alt+R, Z, W and U.
    void deadlockMe();
    void freezeMe();
    void crashMe();
    void configureUpdates();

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
    // A user's profile in the one profile window; other JIDs open nothing.
    void showProfile(const QString& jid);
    // The own picture's editor, made once and brought forward.
    void showAvatarDialog();
    // The level badge and the e-mail validation bar of the own account.
    void updateOwnAccount();
    // The print-screen key: the peer of a shown private chat is told.
    void screenshotDetected();
    // A chat call to a user outside the address book, otherwise a paid call from the Call page.
    void audioCall(const QString& conversationJid);
    void transferCall(const QString& oldJid, const QString& newJid);
    void updateCallsPopupWidget();
    void updateUnreadCount();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Keeps the window's least width within its screen, even where a page asks for more.
    void fitMinimumToScreen();

private slots:
    // A conversation with unread events notifies unless its chat is open and focused;
    // read, its rows go.
    void onlineConversationReceived(const talk::Conversation& conversation);
    void reply(const QString& conversationJid, const QString& text);
    void notificationClicked(const QString& conversationJid, int notificationType);

private:
    void createNotificationCenter();
    void installDeveloperShortcuts();
    // In full screen with a call in the shown chat, only the page stays in sight.
    void updateFullScreenLayout();
    void sessionStateChanged(SessionManager::SessionState state);
    QWidget* createLeftColumn();
    AdWebView* createAdWebView();
    // The parts put together and wired to the services.
    void assemble();
    void connectServices();
    void createMenuBar();
    // Needs the locator: the cards read its models and controllers.
    HomePage* createHomePage();
    ConversationsPage* createConversationsPage();
    EditProfileWidget* createEditProfilePage();
    QWidget* addSeparator(QWidget* parent);
    PaidCallPage* createPaidCallPage();
    void connectCalls();
    void connectUnreadCounts();
    void callInitiated(const QString& callJid);
    void callDestroyed(const QString& callJid);
    // The user pressed "Join call" on this device while she is in the call on another.
    void tellCallRunsOnAnotherDevice(const QString& conversationJid);
    void showCallConversation(const QString& jid);
    template <typename Part>
    Part* loosePart(Part* part)
    {
        m_looseParts.append(part);
        return part;
    }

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
    // The Call page's call area, the Chat page's conversation side, its header and call area,
    // and the Edit Profile page's form and preview: each made in a part before the page that
    // takes it.
    PaidCallAreaWidget* m_paidCallArea = nullptr;
    ContactInfoHeaderWidget* m_chatHeader = nullptr;
    CallWidget* m_chatCallWidget = nullptr;
    ConversationPageConentWidget* m_chatSide = nullptr;
    EditProfileSettingsPage* m_profileForm = nullptr;
    ProfileWidget* m_profilePreview = nullptr;
    // The pieces above while no page took them, deleted with the window.
    QList<QPointer<QWidget>> m_looseParts;
    ConversationsPage* m_conversationsPage = nullptr;
    EditProfileWidget* m_editProfileWidget = nullptr;
    QPointer<AvatarDialog> m_avatarDialog;
    NotificationCenter* m_notificationCenter = nullptr;
    QGridLayout* m_centralGrid = nullptr;
    QPointer<ValidateEmailWidget> m_validateEmailWidget;
    QWidget* m_leftColumn = nullptr;
    QList<QPointer<QWidget>> m_separators;
    QPointer<CallPopupWidget> m_callPopup;
    Pages m_currentPage = Home;
    CallFullScreen* m_fullScreen = nullptr;
    QString m_language;
    int m_partsMade = 0;
};
