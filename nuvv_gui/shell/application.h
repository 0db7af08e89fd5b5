#pragma once

#include "commandline.h"
#include "settings/settingsdialog.h"
#include "sessionmanager.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimeZone>

class ApplicationStyle;
class AutoAway;
class IdleTimeSource;
class Factory;
class LoginWizard;
class MessageBox;
class MainWindow;
class MainWindowSchedule;
class SingleInstance;
class SystemTrayIcon;
class TerminationWatcher;
class UpdateDialog;
class UpdateDownloadDialog;
class Updater;
class QNetworkProxy;
class QSessionManager;
class ScreenshotKeyFilter;
class SendReportDialog;
class SessionLockWatcher;
class SleepInhibitor;
class SleepWatcher;
class VideoDeviceWatcher;
class KeyCompositionPreparation;
class QTimer;
class QUrl;

namespace EventStorage {
class Error;
}

// The program's application object: one running instance per user, the application-wide
// look, and the top-level windows, which it creates once the settings have loaded and
// then shows and hides as the session goes. Others reach it through instance().
class Application : public QApplication
{
    Q_OBJECT

public:
    // Also the exit code of a first instance.
    enum CloseReason { Quit = 0, Restart = 1, IPCExit = 2, CleanUp = 3, Shutdown = 4 };
    Q_ENUM(CloseReason)

    // Exit codes of a start-up that cannot go on; no close reason has them.
    // A store (settings or history) that cannot open.
    static constexpr int StoreFailedExitCode = 5;
    static constexpr int CiphersFailedExitCode = 6;
    // A second start whose request the running instance did not take.
    static constexpr int HandOffFailedExitCode = 7;
    // A restart that was to reset the program while the program it replaces still runs.
    static constexpr int PredecessorRunningExitCode = 8;

    // The single-instance identifier and the settings name of the main window's geometry.
    static const QString appId;
    static const QString rosterWindowKey;

    Application(int& argc, char** argv);
    ~Application() override;

    // Null when the application object is of another class (or gone).
    static Application* instance();

    // True when another process of the same user is the running instance; otherwise
    // this one becomes it and receives the messages of later starts.
    bool isRunning();
    bool sendMessage(const QString& message, int timeoutMs);
    SingleInstance* singleInstance() const { return m_singleInstance; }
    SystemTrayIcon* trayIcon() const;

    // Called by main. Again only once the locator of the previous start is gone.
    void start(Factory* factory, const CommandLine& commandLine);

    // The installed application style, or null when another style is installed.
    static ApplicationStyle* applicationStyle();
    MainWindow* mainWindow() const;
    LoginWizard* loginWizard() const;
    // True while the login wizard shows one of its onboarding pages.
    bool isOnboardingShown() const;
    CloseReason closeReason() const { return m_closeReason; }
    CommandLine commandLine() const { return m_commandLine; }

    // The keyboard's Caps Lock state; false where the keyboard cannot be asked (off X11).
    static bool isCapsLockOn();

    // Only http and https are opened from a network redirect (a captive portal's page).
    static bool isOpenableRedirect(const QUrl& url);

    bool notify(QObject* receiver, QEvent* event) override;

    // Automatic Away: the idle state last given to the status controller, and where the
    // idle seconds come from (the desktop's by default; tests pass their own, kept by them).
    bool isIdle() const;
    void setIdleTimeSource(const IdleTimeSource* source);
    // Takes the watcher whose sleep and wake-up become goingToSleep() and wakeUp(); the
    // default watches the system bus.
    void setSleepWatcher(SleepWatcher* watcher);
    // Takes the watcher of the session's lock, which stops the crash reporter's watchdog
    // while the session is locked; the default watches the system bus.
    void setSessionLockWatcher(SessionLockWatcher* watcher);
    // Takes the inhibitor that keeps the computer awake during calls; the default talks
    // to the session bus.
    void setSleepInhibitor(SleepInhibitor* inhibitor);
    bool isSystemSleepDisabled() const;
    // Watches the display adapter once the windows exist; null before the start.
    VideoDeviceWatcher* videoDeviceWatcher() const { return m_videoDeviceWatcher; }
    // The one updater, from the settings' loading on; null before.
    Updater* updater() const { return m_updater; }

signals:
    void popupLostFocus();
    void onboardingDone();
    void screenshotDetected();
    void darkModeChanged();
    void dockIconClicked();
    void systemTimeZoneChanged();
    void goingToSleep();
    void wakeUp();
    // The login window of a start is on the screen, its first frame drawn: what it does not
    // need may start now.
    void loginWindowShown();

public slots:
    void setLanguage(const QString& language);
    void closeApp(Application::CloseReason reason);
    void logout();
    // Asks whether to reset; Reset Now restarts the program with its caches and settings cleared.
    void cleanup();
    void showActivationWindow();
    // One about dialog at a time, over the main window.
    void showAbout();
    // One bug-report window at a time, over the activation window; a second call raises it.
    void reportBugTriggered();
    // The one settings dialog on that page, over the activation window.
    void showSettingsWindow(SettingsDialog::SettingsPage settingsPage);
    void setSystemSleepDisabled(bool disable);
    // Updates: the build's own channel checked now; the switch back to the official
    // channel; the developers' channel choice (with -hiddenGems only).
    void checkForUpdate();
    void toggleFeed();
    void configureUpdates();

private slots:
    void messageReceived(const QString& message);
    void showLoginWizard();
    void showRosterWindow();
    void settingsLoaded();
    void settingsStoreFailed();
    void historyOpenFailed(const EventStorage::Error& error);
    void error(const EventStorage::Error& error);
    void sessionStateChanged(SessionManager::SessionState state);
    // The service did not answer the check before the form, or a sign-in, or answered that it
    // is busy: the login window says `text` with its form instead of turning its spinner for
    // as long as the service is away.
    void showServiceTrouble(const QString& text);
    void invalidCredentials();
    void maxSessionLimitReached();
    void phoneNumberLoginPartiallyMatched();
    void phoneNumberLoginFailed();
    void updateColorScheme();
    void systrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void proxyAuthenticationRequired(const QNetworkProxy& proxy);
    void restartIdleTimer();
    void stopIdleTimer();
    void checkTimeZone();
    void askRestartForDisplayScale();
    void commitDataRequestReceived(QSessionManager& manager);
    // The desktop session or SIGTERM ends the program: with interaction allowed the usual
    // quit (with its question when one applies), else a shutdown at once.
    void endSession(bool interactionAllowed);
    void showUpdaterDownloadDialog();

private:
    // The crash reporter's part (applicationcrash.cpp): its watchdog sleeps with the machine
    // and rests while the session is locked.
    void connectCrashReporter();
    // The tray icon, the desktop's buses and the login item, which wait for the first window.
    void startWhatTheLoginWindowDoesNotNeed();
    // An exception escaped an event handler: reported as a crash of its own type.
    [[noreturn]] static void reportEscapedException();

    // A store cannot open: without it the start cannot go on. Says `text` once and exits.
    void storeFailed(const QString& text);
    void createWindows();
    // The main window, made whole now when it is not yet; null before the windows are created.
    MainWindow* ensureMainWindow();
    // The signed-in account's conversations, where the unread ones stand out: what a request
    // for a chat with the account itself gets, since that chat would lead nowhere.
    void showOwnConversations();
    void mainWindowMade(MainWindow* window);
    // The main window's parts wait while the login page waits for the service's first answer.
    void holdMainWindowForTheForm();
    void prepareFormForKeys();
    static QString unansweredText();
    // The session signs in, or will once the service answers.
    bool isSignInPending() const;
    // Cancel of a sign-in that waits for the service: it never starts.
    void forgetWaitingSignIn();
    void createTrayIcon();
    void installTranslators(const QString& language);
    void saveMainWindowGeometry();
    void signedIn();
    void signedOut();
    void showLoginFailure(const QString& text);
    void openRedirect(const QUrl& url);
    // A Yes/No question that names the running calls and transfers when there are any,
    // else asks `text`; the box is kept when closed, for its `finished` handler.
    void createUpdater();
    void createUpdateDialog();
    void createUpdateDownloadDialog();
    // The updater's box closes when the updater moves on.
    void closeBoxOnUpdaterSignals(QWidget* widget);
    void showUpdateErrorBox();
    void showUpToDateBox();
    MessageBox* activitiesQuestion(bool calls, bool transfers, const QString& text, const QString& informativeText);

    QPointer<Factory> m_factory;
    QPointer<LoginWizard> m_loginWizard;
    QPointer<MainWindow> m_mainWindow;
    // Whether the main window was shown for the account signed in: only then is its
    // geometry the user's to keep.
    bool m_mainWindowShown = false;
    QPointer<SystemTrayIcon> m_trayIcon;
    QPointer<SettingsDialog> m_settingsDialog;
    QPointer<SendReportDialog> m_reportDialog;
    // The cache reset's message outlives the sign-out that the reset brings.
    QPointer<MessageBox> m_cacheResetMessage;
    QPointer<MessageBox> m_storeFailedMessage;
    Updater* m_updater = nullptr;
    QPointer<UpdateDialog> m_updateDialog;
    QPointer<UpdateDownloadDialog> m_updateDownloadDialog;
    // The error or up-to-date box; one at a time.
    QPointer<MessageBox> m_updateMessageBox;
    SingleInstance* m_singleInstance = nullptr;
    TerminationWatcher* m_terminationWatcher = nullptr;
    // Automatic Away of the current start, from the settings' loading on.
    AutoAway* m_autoAway = nullptr;
    // Kept for the next start's AutoAway; null is the desktop's.
    const IdleTimeSource* m_idleTimeSource = nullptr;
    SleepWatcher* m_sleepWatcher = nullptr;
    SessionLockWatcher* m_sessionLockWatcher = nullptr;
    SleepInhibitor* m_sleepInhibitor = nullptr;
    ScreenshotKeyFilter* m_screenshotKeyFilter = nullptr;
    VideoDeviceWatcher* m_videoDeviceWatcher = nullptr;
    // The open question after a display-scale change; the next change asks again once it
    // is answered.
    QPointer<MessageBox> m_dpiRestartBox;
    QTimer* m_timeZoneTimer = nullptr;
    Qt::ApplicationState m_applicationState = Qt::ApplicationInactive;
    CommandLine m_commandLine;
    QTimeZone m_systemTimeZone;
    CloseReason m_closeReason = Quit;
    bool m_windowsCreated = false;
    bool m_desktopWatched = false;
    bool m_systemSleepDisabled = false;
    // The login page's error is the unanswered service's, to go once the service answers.
    bool m_serviceErrorShown = false;
    // What it said last.
    QString m_serviceTroubleShown;
    // Made in parts after the login window, whole at once when a sign-in starts.
    MainWindowSchedule* m_mainWindowSchedule = nullptr;
    KeyCompositionPreparation* m_keyComposition = nullptr;
    // A language change's restart question is open.
    bool m_restartPending = false;
};
