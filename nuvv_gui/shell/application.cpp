#include "shell/application.h"
#include "shell/autoaway.h"
#include "desktop/terminationwatcher.h"
#include "shell/aboutdialog.h"
#include "shell/firstexposure.h"
#include "shell/keycompositionpreparation.h"
#include "shell/mainwindowschedule.h"
#include "shell/openglondemand.h"
#include "shell/proxycredentialsdialog.h"
#include "shell/systemtrayicon.h"

#include "breakpad.h"
#include "sendreportdialog.h"
#include "factory.h"
#include "login/loginpage.h"
#include "login/loginwizard.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/zubbcast/adwebview.h"
#include "settings/generalsettingswidget.h"
#include "settings/settings.h"
#include "statuscontroller.h"
#include "shellstate.h"
#include "talk/mediaengine.h"

#include "accountscontroller.h"
#include "audio/audioplayer.h"
#include "birthdaycontroller.h"
#include "statuscontroller.h"
#include "talk/talk.h"
#include "storage/storageerror.h"

#include "util/apppath.h"
#include "util/autostartentry.h"
#include "util/logging.h"
#include "util/phonenumber.h"
#include "util/screenplacement.h"
#include "util/singleinstance.h"
#include "util/timing.h"

#include "desktop/screenshotkeyfilter.h"
#include "desktop/sessionlockwatcher.h"
#include "desktop/sleepinhibitor.h"
#include "desktop/sleepwatcher.h"
#include "desktop/videodevicewatcheraction.h"
#include "updatedialog.h"
#include "updatedownloaddialog.h"
#include "updater.h"
#include "util/fonts.h"
#include "util/linux/x11connection.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"
#include "widgets/widgetutils.h"
#include "util/desktoplinks.h"
#include "widgets/desktoplinknotice.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDir>
#include <QLocale>
#include <QMetaEnum>
#include <QScreen>
#include <QSessionManager>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWindow>

#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

const QString Application::appId = QStringLiteral("6f1c2a9e-4b7d-4e35-9a0c-2d8f7b1e5c43-0d5e9a71");
const QString Application::rosterWindowKey = QStringLiteral("rosterWindowV2");

namespace {

// How long a shown login window may stay off the screen before the start goes on without its
// first frame.
constexpr int loginWindowOffScreenMs = 2000;

template<typename Enum>
const char* enumName(Enum value)
{
    const char* name = QMetaEnum::fromType<Enum>().valueToKey(int(value));
    return name ? name : "unknown";
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_singleInstance(new SingleInstance(appId, this))
    , m_timeZoneTimer(new QTimer(this))
    , m_systemTimeZone(QTimeZone::systemTimeZone())
    , m_mainWindowSchedule(new MainWindowSchedule(
          [this] {
              return new MainWindow(m_factory->settings()->language(), MainWindow::Construction::InParts);
          },
          this))
    , m_keyComposition(new KeyCompositionPreparation(this))
{
    OpenGlOnDemand::applicationCreated();
    connectCrashReporter();
    // The desktop tells of no time-zone change; a look every minute finds it.
    m_timeZoneTimer->setInterval(Timing::scaled(60000));
    connect(m_timeZoneTimer, &QTimer::timeout, this, &Application::checkTimeZone);
    m_timeZoneTimer->start();
    connect(m_mainWindowSchedule, &MainWindowSchedule::finished, this, &Application::mainWindowMade);

    setQuitOnLastWindowClosed(false);
    setAttribute(Qt::AA_UseHighDpiPixmaps);
    setFont(Fonts::normal10());
    setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
    QDir::addSearchPath(QStringLiteral("qrc"), QStringLiteral(":/"));
    DesktopLinkNotice::install();

    // Focus that leaves for no window of ours (nor a pop-up of ours) left the program.
    connect(this, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (!window || !(window->flags() & (Qt::Window | Qt::Popup)))
            emit popupLostFocus();
    });
    connect(m_singleInstance, &SingleInstance::messageReceived, this, &Application::messageReceived);
    ShellState::setOnboardingShownQuery([this] { return isOnboardingShown(); });
}

Application::~Application()
{
    ShellState::setOnboardingShownQuery({});
    stopIdleTimer();
    setSystemSleepDisabled(false);
    delete m_updateDialog;
    delete m_updateDownloadDialog;
    delete m_reportDialog;
    delete m_loginWizard;
    delete m_mainWindow;
    m_mainWindowSchedule->reset();
    // The tray icon holds a window of its own where a tray host embeds it: a child of the
    // application would be destroyed only after the application object, without it.
    delete m_trayIcon;
}

Application* Application::instance()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

bool Application::isRunning()
{
    return m_singleInstance->isRunning();
}

bool Application::sendMessage(const QString& message, int timeoutMs)
{
    return m_singleInstance->sendMessage(message, timeoutMs);
}

void Application::start(Factory* factory, const CommandLine& commandLine)
{
    if (m_factory || !factory)
        return;
    m_factory = factory;
    m_commandLine = commandLine;
    m_windowsCreated = false;
    // The idle state of an earlier start is no longer the status controller's.
    delete m_autoAway;
    m_autoAway = nullptr;
    // The desktop's logout must not close the windows behind the quit question: a "No" would
    // leave the program running without them.
    setFallbackSessionManagementEnabled(false);
    connect(factory, &Factory::initialized, this, &Application::settingsLoaded);
    // The window's parts are made from the locator's services.
    connect(factory, &QObject::destroyed, m_mainWindowSchedule, &MainWindowSchedule::stop);
    factory->initSettings(commandLine.cleanup);
    connect(factory->settings(), &Settings::storageFailed, this, &Application::settingsStoreFailed);
    if (!m_videoDeviceWatcher)
        m_videoDeviceWatcher = new VideoDeviceWatcher(new VideoDeviceWatcherAction(this), this);
    if (!m_terminationWatcher) {
        m_terminationWatcher = new TerminationWatcher(this);
        connect(m_terminationWatcher, &TerminationWatcher::terminationRequested, this,
                [this] { endSession(false); });
    }
    connect(this, &QGuiApplication::commitDataRequest, this, &Application::commitDataRequestReceived,
            Qt::ConnectionType(Qt::UniqueConnection | Qt::DirectConnection));
}

void Application::commitDataRequestReceived(QSessionManager& manager)
{
    qCDebug(lcGui) << "Session end requested";
    const bool interactionAllowed = manager.allowsInteraction();
    if (interactionAllowed)
        manager.cancel();
    endSession(interactionAllowed);
}

void Application::endSession(bool interactionAllowed)
{
    if (interactionAllowed) {
        closeApp(Quit);
        return;
    }
    closeApp(Shutdown);
    // The process may be ended before the orderly shutdown completes.
    Factory::releaseResourcesBeforeCrash();
}

ApplicationStyle* Application::applicationStyle()
{
    return qobject_cast<ApplicationStyle*>(QApplication::style());
}

MainWindow* Application::mainWindow() const
{
    return m_mainWindow;
}

LoginWizard* Application::loginWizard() const
{
    return m_loginWizard;
}

bool Application::isOnboardingShown() const
{
    return m_loginWizard && m_loginWizard->currentPage() != LoginWizard::Login;
}

bool Application::isCapsLockOn()
{
    return X11Connection::isCapsLockOn();
}

bool Application::isOpenableRedirect(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void Application::openRedirect(const QUrl& url)
{
    if (!isOpenableRedirect(url)) {
        qCWarning(lcGui) << "[WRN] Redirect not opened, only web pages are:" << url.toDisplayString();
        return;
    }
    DesktopLinks::open(url);
}

void Application::settingsStoreFailed()
{
    if (m_windowsCreated)
        return;
    // Without a settings store the settings never load and no window would ever come.
    qCCritical(lcGui) << "The settings store cannot be opened; the application stops";
    storeFailed(tr("%1 cannot open its settings in %2.\nPlease check that the folder can be written and start %1 again.")
                    .arg(applicationName(), QDir::toNativeSeparators(Util::plannedPath(Util::Settings))));
}

void Application::historyOpenFailed(const EventStorage::Error& error)
{
    // A damaged file is reset by error(); one that cannot be opened at all stays so.
    if (!error.isCannotOpen())
        return;
    // The sign-in waits for the history, which never comes.
    qCCritical(lcGui) << "The history store cannot be opened; the application stops";
    storeFailed(tr("%1 cannot open its history in %2.\nPlease check that the folder can be written and start %1 again.")
                    .arg(applicationName(), QDir::toNativeSeparators(Util::plannedPath(Util::History))));
}

void Application::storeFailed(const QString& text)
{
    if (m_storeFailedMessage && m_storeFailedMessage->isVisible())
        return;
    m_storeFailedMessage = MessageBox::critical(nullptr, tr("%1 cannot start").arg(applicationName()), text);
    connect(m_storeFailedMessage, &QDialog::finished, this, [] { QCoreApplication::exit(StoreFailedExitCode); });
}

void Application::settingsLoaded()
{
    qCDebug(lcGui) << "Settings loaded";
    Settings* settings = m_factory->settings();
    connect(settings, &Settings::colorSchemeChanged, this, &Application::updateColorScheme);

    if (m_commandLine.autostart)
        settings->setAutostart(true);
    if (!m_commandLine.language.isEmpty())
        settings->setLanguage(m_commandLine.language);
    installTranslators(settings->language());

    SessionManager* session = m_factory->sessionManager();
    if (Breakpad* breakpad = Breakpad::instance()) {
        breakpad->setLanguage(settings->language());
        breakpad->setProxy(settings->proxy());
        if (BackendServerEnvironment* environment = m_factory->backendServerEnvironment())
            breakpad->setWebBaseUrl(environment->site());
    }
    connect(this, &Application::goingToSleep, session, &SessionManager::stopConnectionMonitoring);
    connect(this, &Application::wakeUp, session, &SessionManager::startConnectionMonitoring);

    createWindows();

    connect(session, &SessionManager::redirected, this, &Application::openRedirect, Qt::DirectConnection);
    connect(session, &SessionManager::proxyAuthenticationRequired, this, &Application::proxyAuthenticationRequired);
    connect(session, &SessionManager::sessionStateChanged, this, &Application::sessionStateChanged);
    connect(session, &SessionManager::serviceUnanswered, this, [this] { showServiceTrouble(unansweredText()); });
    connect(session, &SessionManager::serviceBusy, this,
            [this] { showServiceTrouble(tr("The service is busy at the moment; trying again shortly.")); });
    connect(session, &SessionManager::invalidCredentials, this, &Application::invalidCredentials);
    connect(session, &SessionManager::phoneNumberLoginFailed, this, &Application::phoneNumberLoginFailed);
    connect(session, &SessionManager::phoneNumberLoginPartiallyMatched, this,
            &Application::phoneNumberLoginPartiallyMatched);
    connect(session, &SessionManager::maxSessionLimitReached, this, &Application::maxSessionLimitReached);
    connect(session, &SessionManager::signInRefused, this, [this] {
        showLoginFailure(tr("The service does not take this sign-in: the username is longer than it allows.\n"
                            "Please check the username and try again."));
    });
    connect(session, &SessionManager::tokenRefreshed, this, [session] {
        if (Breakpad* breakpad = Breakpad::instance())
            breakpad->restTokenRefreshed(session->authToken());
    });
    connect(m_factory->accountsController(), &AbstractStorageQueuedThread::error, this, &Application::error);
    connect(m_factory->accountsController(), &AbstractStorageQueuedThread::openFailed, this,
            &Application::historyOpenFailed);

    delete m_autoAway;
    m_autoAway = new AutoAway(settings, m_factory->statusController(), m_idleTimeSource, this);
    connect(m_autoAway, &AutoAway::idleChanged, this, [this](bool idle) {
        if (m_updater)
            m_updater->onIdleChanged(idle);
    });
    connect(settings, &Settings::awayAutoChanged, this, &Application::restartIdleTimer);
    connect(m_factory->statusController(), &StatusController::loggedUserStatusChanged, this,
            &Application::restartIdleTimer);
    restartIdleTimer();

    createUpdater();

    if (talk::MediaEngine* engine = m_factory->mediaEngine()) {
        connect(engine, &talk::MediaEngine::callInitiated, this, [this] { setSystemSleepDisabled(true); });
        connect(engine, &talk::MediaEngine::callDestroyed, this, [this, engine] {
            if (!engine->hasActiveCalls())
                setSystemSleepDisabled(false);
        });
    }

    session->startConnectionMonitoring();
}

bool Application::isIdle() const
{
    return m_autoAway && m_autoAway->isIdle();
}

void Application::setIdleTimeSource(const IdleTimeSource* source)
{
    m_idleTimeSource = source;
    if (m_autoAway)
        m_autoAway->setIdleTimeSource(source);
}

void Application::setSleepWatcher(SleepWatcher* watcher)
{
    delete m_sleepWatcher;
    m_sleepWatcher = watcher;
    if (!watcher)
        return;
    watcher->setParent(this);
    connect(watcher, &SleepWatcher::goingToSleep, this, &Application::goingToSleep);
    connect(watcher, &SleepWatcher::wakeUp, this, &Application::wakeUp);
}

void Application::setSleepInhibitor(SleepInhibitor* inhibitor)
{
    delete m_sleepInhibitor;
    m_sleepInhibitor = inhibitor;
    if (!inhibitor)
        return;
    inhibitor->setParent(this);
    inhibitor->setInhibited(m_systemSleepDisabled);
}

bool Application::isSystemSleepDisabled() const
{
    return m_systemSleepDisabled;
}

void Application::setSystemSleepDisabled(bool disable)
{
    // Kept for an inhibitor made later, which takes it when it comes.
    m_systemSleepDisabled = disable;
    if (m_sleepInhibitor)
        m_sleepInhibitor->setInhibited(disable);
}

void Application::checkTimeZone()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (zone == m_systemTimeZone)
        return;
    qCDebug(lcGui) << "System time zone changed to" << zone.id();
    m_systemTimeZone = zone;
    emit systemTimeZoneChanged();
}

void Application::restartIdleTimer()
{
    if (m_autoAway)
        m_autoAway->restart();
}

void Application::stopIdleTimer()
{
    if (m_autoAway)
        m_autoAway->stop();
}

void Application::installTranslators(const QString& language)
{
    auto* translator = new QTranslator(this);
    const QString folder = Util::appPath(Util::Translations);
    bool loaded = false;
    if (!language.isEmpty()) {
        loaded = translator->load(QStringLiteral("nuvv_") + language, folder);
    } else {
        for (const QString& uiLanguage : QLocale::system().uiLanguages()) {
            const QLocale locale(uiLanguage);
            QString name;
            switch (locale.language()) {
            case QLocale::Arabic:
            case QLocale::English:
            case QLocale::German:
            case QLocale::Hindi:
            case QLocale::Italian:
            case QLocale::Romanian:
            case QLocale::Spanish:
            case QLocale::Turkish:
                name = locale.name().section(QLatin1Char('_'), 0, 0);
                break;
            case QLocale::Chinese:
                name = QStringLiteral("zh_CN");
                break;
            case QLocale::Portuguese:
                name = QStringLiteral("pt_PT");
                break;
            default:
                continue;
            }
            if ((loaded = translator->load(QStringLiteral("nuvv_") + name, folder)))
                break;
        }
    }
    if (loaded)
        installTranslator(translator);
    else
        delete translator;
    setLayoutDirection(Qt::LayoutDirectionAuto);
}

void Application::createWindows()
{
    Settings* settings = m_factory->settings();
    // Windows of an earlier start belong to a locator that is gone.
    delete m_loginWizard;
    delete m_mainWindow;
    m_mainWindowSchedule->reset();
    // The new windows' icon comes with them, once the login window is on screen.
    delete m_trayIcon;

    m_loginWizard = new LoginWizard(settings->language());
    m_loginWizard->setWindowTitle(tr("Welcome to %1").arg(applicationName()));
    m_loginWizard->setWindowFlags(m_loginWizard->windowFlags() & ~Qt::WindowContextHelpButtonHint
                                  & ~Qt::WindowStaysOnTopHint);
    m_loginWizard->setUserName(settings->loginUser());
    m_loginWizard->setPassword(settings->loginPass());

    connect(m_loginWizard, &LoginWizard::languageChanged, this, &Application::setLanguage);
    connect(m_loginWizard, &LoginWizard::onboardingDone, this, [this] {
        m_factory->settings()->setInitialOnboarding(true);
        showRosterWindow();
        emit onboardingDone();
    });
    connect(m_loginWizard, &LoginWizard::loginRequested, this,
            [this] {
                SessionManager* session = m_factory->sessionManager();
                session->setUsername(m_loginWizard->userName());
                session->setPassword(m_loginWizard->password());
                session->setCountry(m_loginWizard->countryIsoCode());
                // Before the service answered, an exchange would only retry against nothing;
                // the sign-in starts once the service answers, and the window says so.
                if (session->sessionState() <= SessionManager::ReconnectingToJabber) {
                    // What the service's last silence or refusal said goes on.
                    if (!m_serviceErrorShown)
                        m_serviceTroubleShown = unansweredText();
                    m_loginWizard->showLoginWaiting(m_serviceTroubleShown);
                    m_serviceErrorShown = session->sessionState() != SessionManager::NotReachable;
                    return;
                }
                // A sign-in already waiting for the service goes on with these credentials: the
                // spinner shows until the service answers or its next silence says so again.
                if (std::exchange(m_serviceErrorShown, false)) {
                    m_loginWizard->clearLoginError();
                    m_loginWizard->showLoginBusy();
                }
                session->login();
            },
            Qt::DirectConnection);
    connect(m_loginWizard, &LoginWizard::loginCancelled, this, &Application::forgetWaitingSignIn);
    connect(m_loginWizard, &LoginWizard::quitRequested, this, [this] { closeApp(Quit); }, Qt::DirectConnection);
    connect(m_loginWizard, &LoginWizard::forgotPasswordRedirect, this,
            [this] {
                m_factory->sessionManager()->openWebPage(SessionManager::ForgotPassword,
                                                         m_factory->settings()->language());
            },
            Qt::DirectConnection);

    connect(m_loginWizard, &LoginWizard::systemProxySettingsRequested, this, [this] {
        if (!SessionManager::openInternetOptions())
            MessageBox::warning(m_loginWizard, GeneralSettingsWidget::networkSettingsFailure());
    });
    connect(m_loginWizard, &LoginWizard::pictureTaken, this,
            [this] { m_factory->audioPlayer()->playAlert(AlertSound::PictureTaken); });
    AccountsController* accounts = m_factory->accountsController();
    connect(accounts, &AccountsController::ownAvatarChanged, m_loginWizard,
            [this, accounts] { m_loginWizard->setAvatar(accounts->ownAvatar()); });

    m_loginWizard->showLoginBusy();
    // The hidden main window is built once the login window is on screen and takes keys, or
    // earlier when something needs it.
    const auto onScreen = [this, done = std::make_shared<bool>(false)] {
        if (std::exchange(*done, true))
            return;
        qCDebug(lcGui) << "Login window shown";
        startWhatTheLoginWindowDoesNotNeed();
        emit loginWindowShown();
        m_mainWindowSchedule->start();
    };
    whenFirstExposed(m_loginWizard, this, onScreen);
    // A login window that the window manager keeps off the screen (minimised from the start, on
    // another workspace) is never exposed: what waits for its first frame starts all the same.
    QTimer::singleShot(Timing::scaled(loginWindowOffScreenMs), m_loginWizard, onScreen);
    showLoginWizard();

    setWindowIcon(QIcon(QStringLiteral(":/nuvv_gui/login/resources/appicon.svg")));
    m_windowsCreated = true;

    if (!m_screenshotKeyFilter) {
        m_videoDeviceWatcher->start();
        m_screenshotKeyFilter = new ScreenshotKeyFilter(this);
        connect(m_screenshotKeyFilter, &ScreenshotKeyFilter::screenshotDetected, this, &Application::screenshotDetected);
        installEventFilter(m_screenshotKeyFilter);
        const auto watchScreen = [this](QScreen* screen) {
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, &Application::askRestartForDisplayScale,
                    Qt::UniqueConnection);
        };
        for (QScreen* screen : screens())
            watchScreen(screen);
        connect(this, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
            watchScreen(screen);
            askRestartForDisplayScale();
        });
    }
}

void Application::holdMainWindowForTheForm()
{
    // While the login page waits behind its spinner for the service's first answer, the
    // answer that brings its form goes first. A sign-in, which needs the window, does not wait,
    // nor does a form that says the service is away.
    SessionManager* session = m_factory ? m_factory->sessionManager() : nullptr;
    m_mainWindowSchedule->setHeld(session && session->sessionState() == SessionManager::CheckingReachability
                                  && !m_serviceErrorShown);
}

MainWindow* Application::ensureMainWindow()
{
    if (!m_mainWindow && m_windowsCreated && m_factory)
        m_mainWindowSchedule->finish();
    return m_mainWindow;
}

void Application::mainWindowMade(MainWindow* window)
{
    m_mainWindow = window;
    m_mainWindowShown = false;
    m_mainWindow->setWindowTitle(applicationName());
    m_mainWindow->setWindowFlags(m_mainWindow->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_mainWindow->setCurrentPage(MainWindow::Home);
    // Waking up serves again only where the view's own conditions allow it.
    connect(this, &Application::goingToSleep, m_mainWindow->adWebView(), &AdWebView::stopServingAds);
    connect(this, &Application::wakeUp, m_mainWindow->adWebView(), &AdWebView::stateChanged);
    if (m_commandLine.hiddenGems) {
        // Developer chords: the crash handler's test entry points, called by name.
        const auto onCrashHandler = [](const char* slot) {
            return [slot] {
                if (Breakpad* breakpad = Breakpad::instance())
                    QMetaObject::invokeMethod(breakpad, slot, Qt::DirectConnection);
            };
        };
        connect(m_mainWindow, &MainWindow::deadlockMe, this, onCrashHandler("testFreeze1"));
        connect(m_mainWindow, &MainWindow::freezeMe, this, onCrashHandler("testFreeze2"));
        connect(m_mainWindow, &MainWindow::crashMe, this, onCrashHandler("testCrash1"));
        connect(m_mainWindow, &MainWindow::configureUpdates, this, &Application::configureUpdates);
    }
}

SystemTrayIcon* Application::trayIcon() const
{
    return m_trayIcon;
}

void Application::createTrayIcon()
{
    delete m_trayIcon;
    m_trayIcon = new SystemTrayIcon(this);
    connect(m_trayIcon, &SystemTrayIcon::signOut, this, &Application::logout);
    connect(m_trayIcon, &SystemTrayIcon::quit, this, [this] { closeApp(Quit); }, Qt::QueuedConnection);
    connect(m_trayIcon, &SystemTrayIcon::activated, this, &Application::systrayIconActivated);
    connect(m_trayIcon, &SystemTrayIcon::openApplication, this, &Application::showActivationWindow);
    connect(m_trayIcon, &SystemTrayIcon::closeApplication, this, [this] {
        if (QWidget* window = m_singleInstance->activationWindow())
            window->hide();
    });
    // A window hidden to a tray that went comes back minimised, as on a desktop without one.
    connect(m_trayIcon, &SystemTrayIcon::trayLost, this, [this] {
        QWidget* window = m_singleInstance->activationWindow();
        if (window && !window->isVisible())
            window->showMinimized();
    });

    BirthdayController* birthdays = m_factory->birthdayController();
    talk::Talk* talk = m_factory->talk();
    const auto unreadCount = [birthdays, talk] { return birthdays->unreadCount() + talk->unreadConversationsCount(); };
    const auto updateUnread = [tray = m_trayIcon, unreadCount] {
        if (tray)
            tray->setUnreadCount(unreadCount());
    };
    connect(birthdays, &BirthdayController::unreadCountChanged, m_trayIcon, updateUnread);
    connect(talk, &talk::Talk::unreadConversationsCountChanged, m_trayIcon, updateUnread);
    StatusController* status = m_factory->statusController();
    connect(status, &StatusController::loggedUserStatusChanged, m_trayIcon, [tray = m_trayIcon, status] {
        tray->setPresence(nuvv::STATUS_SHOW_TYPE(status->loggedUserStatus().status().presence()));
    });
    connect(m_trayIcon, &SystemTrayIcon::presenceTriggered, status, &StatusController::setPresence);
    connect(this, &Application::darkModeChanged, m_trayIcon, &SystemTrayIcon::updateIcon);
    SessionManager* session = m_factory->sessionManager();
    connect(session, &SessionManager::sessionStateChanged, m_trayIcon, &SystemTrayIcon::setSessionState);
    m_trayIcon->setSessionState(session->sessionState());
    m_trayIcon->setPresence(nuvv::STATUS_SHOW_TYPE(status->loggedUserStatus().status().presence()));
    m_trayIcon->setUnreadCount(unreadCount());
}

void Application::systrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Context)
        showActivationWindow();
}

void Application::proxyAuthenticationRequired(const QNetworkProxy& proxy)
{
    static QPointer<ProxyCredentialsDialog> dialog;
    if (!dialog) {
        dialog = new ProxyCredentialsDialog(proxy);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (m_factory && m_factory->sessionManager())
            connect(dialog, &ProxyCredentialsDialog::proxyChanged, m_factory->sessionManager(),
                    &SessionManager::setProxy);
    }
    dialog->open();
}

void Application::showLoginWizard()
{
    if (!m_loginWizard)
        return;
    if (m_mainWindow)
        m_mainWindow->hide();
    m_singleInstance->setActivationWindow(m_loginWizard, true);
    m_loginWizard->show();
    m_loginWizard->raise();
    m_loginWizard->activateWindow();
    WidgetUtils::centerOnScreen(m_loginWizard);
}

void Application::startWhatTheLoginWindowDoesNotNeed()
{
    if (!m_trayIcon)
        createTrayIcon();
    if (std::exchange(m_desktopWatched, true))
        return;
    // On a machine of two cores the load would take turns with the login window's start; a
    // number wanted earlier loads what it needs itself.
    QThreadPool::globalInstance()->start(&PhoneNumber::initMetadata);
    // Each bus is connected to while the caller waits, and the entry written waits for the
    // disk: none of it delays the first window. Watchers set from outside meanwhile stay.
    if (!m_sleepWatcher)
        setSleepWatcher(new SleepWatcher(QDBusConnection::systemBus()));
    if (!m_sleepInhibitor)
        setSleepInhibitor(new SleepInhibitor(QDBusConnection::sessionBus()));
    if (!m_sessionLockWatcher)
        setSessionLockWatcher(new SessionLockWatcher(QDBusConnection::systemBus()));
    if (m_factory)
        Util::setAutostart(m_factory->settings()->autostart());
}

void Application::showRosterWindow()
{
    if (!ensureMainWindow())
        return;
    // A sign-in that hid the login window before it was ever on screen.
    startWhatTheLoginWindowDoesNotNeed();
    // The window manager frames the window only once it maps it: until then its frame is known
    // from an earlier showing, or about so from the login window's.
    QSize frame = m_mainWindow->frameGeometry().size() - m_mainWindow->size();
    if (frame.isNull() && m_loginWizard)
        frame = m_loginWizard->frameGeometry().size() - m_loginWizard->size();
    if (m_loginWizard) {
        m_loginWizard->hide();
        m_loginWizard->setPassword(QString());
        m_loginWizard->showLoginPage();
    }
    m_singleInstance->setActivationWindow(m_mainWindow, true);

    // Placed before it is shown: a window manager keeps the place a window has when it maps,
    // and gives one of its own to a window placed only afterwards.
    const QScreen* screen = m_mainWindow->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    WindowGeometry geometry = m_factory ? m_factory->settings()->restoreGeometry(rosterWindowKey, {}) : WindowGeometry();
    QPoint position(geometry.x, geometry.y);
    if (!(geometry.width > 0) || !(geometry.height > 0)) {
        position = available.topRight();
        // As wide as the pages and the banner would like, where the screen has the room.
        geometry.width = qMax(0.2, double(qMin(m_mainWindow->sizeHint().width(), available.width())) / available.width());
        geometry.height = 1.0;
    }
    // The window is never smaller than its pages need (a record of another display scale may
    // ask for less); placed with that size, it stays on the screen instead of growing past its
    // edge once they are laid out. Frame and all, it fits the screen.
    const QSize room = available.size() - frame;
    const QSize least = m_mainWindow->minimumSizeHint().expandedTo(m_mainWindow->minimumSize()).boundedTo(room);
    geometry.width = qMax(geometry.width, double(least.width()) / available.width());
    geometry.height = qMax(geometry.height, double(least.height()) / available.height());
    const QRect placed = Util::placeRectOnScreen(position, geometry.width, geometry.height, available);
    const QSize size = placed.size().boundedTo(room);
    const QPoint corner(qMax(available.left(), qMin(placed.x(), available.left() + room.width() - size.width())),
                        qMax(available.top(), qMin(placed.y(), available.top() + room.height() - size.height())));
    // Sized, then moved by its frame: the title bar lands on the screen, not above it.
    m_mainWindow->resize(size);
    m_mainWindow->move(corner);

    // Its own frame may differ from the one it was placed by (the login window's, or none known
    // yet): once on the screen with another frame, and not maximised since, it is brought inside
    // the screen, frame and all.
    m_mainWindow->setUpdatesEnabled(false);
    m_mainWindow->show();
    m_mainWindowShown = true;
    m_mainWindow->setUpdatesEnabled(true);
    // Watched once shown: showing may make its native window anew. The exposure comes later.
    whenFirstExposed(m_mainWindow, m_mainWindow, [window = m_mainWindow, frame] {
        if (window && window->windowState() == Qt::WindowNoState
            && window->frameGeometry().size() - window->size() != frame)
            WidgetUtils::keepOnScreen(window);
    });
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    WidgetUtils::keepOnScreen(m_mainWindow);
    // The reset message opened over the login window, which is gone now: it goes over this one
    // instead of staying behind it.
    if (m_cacheResetMessage && m_cacheResetMessage->isVisible()
        && m_cacheResetMessage->parentWidget() != m_mainWindow) {
        m_cacheResetMessage->setParent(m_mainWindow, m_cacheResetMessage->windowFlags());
        m_cacheResetMessage->open();
    }
}

void Application::saveMainWindowGeometry()
{
    // A window never shown has only the size it was made with.
    if (!m_mainWindow || !m_mainWindowShown || !m_factory || !m_factory->settings())
        return;
    const QScreen* screen = m_mainWindow->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (available.isEmpty())
        return;
    // The frame's corner, as showRosterWindow moves it; the client area's size, as it resizes it.
    // The client area's corner would bring the window back further by the frame's border and
    // title at every sign-in.
    const QPoint corner = m_mainWindow->pos();
    WindowGeometry geometry;
    geometry.x = corner.x();
    geometry.y = corner.y();
    geometry.width = double(m_mainWindow->width()) / available.width();
    geometry.height = double(m_mainWindow->height()) / available.height();
    m_factory->settings()->saveGeometry(rosterWindowKey, geometry);
}

void Application::showActivationWindow()
{
    m_singleInstance->activateWindow();
}

void Application::showSettingsWindow(SettingsDialog::SettingsPage settingsPage)
{
    if (!m_mainWindow) {
        qCWarning(lcGui) << "[WRN] Null main window";
        return;
    }
    if (!m_settingsDialog)
        m_settingsDialog = new SettingsDialog(m_factory->settings(), m_factory->talk(), m_factory->audioPlayer(),
                                              m_singleInstance->activationWindow());
    m_settingsDialog->loadSettings();
    m_settingsDialog->setCurrentPage(settingsPage);
    m_settingsDialog->show();
    m_settingsDialog->raise();
    WidgetUtils::centerOnScreen(m_settingsDialog);
    m_settingsDialog->activateWindow();
}

void Application::showAbout()
{
    static QPointer<AboutDialog> dialog;
    if (!dialog) {
        dialog = new AboutDialog(m_mainWindow);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    dialog->show();
}

void Application::reportBugTriggered()
{
    if (!m_reportDialog) {
        const QPointer<QWidget> window = m_singleInstance->activationWindow();
        auto* dialog = new SendReportDialog(window);
        m_reportDialog = dialog;
        const SessionManager* session = m_factory ? m_factory->sessionManager() : nullptr;
        dialog->setConnected(session && session->sessionState() == SessionManager::Connected);
        connect(dialog, &SendReportDialog::accepted, this, [window] {
            MessageBox::information(window, tr("Bug report"),
                                    tr("Bug report sent. Thank you for your continued support of %1")
                                        .arg(QCoreApplication::applicationName()),
                                    QMessageBox::Ok);
        });
        connect(dialog, &SendReportDialog::reportFailed, dialog, [dialog] {
            MessageBox::warning(dialog, tr("Bug report"),
                                tr("Sorry. We are unable to send your bug report at this time. Please try again "
                                   "in a few minutes."),
                                QMessageBox::Ok);
        });
        connect(dialog, &SendReportDialog::finished, dialog, &QObject::deleteLater);
    }
    m_reportDialog->show();
    m_reportDialog->raise();
    m_reportDialog->activateWindow();
}

void Application::setLanguage(const QString& language)
{
    if (!m_factory || !m_factory->settings())
        return;
    const auto apply = [this, language] {
        if (m_loginWizard)
            m_loginWizard->setCorrectLanguageAction(language);
        if (m_mainWindow)
            m_mainWindow->setCorrectLanguageAction(language);
        m_factory->settings()->setLanguage(language);
    };
    if (language == m_factory->settings()->language()) {
        apply();
        return;
    }
    if (m_restartPending) {
        showActivationWindow();
        return;
    }
    m_restartPending = true;
    MessageBox* box = MessageBox::question(nullptr, tr("Restart %1.").arg(applicationName()),
                                           tr("The application must be restarted for the changes to take place"),
                                           QMessageBox::NoButton);
    auto* restartNow = new Button(tr("Restart Now"), Button::Green);
    restartNow->setObjectName(QStringLiteral("restartNowButton"));
    box->addButton(restartNow, QMessageBox::AcceptRole);
    auto* restartLater = new Button(tr("Restart Later"), Button::Grey);
    restartLater->setObjectName(QStringLiteral("restartLaterButton"));
    box->addButton(restartLater, QMessageBox::RejectRole);
    connect(box, &QDialog::finished, this, [this, apply](int result) {
        m_restartPending = false;
        apply();
        if (result == QDialog::Accepted)
            closeApp(Restart);
    });
}

void Application::askRestartForDisplayScale()
{
    if (m_dpiRestartBox)
        return;
    m_dpiRestartBox = MessageBox::question(m_singleInstance->activationWindow(),
                                           tr("Restart %1.").arg(applicationName()),
                                           tr("The application must be restarted for the changes to take place"));
    // The box's buttons are its own, not QMessageBox's standard ones: Yes is found by its role.
    for (QAbstractButton* button : m_dpiRestartBox->buttons()) {
        if (m_dpiRestartBox->buttonRole(button) == QMessageBox::YesRole)
            button->setText(tr("Restart Now"));
    }
    connect(
        m_dpiRestartBox, &QDialog::finished, this,
        [this](int result) {
            if (result == QMessageBox::Yes)
                closeApp(Restart);
            else
                m_dpiRestartBox.clear();
        },
        Qt::DirectConnection);
}

MessageBox* Application::activitiesQuestion(bool calls, bool transfers, const QString& text,
                                            const QString& informativeText)
{
    MessageBox* box = (calls || transfers)
        ? MessageBox::question(nullptr,
                               tr("The following activities are in progress:%0%1")
                                   .arg(calls ? tr("\nOngoing Call") : QString(),
                                        transfers ? tr("\nFile Transfer") : QString()),
                               tr("If you choose to continue, all your ongoing activities will be canceled.\n"
                                  "Are you sure you want to proceed?"))
        : MessageBox::question(nullptr, text, informativeText);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    return box;
}

void Application::closeApp(Application::CloseReason reason)
{
    qCDebug(lcGui) << "Close requested:" << enumName(reason);
    saveMainWindowGeometry();
    talk::MediaEngine* engine = m_factory ? m_factory->mediaEngine() : nullptr;
    const bool calls = engine && engine->hasActiveCalls();
    const bool transfers = engine && engine->hasActiveFileTransfers();
    // A reset was confirmed in its own question: the quit it does is part of it. Calls and
    // transfers it would cancel are still named.
    const bool exitQuestion =
        reason == Quit && m_factory && m_factory->settings() && m_factory->settings()->showExitDialog();
    const bool asks = (reason == Quit || reason == CleanUp) && (calls || transfers || exitQuestion);
    const auto shutDown = [this, reason] {
        m_closeReason = reason;
        if (m_factory && m_factory->sessionManager())
            m_factory->sessionManager()->shutdown();
        else
            QCoreApplication::exit(reason);
    };
    if (!asks) {
        shutDown();
        return;
    }
    MessageBox* box = activitiesQuestion(calls, transfers, tr("Quit %0").arg(applicationName()),
                                         tr("Do you really want to quit %1 ?").arg(applicationName()));
    connect(box, &QDialog::finished, this, [box, shutDown](int result) {
        box->deleteLater();
        if (result == QMessageBox::Yes)
            shutDown();
    });
}

void Application::logout()
{
    talk::MediaEngine* engine = m_factory ? m_factory->mediaEngine() : nullptr;
    const bool calls = engine && engine->hasActiveCalls();
    const bool transfers = engine && engine->hasActiveFileTransfers();
    MessageBox* box = activitiesQuestion(
        calls, transfers, tr("Sign out %0").arg(applicationName()),
        tr("If you sign out, you will need to enter your username and password again next time you access %1.\n"
           "Are you sure you want to sign out?")
            .arg(applicationName()));
    connect(box, &QDialog::finished, this, [this, box](int result) {
        box->deleteLater();
        if (result != QMessageBox::Yes || !m_factory)
            return;
        m_factory->settings()->removeLoginUser();
        m_factory->settings()->removeLoginPass();
        m_factory->sessionManager()->logout();
    });
}

void Application::cleanup()
{
    const QString name = applicationName();
    MessageBox* box = MessageBox::question(
        nullptr, tr("Reset %0").arg(name),
        tr("Resetting the application will clear local files and settings,\nwhich may help improve the "
           "functionality of %0.\nThe app will be restarted for the changes to take place.\n\n* Note: your "
           "personal files will NOT be deleted in the process.")
            .arg(name),
        QMessageBox::NoButton, QMessageBox::NoButton);
    auto* reset = new Button(tr("Reset Now"), Button::Green);
    reset->setObjectName(QStringLiteral("resetButton"));
    auto* cancel = new Button(tr("Cancel"), Button::Grey);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->addButton(reset, QMessageBox::AcceptRole);
    box->addButton(cancel, QMessageBox::RejectRole);
    connect(box, &QMessageBox::accepted, this, [this] { closeApp(CleanUp); });
}

void Application::sessionStateChanged(SessionManager::SessionState state)
{
    qCDebug(lcGui) << "Session state" << enumName(state);
    if (m_reportDialog) {
        m_reportDialog->setConnected(state == SessionManager::Connected);
        if (state == SessionManager::LoggedOut)
            m_reportDialog->close();
    }
    if (!m_loginWizard)
        return;
    // Whole before the service sends the first list, which its pages and models follow.
    if (state >= SessionManager::LoggingIn && state <= SessionManager::Connected)
        ensureMainWindow();
    // The service answered, or the session moved on without it: the message goes.
    if (std::exchange(m_serviceErrorShown, false))
        m_loginWizard->clearLoginError();
    switch (state) {
    case SessionManager::NotReachable:
        if (isSignInPending())
            m_loginWizard->showLoginWaiting(unansweredText());
        else
            m_loginWizard->showLoginError(unansweredText());
        break;
    case SessionManager::CheckingReachability:
    case SessionManager::ReconnectingToJabber:
    case SessionManager::LoggingIn:
        m_loginWizard->clearLoginError();
        m_loginWizard->showLoginBusy();
        break;
    case SessionManager::Reachable:
        m_loginWizard->showLoginPage();
        // Keys typed while the form came wait behind it: the main window's next part waits for
        // a pause as after a key.
        m_mainWindowSchedule->userActed();
        break;
    case SessionManager::LoggedIn:
        signedIn();
        break;
    case SessionManager::LoggedOut:
        signedOut();
        break;
    case SessionManager::Shutdown:
        QCoreApplication::exit(m_closeReason);
        break;
    default:
        break;
    }
    // The login page may have left its spinner.
    prepareFormForKeys();
    holdMainWindowForTheForm();
}

void Application::showServiceTrouble(const QString& text)
{
    // Said once: each later attempt, and each time-out of a hanging one, reports again.
    if ((m_serviceErrorShown && m_serviceTroubleShown == text) || !m_loginWizard || !m_loginWizard->isVisible()
        || m_loginWizard->currentPage() != LoginWizard::Login)
        return;
    const SessionManager::SessionState state = m_factory->sessionManager()->sessionState();
    if (state != SessionManager::CheckingReachability && state != SessionManager::ReconnectingToJabber
        && state != SessionManager::LoggingIn)
        return;
    // A sign-in that starts once the service answers says so with its spinner; else the form
    // as when it is ready, its menu too (the proxy entry is where a connection is mended),
    // with the focus where it goes after any other error.
    if (isSignInPending()) {
        m_loginWizard->showLoginWaiting(text);
    } else {
        m_loginWizard->showLoginError(text);
        m_loginWizard->showLoginPage();
    }
    m_serviceErrorShown = true;
    m_serviceTroubleShown = text;
    prepareFormForKeys();
    holdMainWindowForTheForm();
}

QString Application::unansweredText()
{
    return tr("Please check your internet connection.");
}

bool Application::isSignInPending() const
{
    const SessionManager* session = m_factory ? m_factory->sessionManager() : nullptr;
    if (!session)
        return false;
    const SessionManager::SessionState state = session->sessionState();
    // Signing in, or to sign in with the credentials it holds once the service answers.
    return state == SessionManager::LoggingIn || state == SessionManager::ReconnectingToJabber
        || (state <= SessionManager::CheckingReachability && !session->username().isEmpty()
            && !session->password().isEmpty());
}

void Application::forgetWaitingSignIn()
{
    SessionManager* session = m_factory ? m_factory->sessionManager() : nullptr;
    if (!session || !m_loginWizard)
        return;
    m_serviceErrorShown = false;
    // A sign-in under way ends as a sign-out, which brings the form; one still waiting for the
    // service's first answer just loses its password.
    if (session->sessionState() >= SessionManager::ReconnectingToJabber)
        session->logout();
    else
        session->setPassword(QString());
    m_loginWizard->setPassword(QString());
    m_loginWizard->clearLoginError();
    m_loginWizard->showLoginPage();
    prepareFormForKeys();
    holdMainWindowForTheForm();
}

void Application::prepareFormForKeys()
{
    // Before the first key, which would otherwise wait for it; once the form showed, which
    // does not wait for it.
    if (m_loginWizard && m_loginWizard->isVisible() && !m_loginWizard->loginPage()->isBusy())
        m_keyComposition->prepareWhenIdle();
}

void Application::signedIn()
{
    SessionManager* session = m_factory->sessionManager();
    if (Breakpad* breakpad = Breakpad::instance()) {
        breakpad->loginCompleted(session->username());
        breakpad->restAuthorized(session->ownAccountId());
        breakpad->restTokenRefreshed(session->authToken());
    }
    updateColorScheme();
    if (m_updater) {
        if (BackendServerEnvironment* environment = m_factory->backendServerEnvironment())
            m_updater->setDomain(environment->domain());
        m_updater->start(true);
    }
    // The user's own values are readable only now.
    if (m_settingsDialog)
        m_settingsDialog->loadSettings();
    if (m_factory->settings()->initialOnboarding()) {
        if (m_factory->accountsController()->ownAccount().isGdprConsentRequired())
            m_loginWizard->showConsentPage();
        else if (ensureMainWindow() && !m_mainWindow->isVisible())
            showRosterWindow();
    } else {
        m_loginWizard->showOnboardingPage(m_factory->accountsController()->ownAccount(),
                                          m_factory->accountsController()->ownAvatar());
    }
}

void Application::signedOut()
{
    for (QWidget* widget : topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog != m_loginWizard && dialog != m_cacheResetMessage.data() && dialog->isVisible())
            dialog->reject();
    }
    saveMainWindowGeometry();
    m_mainWindowShown = false;
    if (m_mainWindow)
        m_mainWindow->logout();
    if (Breakpad* breakpad = Breakpad::instance())
        breakpad->logoutCompleted();
    m_factory->settings()->setUserName(QString());
    m_loginWizard->setPassword(QString());
    m_loginWizard->showLoginPage();
    showLoginWizard();
}

void Application::showLoginFailure(const QString& text)
{
    if (!m_loginWizard)
        return;
    m_loginWizard->showLoginError(text);
    showLoginWizard();
}

void Application::invalidCredentials()
{
    if (m_loginWizard)
        m_loginWizard->setPhoneNumberEntryVisible(false);
    showLoginFailure(tr("Username or password is not correct."));
}

void Application::maxSessionLimitReached()
{
    showLoginFailure(tr("You've already reached %0 online devices limit.\nIn order to log in on this device, \n"
                        "please log out on another device and try again.")
                         .arg(10));
}

void Application::phoneNumberLoginFailed()
{
    if (m_loginWizard)
        m_loginWizard->setPhoneNumberEntryVisible(false);
    showLoginFailure(tr("You cannot use this method to login, please enter\n"
                        "your username or email address and password."));
}

void Application::phoneNumberLoginPartiallyMatched()
{
    // The country box of the telephone entry needs the list; the number stays as typed.
    if (m_factory && m_factory->accountsController())
        m_factory->accountsController()->requestCountriesInfoFromServer();
    if (m_loginWizard)
        m_loginWizard->setPhoneNumberEntryVisible(true);
    showLoginFailure(tr("We were unable to match your phone number.\nPlease select your country from the list."));
}

void Application::error(const EventStorage::Error& error)
{
    qCDebug(lcGui) << "Storage error" << error.message() << error.code();
    // A file that cannot be opened at all is no damaged history: historyOpenFailed() takes it.
    if (!error.isDatabaseCorrupted() || error.isCannotOpen() || !m_factory)
        return;
    // On no window: the login window that is in front now hides once the sign-in completes,
    // and a box of it would go with it.
    m_cacheResetMessage = MessageBox::critical(
        nullptr, tr("Reset %0").arg(applicationName()),
        tr("Previous versions of %1 had an issue that resulted in corrupting your history beyond repair. In order "
           "to continue using %1 we had to delete it. We solved this issue and are confident this does not happen "
           "anymore in new versions. We apologize for this major issue and assure you it will not happen in the "
           "future.")
            .arg(applicationName()));
    m_factory->accountsController()->recreateStorage();
}

void Application::updateColorScheme()
{
    if (ApplicationStyle* style = applicationStyle(); style && m_factory && m_factory->settings())
        style->setColorScheme(ApplicationStyle::ColorScheme(m_factory->settings()->colorScheme()));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        if (event->type() == QEvent::Close && m_mainWindow && receiver == m_mainWindow.data()) {
            saveMainWindowGeometry();
            // A hidden window comes back only through the tray icon: on a desktop without a
            // tray it is minimised, or nothing would be left to click.
            const bool trayShown = m_trayIcon && m_trayIcon->trayIcon()->isVisible();
            if (!trayShown || (m_factory && m_factory->settings() && m_factory->settings()->minimizeToTaskbarOnClose()))
                m_mainWindow->showMinimized();
            else
                m_mainWindow->hide();
            event->ignore();
            return true;
        }
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            m_mainWindowSchedule->userActed();
            break;
        default:
            break;
        }
        if (event->type() == QEvent::ApplicationStateChange)
            m_applicationState = static_cast<QApplicationStateChangeEvent*>(event)->applicationState();
        return QApplication::notify(receiver, event);
    } catch (const std::exception& exception) {
        qCCritical(lcGui) << exception.what();
    } catch (...) {
        qCCritical(lcGui) << "An unexpected exception occurred.";
    }
    reportEscapedException();
}
