#include "testmain.h"

#include "logcapture.h"
#include "mediafiles.h"
#include "screenshots.h"
#include "signedinapplication.h"
#include "support/core/contactfixture.h"
#include "toplevelwidgets.h"
#include "urlcatcher.h"

#include "accountscontroller.h"
#include "birthdaycontroller.h"
#include "emoticoncontroller.h"
#include "desktop/sleepinhibitor.h"
#include "desktop/sleepwatcher.h"
#include "desktop/videodevicewatcheraction.h"
#include "login/loginpage.h"
#include "mainwindow/navigationlistwidget.h"
#include "mainwindow/pages/conversationspage.h"
#include "models/rosteritemmodel.h"
#include "phoneentry/countrycombobox.h"
#include "phoneentry/phonelineedit.h"
#include "reachability.h"
#include "requests/retrytimer.h"
#include "shell/menubar.h"
#include "shell/autoaway.h"
#include "shell/systemtrayicon.h"
#include "statuscontroller.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "util/clock.h"
#include "util/idletimesource.h"
#include "util/singleinstance.h"
#include "util/timing.h"
#include "widgets/applicationstyle.h"
#include "widgets/messagebox.h"

#include "nuvv/sim.h"

#include <QAbstractButton>

#include <algorithm>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWindow>
#include <QTimer>

#include <csignal>
#include <functional>
#include <utility>
#include <time.h>

namespace {

// The application's message boxes that are open now.
QList<MessageBox*> openBoxes()
{
    QList<MessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<MessageBox*>(widget); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

// Clicks the box's button with that text; false when there is none.
bool clickButton(MessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return true;
        }
    }
    return false;
}

// Runs `action` inside the application's main loop, as main would, and returns the code
// the application exits it with; -1 when it does not within the time. (Only the main
// loop makes later event loops of the suite run again after an exit.)
int exitCodeOf(const std::function<void()>& action, int timeoutMs = 10000)
{
    QTimer::singleShot(0, action);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    timeout.start(timeoutMs);
    return QCoreApplication::exec();
}

// Once a critical box is the only one open, keeps its text in `shown` and answers OK; the
// watch lives as long as `owner`.
void answerCriticalBox(QObject* owner, QString* shown)
{
    auto* clicker = new QTimer(owner);
    QObject::connect(clicker, &QTimer::timeout, [clicker, shown] {
        const QList<MessageBox*> boxes = openBoxes();
        if (boxes.size() != 1)
            return;
        QCOMPARE(boxes.first()->icon(), QMessageBox::Critical);
        *shown = boxes.first()->informativeText();
        clicker->stop();
        clickButton(boxes.first(), QStringLiteral("OK"));
    });
    clicker->start(50);
}

void waitUntilReachable(Factory& factory)
{
    QTRY_COMPARE_WITH_TIMEOUT(factory.sessionManager()->sessionState(), SessionManager::Reachable, 10000);
}

// Idle seconds as the test sets them.
class FixedIdleTime : public IdleTimeSource
{
public:
    unsigned int seconds = 0;
    unsigned int idleSeconds() const override { return seconds; }
};

int ownPresence(Factory& factory)
{
    return factory.statusController()->loggedUserStatus().status().presence();
}

// The network watch of the session, counting how often it is started and stopped.
class CountingReachability : public Reachability
{
public:
    int starts = 0;
    int stops = 0;
    void startMonitoring() override
    {
        ++starts;
        Reachability::startMonitoring();
    }
    void stopMonitoring() override
    {
        ++stops;
        Reachability::stopMonitoring();
    }
};

// A bus that is never there: the sleep layers then only keep their flags.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("no such bus"));
}

void setTimeZone(const QByteArray& zone)
{
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

// Whether the hidden main window has begun to be made.
bool mainWindowBegun()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWidget* window) { return qobject_cast<MainWindow*>(window); });
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

    // Starts the application on `factory` against the local service, which answers the
    // connectivity check; `formShown` runs once, as the answer shows the login form (after the
    // application's own reaction to it).
    bool startUntilTheForm(Factory& factory, const std::function<void()>& formShown)
    {
        NuvvTest::signInService();
        QSignalSpy initialized(&factory, &Factory::initialized);
        NuvvTest::application().start(&factory, CommandLine());
        connect(&factory, &Factory::initialized, this, [this, &factory, formShown] {
            connect(factory.sessionManager(), &SessionManager::sessionStateChanged, this,
                    [formShown, shown = false](SessionManager::SessionState state) mutable {
                        if (state != SessionManager::Reachable || std::exchange(shown, true))
                            return;
                        formShown();
                    });
        });
        return initialized.wait(10000);
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
    }

    // Every start begins signed out: no remembered login signs in by itself.
    void init()
    {
        QVERIFY(NuvvTest::forgetStoredLogin());
    }

    // A folder where the settings file belongs: it can neither be opened nor recreated. A
    // file where its folder belongs, as in a home that cannot be written: it has no name.
    void unusableSettingsStoreEndsTheStart_data()
    {
        QTest::addColumn<bool>("folderBlocked");
        QTest::newRow("folder in place of the file") << false;
        QTest::newRow("file in place of the folder") << true;
    }

    // Runs first, while no settings store exists yet.
    void unusableSettingsStoreEndsTheStart()
    {
        QFETCH(bool, folderBlocked);
        const QString database = Util::settingsDatabasePath();
        const QString folder = QFileInfo(database).path();
        if (folderBlocked) {
            QVERIFY(QDir(folder).removeRecursively());
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(database + QStringLiteral("/keep")));
        }

        NuvvTest::LogCapture log;
        Factory factory;
        QString shown;
        int code = -1;
        code = exitCodeOf([&] {
            NuvvTest::application().start(&factory, CommandLine());
            answerCriticalBox(&factory, &shown);
        });
        QCOMPARE(code, int(Application::StoreFailedExitCode));
        QVERIFY2(shown.contains(QDir::toNativeSeparators(folder)), qPrintable(shown));
        QVERIFY(!NuvvTest::application().loginWizard());
        QVERIFY(!NuvvTest::application().mainWindow());
        QCOMPARE(log.messages().filter(QRegularExpression("^critical: The settings store cannot be opened")).size(),
                 1);
        QVERIFY(folderBlocked ? QFile::remove(folder) : QDir(database).removeRecursively());
    }

    // The login window comes only once the settings have loaded, and first: the hidden main
    // window follows the login window's first frame and the service's answer that brings the
    // form, and its composer reads the emoticon catalogue only once it shows. A seeded account
    // signs in by keyboard and reaches Home.
    void signsInByKeyboard()
    {
        const QString jid = QStringLiteral("alice@talk.zubbapp.example");
        const QString password = NuvvTest::prepareSignIn(jid);
        Factory factory;
        QSignalSpy initialized(&factory, &Factory::initialized);
        NuvvTest::application().start(&factory, CommandLine());
        QVERIFY(!NuvvTest::application().loginWizard());
        // No part of the main window is made while the login page shows its spinner: seen at
        // each change of the session state, after the application's own reaction, for the
        // time since the change before.
        bool busyPageShown = false;
        bool pageBusy = false;
        bool partMadeWhileBusy = false;
        bool mainWindowBegun = false;
        const auto watchPartsWhileBusy = [&] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            const bool begun = std::any_of(windows.begin(), windows.end(),
                                           [](QWidget* window) { return qobject_cast<MainWindow*>(window); });
            partMadeWhileBusy = partMadeWhileBusy || (pageBusy && begun && !mainWindowBegun);
            mainWindowBegun = begun;
            LoginWizard* wizard = NuvvTest::application().loginWizard();
            pageBusy = wizard && wizard->isVisible() && wizard->loginPage()->isBusy();
            busyPageShown = busyPageShown || pageBusy;
        };
        // Runs right after the application's own handler, with the login window just shown.
        bool loginShown = false;
        bool mainWindowBuilt = true;
        bool emoticonsRead = true;
        bool trayMade = true;
        connect(&factory, &Factory::initialized, this, [&] {
            loginShown = NuvvTest::application().loginWizard() && NuvvTest::application().loginWizard()->isVisible();
            mainWindowBuilt = NuvvTest::application().mainWindow();
            emoticonsRead = factory.emoticonController()->isLoaded();
            trayMade = NuvvTest::application().trayIcon();
            watchPartsWhileBusy();
            connect(factory.sessionManager(), &SessionManager::sessionStateChanged, this, watchPartsWhileBusy);
        });
        QVERIFY(initialized.wait(10000));
        QVERIFY(loginShown);
        QVERIFY(!mainWindowBuilt);
        QVERIFY(!emoticonsRead);
        // The tray icon waits for the login window's first frame too.
        QVERIFY(!trayMade);
        QTRY_VERIFY(NuvvTest::application().trayIcon());
        LoginWizard* wizard = NuvvTest::application().loginWizard();
        QTRY_VERIFY(NuvvTest::application().mainWindow());
        QVERIFY(busyPageShown);
        QVERIFY(!partMadeWhileBusy);
        MainWindow* mainWindow = NuvvTest::application().mainWindow();
        QVERIFY(mainWindow->isWhole());
        QVERIFY(wizard->isVisible());
        QVERIFY(!mainWindow->isVisible());
        QVERIFY(!factory.emoticonController()->isLoaded());
        QCOMPARE(wizard->windowTitle(), QStringLiteral("Welcome to %1").arg(QCoreApplication::applicationName()));
        waitUntilReachable(factory);
        QVERIFY(!wizard->loginPage()->isBusy());

        QApplication::setActiveWindow(wizard);
        auto* userName = wizard->findChild<QLineEdit*>(QStringLiteral("userNameEdit"));
        QTRY_COMPARE(QApplication::focusWidget(), userName);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alice"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("passwordEdit"));
        QTest::keyClicks(QApplication::focusWidget(), password);
        QVERIFY(!NuvvTest::saveScreenshot(wizard, QStringLiteral("login-window")).isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        // A first sign-in on this profile: the onboarding, with the main window hidden.
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentPage(), LoginWizard::PersonalInfo, 10000);
        QVERIFY(wizard->isVisible());
        QVERIFY(!mainWindow->isVisible());
        QVERIFY(NuvvTest::application().isOnboardingShown());
        QTRY_COMPARE_WITH_TIMEOUT(factory.sessionManager()->sessionState(), SessionManager::Connected, 10000);
        // A call that comes in meanwhile is answered busy.
        nuvv::ITalk* engine = nuvv::sim::sessions().last();
        nuvv::sim::CallSpec call;
        call.id = QStringLiteral("onboarding-call");
        call.remoteJid = QStringLiteral("bob@talk.zubbapp.example");
        call.incoming = true;
        nuvv::sim::initiateCall(nuvv::sim::createCall(engine, call));
        QTRY_COMPARE(nuvv::sim::engineCalls(engine, "reject").size(), 1);
        QCOMPARE(nuvv::sim::engineCalls(engine, "reject").first().arguments, QVariantList{1});
        QVERIFY(NuvvTest::saveScreenshot(wizard, QStringLiteral("onboarding-after-sign-in")).size() > 0);
        QVERIFY(NuvvTest::walkOnboarding(wizard, mainWindow));
        QVERIFY(factory.settings()->initialOnboarding());
        QVERIFY(!NuvvTest::application().isOnboardingShown());

        QTRY_VERIFY2_WITH_TIMEOUT(mainWindow->isVisible(),
                                  qPrintable(QStringLiteral("session state %1, error \"%2\"")
                                                 .arg(factory.sessionManager()->sessionState())
                                                 .arg(wizard->loginPage()->errorText())),
                                  10000);
        QVERIFY(!wizard->isVisible());
        QVERIFY(wizard->password().isEmpty());
        QCOMPARE(mainWindow->currentPage(), MainWindow::Home);
        QCOMPARE(mainWindow->navigationList()->currentIndex().row(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(factory.sessionManager()->sessionState(), SessionManager::Connected, 10000);
        // Widened for the picture: the first window of a process takes a fifth of the screen.
        mainWindow->resize(760, 520);
        QVERIFY(!NuvvTest::saveScreenshot(mainWindow, QStringLiteral("home-after-sign-in")).isEmpty());

        // The user's colour scheme recolours the window before the setter returns.
        factory.settings()->setColorScheme(ApplicationStyle::Misty);
        QCOMPARE(mainWindow->palette().color(mainWindow->backgroundRole()), QColor("#E9EEE8"));
        QVERIFY(!NuvvTest::saveScreenshot(mainWindow, QStringLiteral("home-misty")).isEmpty());
        factory.settings()->setColorScheme(ApplicationStyle::Onyx);
        QCOMPARE(mainWindow->palette().color(mainWindow->backgroundRole()), QColor("#31353F"));
    }

    // A login window kept off the screen from its start (minimised by the window manager) is
    // never drawn: what waits for its first frame, the tray icon among it, starts all the same.
    void loginWindowKeptOffTheScreenStartsTheRest()
    {
        // The login window's exposures never reach it, as for a window mapped minimised.
        class ExposureEater : public QObject
        {
        public:
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                LoginWizard* wizard = NuvvTest::application().loginWizard();
                return event->type() == QEvent::Expose && wizard && watched == wizard->windowHandle();
            }
        } eater;
        qApp->installEventFilter(&eater);
        NuvvTest::signInService();
        Factory factory;
        QSignalSpy initialized(&factory, &Factory::initialized);
        QSignalSpy shown(&NuvvTest::application(), &Application::loginWindowShown);
        NuvvTest::application().start(&factory, CommandLine());
        QVERIFY(initialized.wait(10000));
        QVERIFY(NuvvTest::application().loginWizard()->isVisible());
        QVERIFY(!NuvvTest::application().trayIcon());
        QTRY_VERIFY_WITH_TIMEOUT(NuvvTest::application().trayIcon(), 10000);
        QCOMPARE(shown.size(), 1);
        qApp->removeEventFilter(&eater);
    }

    // A key typed into the login window as its form shows holds the hidden main window back
    // until the user pauses for 300 ms; the key shows in the field at once.
    void typingHoldsTheMainWindowBack()
    {
        Factory factory;
        QElapsedTimer sinceKey;
        QString echo;
        QVERIFY(startUntilTheForm(factory, [&] {
            LoginWizard* wizard = NuvvTest::application().loginWizard();
            QVERIFY(wizard);
            auto* userName = wizard->findChild<QLineEdit*>(QStringLiteral("userNameEdit"));
            QTest::keyClick(userName, Qt::Key_5);
            sinceKey.start();
            echo = userName->text();
        }));
        QTRY_VERIFY_WITH_TIMEOUT(sinceKey.isValid(), 10000);
        QCOMPARE(echo, QStringLiteral("5"));
        QTRY_VERIFY(mainWindowBegun());
        // Timers may fire a little early.
        QVERIFY2(sinceKey.elapsed() >= 280, qPrintable(QString::number(sinceKey.elapsed())));
        QTRY_VERIFY(NuvvTest::application().mainWindow());
        QVERIFY(NuvvTest::application().mainWindow()->isWhole());
    }

    // Keys typed as the form comes may still be on their way: they go before the main window.
    void theFormHoldsTheMainWindowBack()
    {
        Factory factory;
        QElapsedTimer sinceForm;
        qint64 begunAfterMs = -1;
        // Looks at every turn of the event loop, in which the main window's parts are made too.
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!mainWindowBegun())
                return;
            begunAfterMs = sinceForm.elapsed();
            watch.stop();
        });
        QVERIFY(startUntilTheForm(factory, [&] {
            sinceForm.start();
            watch.start();
        }));
        QTRY_VERIFY_WITH_TIMEOUT(begunAfterMs >= 0, 10000);
        // Timers may fire a little early.
        QVERIFY2(begunAfterMs >= 280, qPrintable(QString::number(begunAfterMs)));
    }

    // A sign-in typed without a pause, the parts of the main window held back all along: the
    // window is whole before the service sends anything, and shows the contacts.
    void aSignInMakesTheMainWindowWholeFirst()
    {
        const QString jid = QStringLiteral("alice@talk.zubbapp.example");
        const QString contact = QStringLiteral("bob@talk.zubbapp.example");
        const QString password = NuvvTest::prepareSignIn(jid);
        nuvv::sim::addAccount(contact, password);
        nuvv::sim::addContacts(jid, contact);
        Factory factory;
        bool wholeAtSignIn = false;
        bool begunBeforeReturn = true;
        QVERIFY(startUntilTheForm(factory, [&] {
            connect(factory.sessionManager(), &SessionManager::sessionStateChanged, this,
                    [&](SessionManager::SessionState state) {
                        MainWindow* window = NuvvTest::application().mainWindow();
                        if (state == SessionManager::LoggingIn)
                            wholeAtSignIn = window && window->isWhole();
                    });
            LoginWizard* wizard = NuvvTest::application().loginWizard();
            auto* userName = wizard->findChild<QLineEdit*>(QStringLiteral("userNameEdit"));
            QTest::keyClicks(userName, jid);
            QTest::keyClicks(wizard->findChild<QLineEdit*>(QStringLiteral("passwordEdit")), password);
            begunBeforeReturn = mainWindowBegun();
            QTest::keyClick(userName, Qt::Key_Return);
        }));
        QTRY_COMPARE_WITH_TIMEOUT(factory.sessionManager()->sessionState(), SessionManager::Connected, 10000);
        QVERIFY(!begunBeforeReturn);
        QVERIFY(wholeAtSignIn);
        MainWindow* window = NuvvTest::application().mainWindow();
        auto* roster = window->conversationsPage()->findChild<RosterItemModel*>();
        QVERIFY(roster);
        QTRY_VERIFY_WITH_TIMEOUT(roster->indexOf(contact).isValid(), 10000);
    }

    // Name, Tab, password and Return typed as the login window appears, before its form:
    // the form shows them, the sign-in starts once by itself, the password never in sight.
    void aSignInTypedAheadSignsInOnce()
    {
        const QString jid = QStringLiteral("alice@talk.zubbapp.example");
        const QString password = NuvvTest::prepareSignIn(jid);
        Factory factory;
        QSignalSpy initialized(&factory, &Factory::initialized);
        QString shownName;
        int loginRequests = 0;
        bool typedWhileBusy = false;
        NuvvTest::application().start(&factory, CommandLine());
        connect(&factory, &Factory::initialized, this, [&] {
            LoginWizard* wizard = NuvvTest::application().loginWizard();
            LoginPage* page = wizard->loginPage();
            typedWhileBusy = page->isBusy();
            connect(wizard, &LoginWizard::loginRequested, this, [&, wizard] {
                ++loginRequests;
                shownName = wizard->findChild<QLineEdit*>(QStringLiteral("userNameEdit"))->text();
            });
            QTest::keyClicks(page, jid);
            QTest::keyClick(page, Qt::Key_Tab);
            QTest::keyClicks(page, password);
            QTest::keyClick(page, Qt::Key_Return);
        });
        QVERIFY(initialized.wait(10000));
        QVERIFY(typedWhileBusy);
        QTRY_COMPARE_WITH_TIMEOUT(factory.sessionManager()->sessionState(), SessionManager::Connected, 10000);
        QCOMPARE(loginRequests, 1);
        QCOMPARE(shownName, jid);
    }

    void sessionStatesDriveTheLoginWindow_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("error");
        QTest::newRow("not reachable") << int(SessionManager::NotReachable) << false
                                       << "Please check your internet connection.";
        QTest::newRow("checking") << int(SessionManager::CheckingReachability) << true << "";
        QTest::newRow("reconnecting") << int(SessionManager::ReconnectingToJabber) << true << "";
        QTest::newRow("logging in") << int(SessionManager::LoggingIn) << true << "";
        QTest::newRow("reachable") << int(SessionManager::Reachable) << false << "previous";
    }

    void sessionStatesDriveTheLoginWindow()
    {
        QFETCH(int, state);
        QFETCH(bool, busy);
        QFETCH(QString, error);
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        waitUntilReachable(*factory);
        factory->sessionManager()->stopConnectionMonitoring();
        LoginWizard* wizard = NuvvTest::application().loginWizard();
        wizard->showLoginError(QStringLiteral("previous"));
        factory->sessionManager()->setSessionState(SessionManager::SessionState(state));
        QCOMPARE(wizard->loginPage()->isBusy(), busy);
        QCOMPARE(wizard->loginPage()->errorText(), error);
        QVERIFY(wizard->isVisible());
    }

    // With the service away, or busy, the login window says so instead of turning its spinner
    // on and on; a sign-in asked for meanwhile tries nothing against the absent service, says
    // that it waits for it, and starts once the service answers, the message gone.
    void anUnansweredServiceIsSaidUntilItAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("away") << 502 << QStringLiteral("Please check your internet connection.");
        QTest::newRow("busy") << 503 << QStringLiteral("The service is busy at the moment; trying again shortly.");
    }

    void anUnansweredServiceIsSaidUntilItAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, said);
        const QString jid = QStringLiteral("alice@talk.zubbapp.example");
        const QString password = NuvvTest::prepareSignIn(jid);
        const QString pingPath = QStringLiteral("/conectivitiycheck");
        NuvvTest::TestService& service = NuvvTest::signInService();
        service.script("GET", pingPath,
                       {NuvvTest::TestAnswer::withStatus(status), NuvvTest::TestAnswer::withStatus(204)});
        const auto answered =
            qScopeGuard([&] { service.script("GET", pingPath, {NuvvTest::TestAnswer::withStatus(204)}); });
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        LoginWizard* wizard = NuvvTest::application().loginWizard();
        QTRY_COMPARE(wizard->loginPage()->errorText(), said);
        QVERIFY(!wizard->loginPage()->isBusy());
        QCOMPARE(factory->sessionManager()->sessionState(), SessionManager::CheckingReachability);
        QVERIFY(NuvvTest::menuEntry(wizard->findChild<MenuBar*>(), QStringLiteral("Proxy"))->isEnabled());

        wizard->findChild<QLineEdit*>(QStringLiteral("userNameEdit"))->setText(QStringLiteral("alice"));
        wizard->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(password);
        emit wizard->loginRequested();
        QVERIFY(wizard->loginPage()->isWaiting());
        QCOMPARE(wizard->loginPage()->waitingText(), said);
        QCOMPARE(factory->sessionManager()->sessionState(), SessionManager::CheckingReachability);

        QTRY_COMPARE_WITH_TIMEOUT(factory->sessionManager()->sessionState(), SessionManager::Connected, 15000);
        QCOMPARE(wizard->loginPage()->errorText(), QString());
        QCOMPARE(factory->sessionManager()->username(), QStringLiteral("alice"));
    }

    // Signed out, with the service gone while the form shows: Sign in says that it waits for
    // the service with its spinner and Cancel, the typed name and password kept, and the
    // session signs in once the service answers; a wrong password then gets its own message.
    // Cancelled, the attempt is forgotten: the form comes back without the password and
    // nothing signs in when the service answers, unless signed in again meanwhile.
    void aSignInTheServiceDoesNotAnswerWaitsForIt_data()
    {
        QTest::addColumn<QString>("typed");
        // After Cancel: typed and signed in again while the service is away; empty: nothing.
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("typedAgain");
        QTest::addColumn<QString>("signsInAs");
        QTest::newRow("right password") << QStringLiteral("secret") << false << QString() << QStringLiteral("secret");
        QTest::newRow("wrong password") << QStringLiteral("wrong") << false << QString() << QString();
        QTest::newRow("cancelled") << QStringLiteral("secret") << true << QString() << QString();
        QTest::newRow("corrected after Cancel")
            << QStringLiteral("wrong") << true << QStringLiteral("secret") << QStringLiteral("secret");
    }

    void aSignInTheServiceDoesNotAnswerWaitsForIt()
    {
        QFETCH(QString, typed);
        QFETCH(bool, cancelled);
        QFETCH(QString, typedAgain);
        QFETCH(QString, signsInAs);
        const QString jid = QStringLiteral("alice@talk.zubbapp.example");
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(jid);
        QVERIFY(factory);
        SessionManager* session = factory->sessionManager();
        LoginWizard* wizard = NuvvTest::application().loginWizard();
        session->logout();
        QTRY_COMPARE(session->sessionState(), SessionManager::LoggedOut);
        QVERIFY(wizard->isVisible());
        NuvvTest::TestService& service = NuvvTest::signInService();
        const quint16 port = service.port();
        // Open again for the next case whatever happens here (a running service stays as it is).
        const auto reopened = qScopeGuard([&service, port] { service.start(port); });
        service.stop();

        auto* userName = wizard->findChild<QLineEdit*>(QStringLiteral("userNameEdit"));
        auto* password = wizard->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
        userName->setText(QStringLiteral("alice"));
        password->setText(typed);
        QApplication::setActiveWindow(wizard);
        password->setFocus();
        QTest::keyClick(password, Qt::Key_Return);
        const QString unanswered = QStringLiteral("Please check your internet connection.");
        QTRY_COMPARE(wizard->loginPage()->waitingText(), unanswered);
        QVERIFY(wizard->loginPage()->isBusy());
        QCOMPARE(wizard->loginPage()->errorText(), QString());
        QCOMPARE(session->sessionState(), SessionManager::LoggingIn);
        QCOMPARE(userName->text(), QStringLiteral("alice"));
        QCOMPARE(password->text(), typed);
        // The proxy entry, where a connection is mended, can be used meanwhile.
        QVERIFY(NuvvTest::menuEntry(wizard->findChild<MenuBar*>(), QStringLiteral("Proxy"))->isEnabled());
        QVERIFY(!NuvvTest::saveScreenshot(wizard, QStringLiteral("login-waits-for-the-service")).isEmpty());
        if (cancelled) {
            QTest::keyClick(wizard->loginPage(), Qt::Key_Escape);
            QTRY_VERIFY(!wizard->loginPage()->isBusy());
            QCOMPARE(password->text(), QString());
            QCOMPARE(userName->text(), QStringLiteral("alice"));
            QVERIFY(session->password().isEmpty());
        }
        if (!typedAgain.isEmpty()) {
            QTRY_COMPARE(session->sessionState(), SessionManager::LoggedOut);
            password->setText(typedAgain);
            QTest::keyClick(password, Qt::Key_Return);
            QTRY_COMPARE(wizard->loginPage()->waitingText(), unanswered);
        }

        QVERIFY(service.start(port));
        if (!signsInAs.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), SessionManager::Connected, 15000);
            QCOMPARE(session->username(), QStringLiteral("alice"));
            QCOMPARE(wizard->loginPage()->errorText(), QString());
            QTRY_VERIFY(NuvvTest::application().mainWindow()->isVisible());
            QVERIFY(!wizard->isVisible());
        } else if (cancelled) {
            // The cancel stopped the retries, which would come about 2, 4 and 8 s after each
            // failed attempt: none waits to come, and none comes once the service answers,
            // though the first would have by the time waited here.
            for (const RetryTimer* retry : session->findChildren<RetryTimer*>())
                QVERIFY2(!retry->isActive(), qPrintable(retry->objectName()));
            QTest::qWait(Timing::scaled(RetryTimer::defaultDelays().constFirst() * 6 / 5 + 1000));
            QCOMPARE(session->sessionState(), SessionManager::LoggedOut);
            QVERIFY(wizard->isVisible());
            QVERIFY(!wizard->loginPage()->isBusy());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(wizard->loginPage()->errorText(),
                                      QStringLiteral("Username or password is not correct."), 15000);
            QTRY_COMPARE(session->sessionState(), SessionManager::LoggedOut);
            QVERIFY(wizard->isVisible());
            QCOMPARE(wizard->loginPage()->errorText(), QStringLiteral("Username or password is not correct."));
        }
    }

    // The login window's Proxy entry runs the desktop's network settings, or says why it cannot.
    void loginProxyEntrySaysWhyItCannotOpen()
    {
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        waitUntilReachable(*factory);
        LoginWizard* wizard = NuvvTest::application().loginWizard();
        QAction* proxy = NuvvTest::menuEntry(wizard->findChild<MenuBar*>(), QStringLiteral("Proxy"));
        QVERIFY(proxy);
        QTRY_VERIFY(proxy->isEnabled());

        const QByteArray path = qgetenv("PATH");
        QTemporaryDir bin;
        qputenv("PATH", bin.path().toUtf8());
        proxy->trigger();
        QTRY_COMPARE(openBoxes().size(), 1);
        MessageBox* box = openBoxes().first();
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY(box->text().startsWith(QStringLiteral("The network settings of your desktop could not be opened.")));
        QCOMPARE(box->parentWidget(), wizard);
        QVERIFY(clickButton(box, QStringLiteral("OK")));
        QTRY_VERIFY(openBoxes().isEmpty());

        // With the program there, it runs and nothing is said.
        const QString marker = bin.filePath(QStringLiteral("marker"));
        QFile script(bin.filePath(QStringLiteral("gnome-control-center")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        proxy->trigger();
        qputenv("PATH", path);
        QTRY_VERIFY(QFile::exists(marker));
        QVERIFY(openBoxes().isEmpty());
    }

    // A second failure while the window is shown only replaces the error text.
    void signInFailuresShowTheirText()
    {
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        waitUntilReachable(*factory);
        SessionManager* session = factory->sessionManager();
        LoginWizard* wizard = NuvvTest::application().loginWizard();
        emit session->invalidCredentials();
        QCOMPARE(wizard->loginPage()->errorText(), QStringLiteral("Username or password is not correct."));
        emit session->maxSessionLimitReached();
        QVERIFY(wizard->loginPage()->errorText().startsWith(QStringLiteral("You've already reached 10 online devices")));
        emit session->signInRefused();
        QVERIFY(wizard->loginPage()->errorText().startsWith(QStringLiteral("The service does not take this sign-in")));
        QVERIFY(wizard->isVisible());
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.begin(), windows.end(), [](QWidget* w) { return qobject_cast<LoginWizard*>(w); }),
                 1);
    }

    // A telephone number the service knows only in part: the country list is asked for and the
    // telephone entry shown with the number in it; invalid credentials bring the user-name field
    // back; with the country chosen the sign-in goes through.
    void telephoneSignInAsksForTheCountry()
    {
        const QString number = QStringLiteral("6601000001");
        const QString password = NuvvTest::prepareSignIn(number + QStringLiteral("@talk.zubbapp.example"));
        NuvvTest::TestService& service = NuvvTest::signInService();
        const QString countriesPath = QStringLiteral("/v1/registration/countries2");
        service.clearLog();
        service.script("GET", countriesPath,
                       {NuvvTest::TestAnswer::withStatus(200, R"({"countryList": [{"code": "AT", "name": "Austria",
                           "displayName": "Austria", "parentPrefix": "", "prefixes": "43"}]})")
                            .header("ETag", "\"countries-1\"")});
        service.script("POST", NuvvTest::signInPath, {NuvvTest::TestAnswer::withStatus(409)});
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        waitUntilReachable(*factory);
        LoginWizard* wizard = NuvvTest::application().loginWizard();
        auto* userName = wizard->findChild<QLineEdit*>(QStringLiteral("userNameEdit"));
        auto* phoneEntry = wizard->findChild<PhoneLineEdit*>(QStringLiteral("phoneEntry"));
        auto* signIn = wizard->findChild<QAbstractButton*>(QStringLiteral("signInButton"));
        QVERIFY(userName && phoneEntry && signIn);
        userName->setText(number);
        wizard->setPassword(password);
        signIn->click();

        QTRY_COMPARE_WITH_TIMEOUT(wizard->loginPage()->errorText(),
                                  QStringLiteral("We were unable to match your phone number.\n"
                                                 "Please select your country from the list."),
                                  10000);
        QVERIFY(!phoneEntry->isHidden());
        QVERIFY(userName->isHidden());
        QCOMPARE(wizard->loginPage()->userName(), number);
        QTRY_COMPARE_WITH_TIMEOUT(service.requestCount(countriesPath), 1, 10000);
        CountryComboBox* countries = phoneEntry->countryComboBox();
        QTRY_VERIFY_WITH_TIMEOUT(countries->count() > 0, 10000);

        emit factory->sessionManager()->invalidCredentials();
        QVERIFY(phoneEntry->isHidden());
        QVERIFY(!userName->isHidden());
        QCOMPARE(userName->text(), number);
        emit factory->sessionManager()->phoneNumberLoginPartiallyMatched();
        QVERIFY(!phoneEntry->isHidden());

        countries->setCurrentIsoCode(QStringLiteral("AT"));
        QCOMPARE(wizard->countryIsoCode(), QStringLiteral("AT"));
        QCOMPARE(wizard->loginPage()->userName(), number);
        wizard->setPassword(password);
        QVERIFY(!NuvvTest::saveScreenshot(wizard, QStringLiteral("login-telephone-country")).isEmpty());
        // From here the service signs the number in.
        service.script("POST", NuvvTest::signInPath, {});
        signIn->click();
        QTRY_COMPARE_WITH_TIMEOUT(factory->sessionManager()->sessionState(), SessionManager::Connected, 10000);
        const QList<NuvvTest::LoggedRequest> signIns = service.requests(NuvvTest::signInPath);
        QVERIFY(std::any_of(signIns.begin(), signIns.end(), [&number](const NuvvTest::LoggedRequest& request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            return body.value(QStringLiteral("username")).toString() == number
                && body.value(QStringLiteral("country")).toString() == QStringLiteral("AT");
        }));
    }

    // A language chosen (here with the restart put off) is marked in the main window's menu too.
    void aChosenLanguageMarksTheMainWindowsMenu()
    {
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        const QString before = factory->settings()->language();
        const QString chosen = before == QStringLiteral("de") ? QStringLiteral("en") : QStringLiteral("de");
        auto* menuBar = NuvvTest::application().mainWindow()->findChild<MenuBar*>();
        QVERIFY(menuBar);
        QAction* action = menuBar->languageAction(chosen);
        if (!action)
            QSKIP("The languages file lists no such language");
        QVERIFY(!action->isChecked());
        NuvvTest::application().setLanguage(chosen);
        QTRY_COMPARE(openBoxes().size(), 1);
        QVERIFY(clickButton(openBoxes().first(), QStringLiteral("Restart Later")));
        QTRY_VERIFY(action->isChecked());
        factory->settings()->setLanguage(before);
    }

    void redirectsOpenOnlyWebPages_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << QUrl("https://portal.example/login") << true;
        QTest::newRow("http") << QUrl("http://portal.example/") << true;
        QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
        QTest::newRow("custom scheme") << QUrl("zubbapp://open?action=show-unread") << false;
        QTest::newRow("ftp") << QUrl("ftp://portal.example/x") << false;
    }

    void redirectsOpenOnlyWebPages()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, opened);
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        NuvvTest::UrlCatcher catcher;
        const QStringList schemes{"http", "https", "file", "zubbapp", "ftp"};
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        NuvvTest::LogCapture log;
        emit factory->sessionManager()->redirected(url);
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(catcher.urls, opened ? QList<QUrl>{url} : QList<QUrl>{});
        QCOMPARE(log.messages().filter(QStringLiteral("Redirect not opened")).size(), opened ? 0 : 1);
    }

    void instanceMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("quit") << "/quit" << 0;
        QTest::newRow("prefix of quit") << "/quitnow" << 0;
        QTest::newRow("buzz") << "Buzz!" << -1;
        QTest::newRow("buzz in lower case") << "buzz!" << -1;
        QTest::newRow("chat with a quit line") << "/chat x\n/quit" << -1;
    }

    void instanceMessages()
    {
        QFETCH(QString, message);
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        factory->settings()->setShowExitDialog(false);
        LoginWizard* wizard = NuvvTest::application().loginWizard();
        wizard->hide();
        SingleInstance* instance = NuvvTest::application().singleInstance();
        const int code = exitCodeOf([&] { emit instance->messageReceived(message); }, 1500);
        QTEST(code, "exitCode");
        QCOMPARE(wizard->isVisible(), message == QLatin1String("Buzz!"));
    }

    void terminationShutsDown_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT, Ctrl+C in its terminal") << int(SIGINT);
    }

    // SIGTERM and SIGINT shut down in order, without a question, and the exit code says so.
    void terminationShutsDown()
    {
        QFETCH(int, signalNumber);
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        factory->settings()->setShowExitDialog(true);
        QCOMPARE(exitCodeOf([signalNumber] { ::raise(signalNumber); }), int(Application::Shutdown));
        QVERIFY(openBoxes().isEmpty());
    }

    // The desktop session ends: with interaction allowed it is the usual quit with its
    // question, without it the shutdown comes at once and asks nothing.
    void sessionEnd_data()
    {
        QTest::addColumn<bool>("interactionAllowed");
        QTest::addColumn<bool>("exitQuestion");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("interaction, no question") << true << false << QString() << int(Application::Quit);
        QTest::newRow("interaction, question answered Yes")
            << true << true << QStringLiteral("Yes") << int(Application::Quit);
        QTest::newRow("interaction, question answered No") << true << true << QStringLiteral("No") << -1;
        QTest::newRow("no interaction") << false << true << QString() << int(Application::Shutdown);
    }

    void sessionEnd()
    {
        QFETCH(bool, interactionAllowed);
        QFETCH(bool, exitQuestion);
        QFETCH(QString, answer);
        QFETCH(int, exitCode);
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        // Qt's own fallback would close every window behind the question, leaving a "No"
        // with a program that runs on without them.
        QVERIFY(!QGuiApplication::isFallbackSessionManagementEnabled());
        factory->settings()->setShowExitDialog(exitQuestion);
        Application& app = NuvvTest::application();
        QStringList questions;
        const int code = exitCodeOf(
            [&] {
                QVERIFY(QMetaObject::invokeMethod(&app, "endSession", Q_ARG(bool, interactionAllowed)));
                for (MessageBox* box : openBoxes())
                    questions << box->text();
                if (!answer.isEmpty() && !openBoxes().isEmpty())
                    clickButton(openBoxes().first(), answer);
            },
            2000);
        QCOMPARE(code, exitCode);
        const QStringList expected = interactionAllowed && exitQuestion
            ? QStringList{QStringLiteral("Quit %1").arg(QCoreApplication::applicationName())}
            : QStringList();
        QCOMPARE(questions, expected);
        QTRY_VERIFY(openBoxes().isEmpty());
        if (exitCode == -1)
            QVERIFY(app.loginWizard()->isVisible());
    }

    // "Restart Now" of the display-scale question ends the program with the restart code.
    void displayScaleRestartNow()
    {
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        bool clicked = false;
        const int code = exitCodeOf([&] {
            emit QGuiApplication::primaryScreen()->logicalDotsPerInchChanged(144);
            const QList<MessageBox*> boxes = openBoxes();
            clicked = boxes.size() == 1 && clickButton(boxes.first(), QStringLiteral("Restart Now"));
        });
        QVERIFY(clicked);
        QCOMPARE(code, int(Application::Restart));
        QCOMPARE(NuvvTest::application().closeReason(), Application::Restart);
    }

    // Sleep stops the session's watch of the network once; waking up starts it again.
    void sleepStopsTheConnectionMonitoring()
    {
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        auto* reachability = new CountingReachability;
        factory->sessionManager()->setReachability(reachability);
        Application& app = NuvvTest::application();
        NuvvTest::LogCapture log;
        auto* watcher = new SleepWatcher(noBus());
        app.setSleepWatcher(watcher);
        emit watcher->goingToSleep();
        QCOMPARE(reachability->stops, 1);
        QCOMPARE(reachability->starts, 0);
        emit watcher->wakeUp();
        QCOMPARE(reachability->stops, 1);
        QCOMPARE(reachability->starts, 1);
    }

    // Two overlapping calls keep the computer awake until the last one ends.
    void callsKeepTheComputerAwake()
    {
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        Application& app = NuvvTest::application();
        app.setSleepInhibitor(new SleepInhibitor(noBus()));
        QVERIFY(!app.isSystemSleepDisabled());
        const QList<nuvv::ITalk*> sessions = nuvv::sim::sessions();
        QVERIFY(!sessions.isEmpty());
        const auto startCall = [engine = sessions.last()](const QString& id, const QString& remote) {
            nuvv::sim::CallSpec script;
            script.id = id;
            script.remoteJid = remote;
            script.incoming = true;
            nuvv::ICallInstance* call = nuvv::sim::createCall(engine, script);
            nuvv::sim::initiateCall(call);
            return call;
        };
        nuvv::ICallInstance* first = startCall(QStringLiteral("c1"), QStringLiteral("anna@talk.zubbapp.example"));
        QTRY_VERIFY(app.isSystemSleepDisabled());
        nuvv::ICallInstance* second = startCall(QStringLiteral("c2"), QStringLiteral("ben@talk.zubbapp.example"));
        QTRY_COMPARE(factory->mediaEngine()->callCount(), 2);
        nuvv::sim::destroyCall(first);
        QTRY_COMPARE(factory->mediaEngine()->callCount(), 1);
        QVERIFY(app.isSystemSleepDisabled());
        nuvv::sim::destroyCall(second);
        QTRY_VERIFY(!app.isSystemSleepDisabled());
    }

    // A call that began before the inhibitor was made (it comes with the login window's first
    // frame) keeps the computer awake all the same.
    void anInhibitorMadeDuringACallHoldsIt()
    {
        Application& app = NuvvTest::application();
        app.setSleepInhibitor(nullptr);
        app.setSystemSleepDisabled(true);
        auto* inhibitor = new SleepInhibitor(noBus());
        app.setSleepInhibitor(inhibitor);
        QVERIFY(inhibitor->isInhibited());
        app.setSystemSleepDisabled(false);
        QVERIFY(!inhibitor->isInhibited());
    }

    void quitAsksOnlyWhenTheSettingSaysSo()
    {
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        factory->settings()->setShowExitDialog(true);
        Application& app = NuvvTest::application();
        app.closeApp(Application::Quit);
        QTRY_COMPARE(openBoxes().size(), 1);
        MessageBox* box = openBoxes().first();
        QCOMPARE(box->text(), QStringLiteral("Quit %1").arg(QCoreApplication::applicationName()));
        QVERIFY(clickButton(box, QStringLiteral("No")));
        QTRY_VERIFY(openBoxes().isEmpty());
        QVERIFY(factory->sessionManager()->sessionState() != SessionManager::Shutdown);

        // A restart never asks.
        QCOMPARE(exitCodeOf([&] { app.closeApp(Application::Restart); }), int(Application::Restart));
        QCOMPARE(app.closeReason(), Application::Restart);
        QVERIFY(openBoxes().isEmpty());
    }

    void closingTheMainWindowHidesOrMinimisesIt_data()
    {
        QTest::addColumn<bool>("trayShown");
        QTest::addColumn<bool>("minimizeSetting");
        QTest::addColumn<bool>("minimized");
        QTest::newRow("tray: hide") << true << false << false;
        QTest::newRow("tray: minimise as set") << true << true << true;
        // Nothing would bring a hidden window back.
        QTest::newRow("no tray: minimise") << false << false << true;
        QTest::newRow("no tray: minimise as set") << false << true << true;
    }

    void closingTheMainWindowHidesOrMinimisesIt()
    {
        QFETCH(bool, trayShown);
        QFETCH(bool, minimizeSetting);
        QFETCH(bool, minimized);
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("dave@talk.zubbapp.example"));
        QVERIFY(factory);
        factory->settings()->setMinimizeToTaskbarOnClose(minimizeSetting);
        // The offscreen platform has no tray: a shown icon stands for a desktop with one.
        SystemTrayIcon* tray = NuvvTest::application().trayIcon();
        QVERIFY(tray);
        tray->trayIcon()->setVisible(trayShown);
        MainWindow* mainWindow = NuvvTest::application().mainWindow();
        QVERIFY(!mainWindow->close());
        QCOMPARE(mainWindow->isVisible(), minimized);
        QCOMPARE(mainWindow->isMinimized(), minimized);
        QVERIFY(NuvvTest::application().mainWindow());
        QCOMPARE(factory->sessionManager()->sessionState(), SessionManager::Connected);
    }

    // Signing out closes every open dialog and brings the login window back.
    void signOutRejectsDialogsAndShowsTheLoginWindow()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("erin@talk.zubbapp.example"));
        QVERIFY(factory);
        QDialog dialog;
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.show();
        factory->sessionManager()->setSessionState(SessionManager::LoggedOut);
        QCOMPARE(rejected.size(), 1);
        QVERIFY(!NuvvTest::application().mainWindow()->isVisible());
        QVERIFY(NuvvTest::application().loginWizard()->isVisible());
        QVERIFY(NuvvTest::application().loginWizard()->password().isEmpty());
    }

    // The desktop's idle seconds against the Away delay; 0 means the source cannot tell.
    void idleTimeTurnsAvailableIntoAway_data()
    {
        QTest::addColumn<uint>("minutes");
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<bool>("idle");
        QTest::newRow("at the limit") << 1u << 60u << true;
        QTest::newRow("above the limit") << 1u << 3600u << true;
        QTest::newRow("below the limit") << 1u << 59u << false;
        QTest::newRow("failing source") << 5u << 0u << false;
        QTest::newRow("failing source, no delay") << 0u << 0u << true;
    }

    void idleTimeTurnsAvailableIntoAway()
    {
        QFETCH(uint, minutes);
        QFETCH(uint, seconds);
        QFETCH(bool, idle);
        FixedIdleTime source;
        Application& app = NuvvTest::application();
        app.setIdleTimeSource(&source);
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(
            QStringLiteral("grace@talk.zubbapp.example"), [](Factory& f) { f.settings()->setAwayAuto(false); });
        QVERIFY(factory);
        // The engine reports the own presence shortly after the sign-in.
        QTRY_COMPARE_WITH_TIMEOUT(ownPresence(*factory), int(nuvv::STATUS_AVAILABLE), 5000);
        source.seconds = seconds;
        factory->settings()->setAwayAutoMinutes(minutes);
        factory->settings()->setAwayAuto(true);
        if (idle) {
            QTRY_COMPARE_WITH_TIMEOUT(ownPresence(*factory), int(nuvv::STATUS_AWAY), 5000);
            QVERIFY(app.isIdle());
            // Input returns.
            source.seconds = 0;
            if (minutes > 0) {
                QTRY_COMPARE_WITH_TIMEOUT(ownPresence(*factory), int(nuvv::STATUS_AVAILABLE), 5000);
                QVERIFY(!app.isIdle());
            }
        } else {
            QTest::qWait(2500);
            QCOMPARE(ownPresence(*factory), int(nuvv::STATUS_AVAILABLE));
            QVERIFY(!app.isIdle());
        }
        app.setIdleTimeSource(nullptr);
    }

    // Automatic Away watches only with its setting on and the own presence Available or Away;
    // each change of the idle state reaches the status controller once.
    void autoAwayWatchesAvailableAndAway_data()
    {
        QTest::addColumn<bool>("awayAuto");
        QTest::addColumn<int>("presence");
        QTest::addColumn<bool>("watching");
        // The presence once input returns: Busy stays, the rest is Available.
        QTest::addColumn<int>("back");
        const int available = nuvv::STATUS_AVAILABLE;
        QTest::newRow("available") << true << available << true << available;
        QTest::newRow("away") << true << int(nuvv::STATUS_AWAY) << true << available;
        QTest::newRow("busy") << true << int(nuvv::STATUS_BUSY) << false << int(nuvv::STATUS_BUSY);
        QTest::newRow("setting off") << false << available << false << available;
    }

    void autoAwayWatchesAvailableAndAway()
    {
        QFETCH(bool, awayAuto);
        QFETCH(int, presence);
        QFETCH(bool, watching);
        QFETCH(int, back);
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(
            QStringLiteral("grace@talk.zubbapp.example"), [](Factory& f) { f.settings()->setAwayAuto(false); });
        QVERIFY(factory);
        QTRY_COMPARE_WITH_TIMEOUT(ownPresence(*factory), int(nuvv::STATUS_AVAILABLE), 5000);
        factory->statusController()->setPresence(nuvv::STATUS_SHOW_TYPE(presence));
        QTRY_COMPARE_WITH_TIMEOUT(ownPresence(*factory), presence, 5000);
        factory->settings()->setAwayAutoMinutes(1);
        factory->settings()->setAwayAuto(awayAuto);

        FixedIdleTime source;
        AutoAway away(factory->settings(), factory->statusController(), &source);
        QSignalSpy changed(&away, &AutoAway::idleChanged);
        away.restart();
        QCOMPARE(away.isWatching(), watching);

        source.seconds = 60;
        away.check();
        away.check();
        QVERIFY(away.isIdle());
        QCOMPARE(changed.count(), 1);
        if (presence == nuvv::STATUS_AVAILABLE)
            QTRY_COMPARE_WITH_TIMEOUT(ownPresence(*factory), int(nuvv::STATUS_AWAY), 5000);
        source.seconds = 59;
        away.check();
        QVERIFY(!away.isIdle());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(ownPresence(*factory), back, 5000);

        // Its collaborators gone, it watches nothing.
        factory.reset();
        away.restart();
        QVERIFY(!away.isWatching());
        away.check();
        QCOMPARE(changed.count(), 2);
    }

    // A chosen Busy stops the idle timer: the presence never turns Away by itself.
    void busyNeverTurnsAway()
    {
        FixedIdleTime source;
        Application& app = NuvvTest::application();
        app.setIdleTimeSource(&source);
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(
            QStringLiteral("grace@talk.zubbapp.example"), [](Factory& f) { f.settings()->setAwayAuto(false); });
        QVERIFY(factory);
        QTRY_COMPARE_WITH_TIMEOUT(ownPresence(*factory), int(nuvv::STATUS_AVAILABLE), 5000);
        factory->settings()->setAwayAutoMinutes(1);
        factory->statusController()->setPresence(nuvv::STATUS_BUSY);
        QTRY_COMPARE(ownPresence(*factory), int(nuvv::STATUS_BUSY));
        source.seconds = 3600;
        factory->settings()->setAwayAuto(true);
        QTest::qWait(2500);
        QCOMPARE(ownPresence(*factory), int(nuvv::STATUS_BUSY));
        QVERIFY(!app.isIdle());

        // Back to Available with the delay already passed: Away follows within a tick.
        factory->statusController()->setPresence(nuvv::STATUS_AVAILABLE);
        QTRY_COMPARE_WITH_TIMEOUT(ownPresence(*factory), int(nuvv::STATUS_AWAY), 5000);
        app.setIdleTimeSource(nullptr);
    }

    // Print Screen released in one of the program's windows is reported once and taken.
    void printScreenIsReportedOnRelease()
    {
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        QWindow* window = NuvvTest::application().loginWizard()->windowHandle();
        QVERIFY(window);
        QSignalSpy detected(&NuvvTest::application(), &Application::screenshotDetected);
        QTest::keyPress(window, Qt::Key_Print);
        QCOMPARE(detected.size(), 0);
        QTest::keyRelease(window, Qt::Key_Print);
        QCOMPARE(detected.size(), 1);
        QTest::keyClick(window, Qt::Key_A);
        QCOMPARE(detected.size(), 1);
    }

    // Scale changes while the question is open give one question; an answer other than
    // Yes lets the next change ask again.
    void displayScaleChangeAsksForARestart()
    {
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        QScreen* screen = QGuiApplication::primaryScreen();
        emit screen->logicalDotsPerInchChanged(120);
        emit screen->logicalDotsPerInchChanged(144);
        QTRY_COMPARE(openBoxes().size(), 1);
        MessageBox* box = openBoxes().first();
        QCOMPARE(box->text(), QStringLiteral("Restart %1.").arg(QCoreApplication::applicationName()));
        NuvvTest::saveScreenshot(box, QStringLiteral("display-scale-question"));
        QVERIFY(clickButton(box, QStringLiteral("No")));
        QTRY_VERIFY(openBoxes().isEmpty());
        emit screen->logicalDotsPerInchChanged(96);
        QTRY_COMPARE(openBoxes().size(), 1);
        QVERIFY(clickButton(openBoxes().first(), QStringLiteral("No")));
        QTRY_VERIFY(openBoxes().isEmpty());
    }

    // A changed display adapter warns once per process; OK restarts.
    void videoDeviceChangeWarnsOnceAndRestarts()
    {
        VideoDeviceWatcherAction action(&NuvvTest::application());
        const auto warnings = [] {
            QList<MessageBox*> found;
            for (MessageBox* box : openBoxes()) {
                if (box->informativeText()
                    == QLatin1String("Video device has been disabled. Application will be restarted."))
                    found << box;
            }
            return found;
        };
        const int code = exitCodeOf([&] {
            action.deviceStatusChanged();
            action.deviceStatusChanged();
            QTimer::singleShot(200, [&] {
                if (warnings().size() == 1)
                    clickButton(warnings().first(), QStringLiteral("OK"));
            });
        });
        QCOMPARE(code, int(Application::Restart));
        QVERIFY(warnings().isEmpty());
        action.deviceStatusChanged();
        QTest::qWait(100);
        QVERIFY(warnings().isEmpty());
    }

    // The minute's look at the system zone announces a change once.
    void timeZoneChangeIsAnnouncedOnce()
    {
        Application& app = NuvvTest::application();
        const QByteArray before = qgetenv("TZ");
        const QByteArray zone = QTimeZone::systemTimeZoneId() == "Pacific/Kiritimati" ? "Pacific/Pago_Pago"
                                                                                      : "Pacific/Kiritimati";
        QSignalSpy changed(&app, &Application::systemTimeZoneChanged);
        QVERIFY(QMetaObject::invokeMethod(&app, "checkTimeZone"));
        QCOMPARE(changed.size(), 0);
        qputenv("TZ", zone);
        QVERIFY(QMetaObject::invokeMethod(&app, "checkTimeZone"));
        QVERIFY(QMetaObject::invokeMethod(&app, "checkTimeZone"));
        QCOMPARE(changed.size(), 1);
        if (before.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", before);
        QVERIFY(QMetaObject::invokeMethod(&app, "checkTimeZone"));
        QCOMPARE(changed.size(), 2);
    }

    // The birthday controller hears the zone change by the signal's name: a birthday that
    // is today only in the new zone is counted then.
    void birthdayCountFollowsTheTimeZone()
    {
        const QByteArray before = qgetenv("TZ");
        setTimeZone("UTC");
        Application& app = NuvvTest::application();
        QVERIFY(QMetaObject::invokeMethod(&app, "checkTimeZone"));
        // 20:00 UTC on 13 May is already 14 May in India.
        Clock::setForTest(QDateTime(QDate(2026, 5, 13), QTime(20, 0), Qt::UTC));
        const QString anna = QStringLiteral("anna@talk.zubbapp.example");
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("hugo@talk.zubbapp.example"));
        QVERIFY(factory);
        BirthdayController* birthdays = factory->birthdayController();
        // The login's own lists come in before a page of chats: handed in earlier, these
        // would be replaced by them.
        QSignalSpy page(factory->talk(), &talk::Talk::fetchedConversationsReceived);
        factory->talk()->fetchConversations();
        QVERIFY(page.wait());
        NuvvTest::receiveRoster(NuvvTest::newestEngineSession(), {{anna, 3}}, {}, 5000);
        NuvvTest::cacheBirthdays(factory->accountsController(), {{anna, Backend::Account::Birthday{14, 5, 1990}}},
                                 5001);
        QTest::qWait(500);
        QCOMPARE(birthdays->unreadCount(), 0u);

        setTimeZone("Asia/Kolkata");
        QVERIFY(QMetaObject::invokeMethod(&app, "checkTimeZone"));
        const bool counted = QTest::qWaitFor([&] { return birthdays->unreadCount() == 1u; }, 5000);
        setTimeZone(before);
        QVERIFY(QMetaObject::invokeMethod(&app, "checkTimeZone"));
        Clock::resetForTest();
        QVERIFY(counted);
        QCOMPARE(birthdays->birthdays(), QStringList{anna});
    }

    // The first window of a process is placed by the stored geometry, kept on the screen.
    void mainWindowGeometry_data()
    {
        QTest::addColumn<WindowGeometry>("stored");
        QTest::addColumn<bool>("rightEdgeDefault");
        WindowGeometry none;
        QTest::newRow("nothing stored") << none << true;
        WindowGeometry offScreen;
        offScreen.x = -5000;
        offScreen.y = 9000;
        offScreen.width = 0.5;
        offScreen.height = 0.5;
        QTest::newRow("off screen") << offScreen << false;
    }

    void mainWindowGeometry()
    {
        QFETCH(WindowGeometry, stored);
        QFETCH(bool, rightEdgeDefault);
        std::unique_ptr<Factory> factory =
            NuvvTest::signedInApplication(QStringLiteral("frank@talk.zubbapp.example"), [&](Factory& f) {
                f.settings()->saveGeometry(Application::rosterWindowKey, stored);
            });
        QVERIFY(factory);
        MainWindow* mainWindow = NuvvTest::application().mainWindow();
        const QRect available = mainWindow->screen()->availableGeometry();
        if (available.width() < mainWindow->minimumSizeHint().width()
            || available.height() < mainWindow->minimumSizeHint().height())
            QSKIP("The screen is smaller than the window can be");
        QVERIFY2(available.contains(mainWindow->geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                .arg(mainWindow->x())
                                .arg(mainWindow->y())
                                .arg(mainWindow->width())
                                .arg(mainWindow->height())
                                .arg(available.width())
                                .arg(available.height())));
        if (rightEdgeDefault) {
            // Placed a pixel short of the right edge; its pages may still widen it by that pixel.
            QVERIFY(mainWindow->frameGeometry().right() >= available.right() - 1);
            QCOMPARE(mainWindow->frameGeometry().height(), available.height());
        } else {
            // Pulled up to the bottom edge, within the frame's margin.
            QVERIFY(available.bottom() - mainWindow->geometry().bottom() <= 4);
        }
    }

    // Quitting during a first sign-in's onboarding keeps no geometry of the main window,
    // which was never shown: the next sign-in opens it as a first start does.
    void aWindowNeverShownKeepsNoGeometry()
    {
        const QString jid = QStringLiteral("unshown@talk.zubbapp.example");
        const QString password = NuvvTest::prepareSignIn(jid);
        QVERIFY(NuvvTest::forgetStoredLogin());
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        factory->settings()->setShowExitDialog(false);
        factory->settings()->saveGeometry(Application::rosterWindowKey, WindowGeometry());
        LoginWizard* wizard = NuvvTest::application().loginWizard();
        wizard->setUserName(jid);
        wizard->setPassword(password);
        emit wizard->loginRequested();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentPage(), LoginWizard::PersonalInfo, 10000);
        QVERIFY(!NuvvTest::application().mainWindow()->isVisible());
        QCOMPARE(exitCodeOf([] { NuvvTest::application().closeApp(Application::Quit); }), int(Application::Quit));
        const WindowGeometry kept = factory->settings()->restoreGeometry(Application::rosterWindowKey, {});
        QVERIFY2(!(kept.width > 0) && !(kept.height > 0),
                 qPrintable(QStringLiteral("%1x%2").arg(kept.width).arg(kept.height)));
    }

    // A damaged cache of the signing-in account is reported once and rebuilt empty.
    void damagedAccountCacheIsReset()
    {
        const QString history = Util::appPath(Util::History);
        QDir().mkpath(history);
        QFile damaged(QDir(history).filePath(QStringLiteral("gina.db")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, '\x5a'));
        damaged.close();

        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("gina@talk.zubbapp.example"));
        QVERIFY(factory);
        // The message stays up through the sign-out and sign-in that the reset brings, until
        // the user closes it.
        const auto resetMessages = [] {
            QList<MessageBox*> found;
            for (MessageBox* box : openBoxes()) {
                if (box->text() == QStringLiteral("Reset %1").arg(QCoreApplication::applicationName()))
                    found << box;
            }
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(resetMessages().size(), 1, 5000);
        QTest::qWait(200);
        QCOMPARE(resetMessages().size(), 1);
        // Opened over the login window, it goes over the main window that took its place.
        QVERIFY(resetMessages().first()->isVisible());
        QCOMPARE(resetMessages().first()->parentWidget(), NuvvTest::application().mainWindow());
        QVERIFY(clickButton(resetMessages().first(), QStringLiteral("OK")));
        QTRY_VERIFY(resetMessages().isEmpty());
        QVERIFY(factory->accountsController()->isInitialized());
        QVERIFY(factory->accountsController()->accounts().isEmpty());
    }

    // A file where the history folder belongs, as in a home that cannot be written; a folder
    // where the account's history file belongs. The sign-in would wait for it for ever.
    void unusableHistoryStoreEndsTheStart_data()
    {
        QTest::addColumn<bool>("folderBlocked");
        QTest::newRow("file in place of the folder") << true;
        QTest::newRow("folder in place of the file") << false;
    }

    // Runs last: the application stays without a usable session.
    void unusableHistoryStoreEndsTheStart()
    {
        QFETCH(bool, folderBlocked);
        const QString jid = QStringLiteral("hana%1@talk.zubbapp.example").arg(folderBlocked);
        const QString history = Util::plannedPath(Util::History);
        const QString database = QDir(history).filePath(jid.section(QLatin1Char('@'), 0, 0) + QStringLiteral(".db"));
        if (folderBlocked) {
            QVERIFY(QDir(history).removeRecursively());
            QVERIFY(NuvvTest::writeBytes(history, "not a folder"));
        } else {
            QVERIFY(QDir().mkpath(database + QStringLiteral("/keep")));
        }
        const QString password = NuvvTest::prepareSignIn(jid);
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication();
        QVERIFY(factory);
        LoginWizard* wizard = NuvvTest::application().loginWizard();

        NuvvTest::LogCapture log;
        QString shown;
        const int code = exitCodeOf([&] {
            wizard->setUserName(jid);
            wizard->setPassword(password);
            emit wizard->loginRequested();
            answerCriticalBox(factory.get(), &shown);
        });
        QCOMPARE(code, int(Application::StoreFailedExitCode));
        QVERIFY2(shown.contains(QDir::toNativeSeparators(history)), qPrintable(shown));
        QCOMPARE(log.messages().filter(QRegularExpression("^critical: The history store cannot be opened")).size(),
                 1);
        QVERIFY(!factory->accountsController()->isInitialized());
        QVERIFY(folderBlocked ? QFile::remove(history) : QDir(database).removeRecursively());
        factory->sessionManager()->logout();
        factory.reset();
    }
};

NUVV_TEST_MAIN_IMPL(Application, TestApplication)
#include "tst_application.moc"
