/*
 * Checks that the parts of the client's shell are connected: tray icon, menu bar, dialogs, call
 * areas and session. Each test signs in, holds the returned factory until its end, and reaches the
 * main window or the tray through the application object. Input comes as key presses, triggered
 * actions, or signals emitted in place of their real sender; the outcome is read from the visible
 * top-level windows, the widgets or the settings. Those window lists cover the whole process, so
 * dialogs must not outlive their test.
 */
#include "testmain.h"

#include "grabhelpers.h"
#include "screenshots.h"
#include "signedinapplication.h"
#include "support/core/contactfixture.h"
#include "support/talk/engineaccount.h"
#include "toplevelwidgets.h"

#include "birthdaycontroller.h"
#include "chat_v2/callwidget.h"
#include "chat_v2/conferencecallareawidget.h"
#include "chat_v2/singlecallareawidget.h"
#include "mainwindow/pages/conversationspage.h"
#include "settings/settingsdialog.h"
#include "shell/aboutdialog.h"
#include "shell/menubar.h"
#include "shell/proxycredentialsdialog.h"
#include "shell/systemtrayicon.h"
#include "talk/talk.h"
#include "widgets/applicationstyle.h"
#include "widgets/messagebox.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

using NuvvTest::visibleTopLevels;

class TestShellWiring : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test, a failed one included. A failed check returns early and
    // can leave its dialog open, which would upset the next test's count of exactly one window.
    void cleanup()
    {
        NuvvTest::closeVisibleDialogs();
    }

    void trayFollowsTheSession()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("tray@talk.zubbapp.example"));
        QVERIFY(factory);
        SystemTrayIcon* tray = NuvvTest::application().trayIcon();
        QVERIFY(tray);
        QVERIFY(!tray->isAnimating());
        QVERIFY(tray->signOutAction()->isVisible());
        // Shown where the desktop has a tray; the offscreen platform has none.
        QCOMPARE(tray->trayIcon()->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    }

    // A left click brings the window back; the context click only opens the menu.
    void trayClicksAndEntries()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("tray@talk.zubbapp.example"));
        QVERIFY(factory);
        SystemTrayIcon* tray = NuvvTest::application().trayIcon();
        MainWindow* window = NuvvTest::application().mainWindow();
        // The close entry only hides the window and leaves the client running, so the tray can
        // bring it back.
        tray->closeAction()->trigger();
        QVERIFY(!window->isVisible());
        // The context click comes first, while the window is hidden; after the left click a window
        // wrongly brought back could not be told apart.
        emit tray->activated(QSystemTrayIcon::Context);
        QVERIFY(!window->isVisible());
        emit tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());
        tray->closeAction()->trigger();
        tray->openAction()->trigger();
        QVERIFY(window->isVisible());

        tray->signOutAction()->trigger();
        // Read as soon as trigger() returns, so the question has to be open by then and must not
        // block in an event loop of its own.
        QList<MessageBox*> boxes = visibleTopLevels<MessageBox>();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first()->text().startsWith(QStringLiteral("Sign out")));
        // Rejected so that the session stays signed in for the quit entry below.
        boxes.first()->reject();

        // Turned on explicitly so that quitting asks first; rejecting that question keeps the test
        // process running.
        factory->settings()->setShowExitDialog(true);
        tray->quitAction()->trigger();
        QTRY_COMPARE(visibleTopLevels<MessageBox>().size(), 1);
        QVERIFY(visibleTopLevels<MessageBox>().first()->text().startsWith(QStringLiteral("Quit")));
        visibleTopLevels<MessageBox>().first()->reject();
    }

    // The tray's number is the engine's unread conversations plus the unseen birthdays.
    void trayCountsUnreadChatsAndBirthdays()
    {
        const QString me = QStringLiteral("counted@talk.zubbapp.example");
        const QString anna = QStringLiteral("anna.counts@talk.zubbapp.example");
        const QString ben = QStringLiteral("ben.counts@talk.zubbapp.example");
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(me);
        QVERIFY(factory);
        SystemTrayIcon* tray = NuvvTest::application().trayIcon();
        QCOMPARE(tray->unreadCount(), 0u);
        // Fetched before anna signs in, while the newest engine session is still this client's
        // own. The roster below is handed to it directly.
        nuvv::ITalk* engine = NuvvTest::newestEngineSession();

        nuvv::sim::addAccount(anna, QStringLiteral("anna-secret"));
        nuvv::sim::addContacts(me, anna);
        NuvvTest::EngineAccount annaSession;
        QCOMPARE(annaSession.signIn(anna, QStringLiteral("anna-secret")), int(nuvv::NUVV_TALK_ERROR_NONE));
        // Two messages in one conversation: the count expected below is 1, as it counts
        // conversations and not messages.
        annaSession.sendText(me, QStringLiteral("m1"), QStringLiteral("Are you coming?"));
        annaSession.sendText(me, QStringLiteral("m2"), QStringLiteral("Hello?"));
        QTRY_COMPARE_WITH_TIMEOUT(factory->talk()->unreadConversationsCount(), 1u, 10000);
        QTRY_COMPARE(tray->unreadCount(), 1u);

        // The login's own lists come in before a page of chats: handed in earlier, these
        // would be replaced by them.
        QSignalSpy page(factory->talk(), &talk::Talk::fetchedConversationsReceived);
        // The spy is connected before the request, so an answer that comes quickly is not missed.
        factory->talk()->fetchConversations();
        QVERIFY(page.wait());
        // Ben's birthday is today.
        const QDate today = QDate::currentDate();
        NuvvTest::receiveRoster(engine, {{ben, 3}}, {}, 9000);
        // Day and month come from the one date read above, so they cannot fall on different sides
        // of midnight.
        NuvvTest::cacheBirthdays(factory->accountsController(),
                                 {{ben, Backend::Account::Birthday{today.day(), today.month(), 1990}}}, 9001);
        QTRY_COMPARE_WITH_TIMEOUT(factory->birthdayController()->unreadCount(), 1u, 10000);
        // One unread conversation and one birthday make 2.
        QTRY_COMPARE(tray->unreadCount(), 2u);
    }

    // The main window's menu bar follows the colour scheme.
    void menuBarTakesTheSchemeColours_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::newRow("misty") << int(ApplicationStyle::Misty);
        QTest::newRow("onyx") << int(ApplicationStyle::Onyx);
    }

    void menuBarTakesTheSchemeColours()
    {
        QFETCH(int, scheme);
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("menus@talk.zubbapp.example"));
        QVERIFY(factory);
        MainWindow* window = NuvvTest::application().mainWindow();
        MenuBar* bar = window->menuBarWidget();
        // The scheme is changed in the settings and not on the bar, so the whole path from the
        // setting to the widget's palette is covered.
        factory->settings()->setColorScheme(scheme);
        const auto colorScheme = ApplicationStyle::ColorScheme(scheme);
        // Taken from the window's background role, so the bar has to match the window it sits in.
        const QColor background = ApplicationStyle::colorSchemeColor(colorScheme, window->backgroundRole());
        const QColor text = ApplicationStyle::colorSchemeColor(colorScheme, QPalette::WindowText);
        // Only the background is waited for; the text colour must have come with the same palette
        // change.
        QTRY_COMPARE(bar->palette().color(bar->backgroundRole()), background);
        QCOMPARE(bar->palette().color(bar->foregroundRole()), text);
        // The bar's free end, right of its last menu, is painted in the background colour.
        const QImage painted = GrabHelpers::grab(bar);
        // The position is worked out from the image's own size, so it holds at any scale factor:
        // in an image 900 wide and 24 high it is pixel (897, 12). The tolerance of 8 allows for
        // small colour differences.
        QVERIFY(GrabHelpers::sameColor(painted.pixelColor(painted.width() - 3, painted.height() / 2), background, 8));
    }

    void settingsAndBlockedContactsOpenTheOneDialog()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("menus@talk.zubbapp.example"));
        QVERIFY(factory);
        MainWindow* window = NuvvTest::application().mainWindow();
        window->activateMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QList<SettingsDialog*> dialogs = visibleTopLevels<SettingsDialog>();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->currentPage(), SettingsDialog::General);
        NuvvTest::menuEntry(window->menuBarWidget(), QStringLiteral("Blocked Contacts..."))->trigger();
        // Comparing the lists compares pointers: the same dialog is still there and no second one
        // has joined it.
        QCOMPARE(visibleTopLevels<SettingsDialog>(), dialogs);
        QCOMPARE(dialogs.first()->currentPage(), SettingsDialog::BlockedContacts);
    }

    // "Go to the settings" in a call area's no-headphones question opens the Audio page.
    void callAreaSettingsRequestOpensTheAudioPage()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("menus@talk.zubbapp.example"));
        QVERIFY(factory);
        MainWindow* window = NuvvTest::application().mainWindow();
        const QList<CallWidget*> callWidgets = window->conversationsPage()->findChildren<CallWidget*>();
        QVERIFY(!callWidgets.isEmpty());
        for (AbstractCallAreaWidget* area : std::initializer_list<AbstractCallAreaWidget*>{
                 callWidgets.first()->singleCallArea(), callWidgets.first()->conferenceCallArea()}) {
            // Without this the second round would find the first round's dialog already on the
            // Audio page and prove nothing about its own call area.
            NuvvTest::closeVisibleDialogs();
            emit area->openSettings();
            const QList<SettingsDialog*> dialogs = visibleTopLevels<SettingsDialog>();
            QCOMPARE(dialogs.size(), 1);
            QCOMPARE(dialogs.first()->currentPage(), SettingsDialog::Audio);
        }
    }

    void choosingALanguageAsksToRestart()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("menus@talk.zubbapp.example"));
        QVERIFY(factory);
        MenuBar* bar = NuvvTest::application().mainWindow()->menuBarWidget();
        emit bar->languageChanged(QStringLiteral("de"));
        QTRY_COMPARE(visibleTopLevels<MessageBox>().size(), 1);
        QVERIFY(visibleTopLevels<MessageBox>().first()->text().startsWith(QStringLiteral("Restart")));
        visibleTopLevels<MessageBox>().first()->reject();
        // Rejecting the question declines only the restart; the chosen language is stored all the
        // same.
        QTRY_COMPARE(factory->settings()->language(), QStringLiteral("de"));
        // Put back so that "de" does not stay in the settings, as the tests find menu entries and
        // questions by their English texts.
        factory->settings()->setLanguage(QStringLiteral("en"));
    }

    // One about dialog at a time; a closed one is built anew.
    void aboutFromTheHelpMenu()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("menus@talk.zubbapp.example"));
        QVERIFY(factory);
        MenuBar* bar = NuvvTest::application().mainWindow()->menuBarWidget();
        QAction* about = NuvvTest::menuEntry(bar, "About " + QCoreApplication::applicationName());
        about->trigger();
        about->trigger();
        QList<AboutDialog*> dialogs = visibleTopLevels<AboutDialog>();
        QCOMPARE(dialogs.size(), 1);
        QPointer<AboutDialog> first = dialogs.first();
        first->close();
        // The dialog deletes itself after closing. The entry is triggered again only once it is
        // gone, so the dialog counted afterwards is a new one.
        QTRY_VERIFY(!first);
        about->trigger();
        QCOMPARE(visibleTopLevels<AboutDialog>().size(), 1);
    }

    // A second request while the dialog is open keeps the first proxy.
    void proxyAskingForCredentials()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("menus@talk.zubbapp.example"));
        QVERIFY(factory);
        SessionManager* session = factory->sessionManager();
        // Both requests are emitted before the dialog is answered, so the second one meets an open
        // dialog.
        emit session->proxyAuthenticationRequired(QNetworkProxy(QNetworkProxy::HttpProxy, "first.example", 3128));
        emit session->proxyAuthenticationRequired(QNetworkProxy(QNetworkProxy::HttpProxy, "second.example", 8080));
        QList<ProxyCredentialsDialog*> dialogs = visibleTopLevels<ProxyCredentialsDialog>();
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(dialogs.first()->findChild<QLabel*>("proxyLabel")->text().endsWith("first.example:3128"));
        dialogs.first()->findChild<QLineEdit*>("userField")->setText("ann");
        dialogs.first()->findChild<QLineEdit*>("passwordField")->setText("pw");
        dialogs.first()->accept();
        // Accepting joins the proxy that asked with the typed name and password and stores the
        // result in the session.
        QCOMPARE(session->proxy().hostName(), QStringLiteral("first.example"));
        QCOMPARE(session->proxy().user(), QStringLiteral("ann"));
        QCOMPARE(session->proxy().password(), QStringLiteral("pw"));
        // Removed again so that no later connection of this session goes to the made-up host.
        session->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    void screenshotOfTheMainWindowWithAMenuOpen()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("menus@talk.zubbapp.example"));
        QVERIFY(factory);
        MainWindow* window = NuvvTest::application().mainWindow();
        window->resize(900, 600);
        MenuBar* bar = window->menuBarWidget();
        QMenu* menu = bar->actions().first()->menu();
        // Opens the first menu without the mouse. The menu is a window of its own, so a picture of
        // the main window would not contain it, and the two are drawn into one image below.
        bar->setActiveAction(bar->actions().first());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QPoint offset = menu->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint());
        // Large enough for both: with a window of 900 by 600 and a menu of 200 by 650 at offset
        // (0, 24), the image becomes 900 by 674.
        QImage shot(window->size().expandedTo(QSize(offset.x(), offset.y()) + menu->size()), QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, which would show wherever neither widget
        // paints.
        shot.fill(Qt::white);
        {
            // The inner block ends the painter, and with it the drawing on the image, before the
            // image is saved.
            QPainter painter(&shot);
            window->render(&painter);
            menu->render(&painter, offset);
        }
        menu->close();
        QVERIFY(shot.save(NuvvTest::screenshotFolder() + QStringLiteral("/mainwindow-menu-open.png")));
    }
};

NUVV_TEST_MAIN_IMPL(Application, TestShellWiring)
#include "tst_shellwiring.moc"
