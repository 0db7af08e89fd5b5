/*
 * Checks the menu bar from outside: each test builds a MenuBar, drives it through its setters, its
 * actions or key presses, and reads back entry texts, visibility, enabled and checked states,
 * signals and the URLs it asks to open. The helpers find entries by their shown text, so a renamed
 * entry fails its tests. The translations folder on disk is state the tests share: which languages
 * the bar offers depends on the .qm files in it, so it is emptied before each test and filled by
 * those that need a language. Tests that open pages create the factory before the bar and catch
 * the URLs instead of launching anything.
 */
#include "testmain.h"

#include "logcapture.h"
#include "screenshots.h"
#include "signedin.h"
#include "urlcatcher.h"

#include "shell/menubar.h"
#include "util/apppath.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

// The path must follow the bar's own naming, as languagesResourceListsTwentyThree compares the
// two: "de" gives nuvv_de.qm in the translations folder.
QString installedFile(const QString& code)
{
    return Util::appPath(Util::Translations) + QStringLiteral("/nuvv_%1.qm").arg(code);
}

// Copies a fixture into the folder the bar looks in. A failed QVERIFY leaves only this helper: the
// test is marked as failed, but its caller runs on.
void install(const QString& code)
{
    // QFile::copy does not overwrite, so a file left at the target would make it fail.
    QFile::remove(installedFile(code));
    QVERIFY(QFile::copy(QStringLiteral(TRANSLATIONS_FIXTURE "/nuvv_%1.qm").arg(code), installedFile(code)));
}

// Clears every .qm file in the folder, whoever put it there. The names are listed before the first
// removal, so deleting does not disturb the loop.
void uninstallAll()
{
    QDir folder(Util::appPath(Util::Translations));
    for (const QString& name : folder.entryList({QStringLiteral("*.qm")}, QDir::Files))
        folder.remove(name);
}

// The bar's entry with that text (ampersands ignored), searched through every menu.
QAction* entry(const MenuBar& bar, const QString& text)
{
    // The search is recursive and also meets the actions that stand for menus, so titles such as
    // "Tools" or "Online Status" are found too. The first match wins; text() returns a copy, so
    // stripping the ampersands leaves the action as it is.
    for (QAction* action : bar.findChildren<QAction*>()) {
        if (action->text().remove(QLatin1Char('&')) == text)
            return action;
    }
    return nullptr;
}

// Looks only at the bar's top level, so a nested menu such as the language menu is not found here.
// The result is null when no title matches.
QMenu* menu(const MenuBar& bar, const QString& title)
{
    for (QAction* action : bar.actions()) {
        if (action->text().remove(QLatin1Char('&')) == title)
            return action->menu();
    }
    return nullptr;
}

// Texts come in menu order and keep their ampersands, unlike in entry(), so expectations must be
// written as "&Quit". An action's visibility is its own flag, so the menu need not be open.
QStringList visibleTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// Catches what the desktop services are asked to open while it exists.
struct CaughtUrls
{
    // The handlers apply to the whole process and call the catcher's "open" slot by name. The
    // "file" scheme is needed for local folders and pages, which would otherwise open in the
    // desktop's own programs.
    CaughtUrls()
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    }
    // Ends the catching with this object's scope, so one test's handlers do not reach into the
    // next. The body runs while the catcher still exists.
    ~CaughtUrls()
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    NuvvTest::UrlCatcher catcher;
};

} // namespace

// Qt Test runs initTestCase once, and init before each test and again before each row of a test
// with a _data function.
class TestMenuBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before any bar exists, because entry texts contain these names: "Sign Out
        // ZubbAppBeta", "Visit zubbapp.test".
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        QCoreApplication::setOrganizationName(QStringLiteral("ZubbApp"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("zubbapp.test"));
    }

    void init()
    {
        // Installed files outlive the bar and the test that copied them.
        uninstallAll();
    }

    void languagesResourceListsTwentyThree()
    {
        MenuBar bar;
        const QList<MenuBar::Language> languages = bar.languages();
        QCOMPARE(languages.size(), 23);
        QCOMPARE(languages.first().code, QStringLiteral("en"));
        QCOMPARE(languages.first().name, QStringLiteral("English (English)"));
        QCOMPARE(languages.at(7).code, QStringLiteral("zh_CN"));
        QCOMPARE(languages.last().name, QStringLiteral("বাংলা/বঙ্গ (Bengali)"));
        for (const MenuBar::Language& language : languages) {
            // No translation is installed here, so this flag does not depend on the file being
            // present; whether the menu shows a language is a separate matter.
            QVERIFY(language.visible);
            QCOMPARE(language.file, QDir::toNativeSeparators(installedFile(language.code)));
        }
    }

    // Without translations the Tools menu offers only the settings; a file installed while
    // the program runs shows its language the next time the menu opens.
    void languagesFollowTheInstalledFiles()
    {
        MenuBar bar;
        QMenu* tools = menu(bar, QStringLiteral("Tools"));
        QVERIFY(tools);
        QCOMPARE(visibleTexts(tools), QStringList{QStringLiteral("Settings...")});

        install(QStringLiteral("de"));
        // Stands in for the user opening the menu: the signal is what makes the bar look at the
        // folder again, without a popup on the screen.
        emit tools->aboutToShow();
        QCOMPARE(visibleTexts(tools), (QStringList{QStringLiteral("Change Language"), QStringLiteral("Settings...")}));
        QCOMPARE(visibleTexts(bar.languageMenu()), QStringList{QStringLiteral("Deutsch (German)")});
        QCOMPARE(bar.languageAction(QStringLiteral("de"))->toolTip(), QStringLiteral("Deutsch (German)"));
    }

    void choosingALanguageReportsItsCode()
    {
        install(QStringLiteral("de"));
        MenuBar bar;
        QSignalSpy changed(&bar, &MenuBar::languageChanged);
        bar.languageAction(QStringLiteral("de"))->trigger();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("de"));
    }

    void rightToLeftMarksTheBracket()
    {
        QWidget parent;
        parent.setLayoutDirection(Qt::RightToLeft);
        MenuBar bar(&parent);
        // U+200F, the right-to-left mark, goes before the bracket when the bar inherits a
        // right-to-left direction from its parent. Index 6 is Arabic in the order of the languages
        // list.
        QCOMPARE(bar.languages().at(6).name, QString::fromUtf8("العربية ") + QChar(0x200F) + QStringLiteral("(Arabic)"));
        MenuBar leftToRight;
        QCOMPARE(leftToRight.languages().at(6).name, QString::fromUtf8("العربية (Arabic)"));
    }

    void currentLanguage()
    {
        install(QStringLiteral("de"));
        install(QStringLiteral("ar"));
        MenuBar bar;
        bar.setCurrentLanguage(QStringLiteral("de"));
        QVERIFY(bar.languageAction(QStringLiteral("de"))->isChecked());
        // An unknown code changes nothing: German stays checked. A known one, as below, moves the
        // check.
        bar.setCurrentLanguage(QStringLiteral("xx"));
        QVERIFY(bar.languageAction(QStringLiteral("de"))->isChecked());
        bar.setCurrentLanguage(QStringLiteral("ar"));
        QVERIFY(!bar.languageAction(QStringLiteral("de"))->isChecked());

        // With nothing chosen before, an unknown code leaves every language unchecked; there is no
        // fallback to English.
        MenuBar fresh;
        fresh.setCurrentLanguage(QStringLiteral("xx"));
        for (const MenuBar::Language& language : fresh.languages())
            QVERIFY(!fresh.languageAction(language.code)->isChecked());
    }

    // "missing" never creates the file, "malformed" is JSON cut off in the middle, and "no array"
    // is valid JSON with an object at the top. All three must end in the same way.
    void brokenLanguagesFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("malformed") << QByteArray("[{\"langCode\": \"de\",") << true;
        QTest::newRow("no array") << QByteArray("{\"langCode\": \"de\"}") << true;
    }

    void brokenLanguagesFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        // With a translation present, the hidden language menu can only come from the empty
        // language list.
        install(QStringLiteral("de"));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("languages.json"));
        if (exists) {
            // The file closes at the end of this block, which writes the content out before the
            // bar reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Must exist before the bar, as the warning is logged during construction.
        NuvvTest::LogCapture log;
        MenuBar bar(nullptr, path);
        QCOMPARE(log.messages().filter(QStringLiteral("warning: ")).size(), 1);
        QVERIFY(bar.languages().isEmpty());
        QVERIFY(!bar.languageMenu()->menuAction()->isVisible());
    }

    void disablingKeepsTheAlwaysAvailableEntries()
    {
        install(QStringLiteral("de"));
        MenuBar bar;
        bar.setMenuBarActionsEnabled(false);
        // The titles of the top-level menus are in this list as well: a disabled menu would put
        // its enabled entries out of reach.
        const QStringList enabled{"Quit",         "Close",           "Sign Out ZubbAppBeta", "Settings...",
                                  "Send Bug Report...", "Reset ZubbAppBeta", "Open Logs Folder", "About ZubbAppBeta",
                                  "ZubbAppBeta",  "Contacts",        "Tools",                "Help"};
        for (const QString& text : enabled) {
            QAction* action = entry(bar, text);
            QVERIFY2(action, qPrintable(text));
            QVERIFY2(action->isEnabled(), qPrintable(text));
        }
        const QStringList disabled{"Website", "Buy ZubbApp Credit", "Donate or Cashout", "INVITE new members to ZubbApp",
                                   "Blocked Contacts...", "Visit " + QCoreApplication::organizationDomain(),
                                   "Get Help", "Online Status", "Available", "Away", "Busy"};
        for (const QString& text : disabled) {
            QAction* action = entry(bar, text);
            QVERIFY2(action, qPrintable(text));
            QVERIFY2(!action->isEnabled(), qPrintable(text));
        }
        // German is installed, so it is the switch that disables it, not a lack of its file.
        QVERIFY(!bar.languageAction(QStringLiteral("de"))->isEnabled());
        QVERIFY(!bar.languageMenu()->menuAction()->isEnabled());

        bar.setMenuBarActionsEnabled(true);
        QVERIFY(entry(bar, QStringLiteral("Website"))->isEnabled());
    }

    void rosterEntriesHide()
    {
        MenuBar bar;
        QMenu* application = menu(bar, QStringLiteral("ZubbAppBeta"));
        QVERIFY(application);
        bar.setRosterActionsVisible(false);
        QCOMPARE(visibleTexts(application), QStringList{QStringLiteral("&Quit")});
        // Separators must go along with the entries, or stray lines would remain around Quit.
        for (QAction* action : application->actions())
            QVERIFY(!action->isSeparator() || !action->isVisible());
        QVERIFY(!entry(bar, QStringLiteral("Send Bug Report..."))->isVisible());
        bar.setRosterActionsVisible(true);
        QCOMPARE(visibleTexts(application).size(), 7);
    }

    void settingsEntryRenamedForProxy()
    {
        MenuBar bar;
        // Only the text changes; the shortcut stays. After this, entry() no longer finds the
        // action as "Settings...".
        bar.changeSettingsText();
        QCOMPARE(bar.settingsAction()->text(), QStringLiteral("Proxy"));
        QCOMPARE(bar.settingsAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    }

    void shortcutsReachTheirEntries_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("signal");
        QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << "quit";
        QTest::newRow("Ctrl+Shift+S") << int(Qt::Key_S) << "settings";
        QTest::newRow("Ctrl+Shift+I") << int(Qt::Key_I) << "invite";
    }

    // Each press is checked against all three spies, so one that also reaches another entry fails.
    // For "settings" the counts must be 0, 1 and 0.
    void shortcutsReachTheirEntries()
    {
        QFETCH(int, key);
        QFETCH(QString, signal);
        QMainWindow window;
        auto* bar = new MenuBar(&window);
        window.setMenuBar(bar);
        window.show();
        // Window shortcuts act only in the active window, so the key must wait until it is.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy quit(bar, &MenuBar::quitClicked);
        QSignalSpy settings(bar, &MenuBar::settingsClicked);
        QSignalSpy invite(entry(*bar, QStringLiteral("INVITE new members to ZubbApp")), &QAction::triggered);
        const Qt::KeyboardModifiers modifiers =
            key == Qt::Key_Q ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier;
        QTest::keyClick(&window, Qt::Key(key), modifiers);
        QCOMPARE(quit.count(), signal == QLatin1String("quit") ? 1 : 0);
        QCOMPARE(settings.count(), signal == QLatin1String("settings") ? 1 : 0);
        QCOMPARE(invite.count(), signal == QLatin1String("invite") ? 1 : 0);
    }

    void webEntriesOpenTheirPages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");
        QTest::newRow("Website") << "Website" << int(SessionManager::Profile);
        QTest::newRow("Buy Credit") << "Buy ZubbApp Credit" << int(SessionManager::BuyCredit);
        QTest::newRow("Donate or Cashout") << "Donate or Cashout" << int(SessionManager::Cashout);
        QTest::newRow("Invite") << "INVITE new members to ZubbApp" << int(SessionManager::InviteEmail);
        QTest::newRow("Visit") << "Visit" << int(SessionManager::Redirect);
        QTest::newRow("Get Help") << "Get Help" << int(SessionManager::Support);
    }

    void webEntriesOpenTheirPages()
    {
        QFETCH(QString, text);
        QFETCH(int, page);
        NuvvTest::signInService();
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        // The bar is never told a language here; the "de" expected in the URL is the one in the
        // settings.
        factory->settings()->setLanguage(QStringLiteral("de"));
        MenuBar bar;
        // The row's "Visit" is short for an entry that ends in the organization domain, here
        // "Visit zubbapp.test".
        QAction* action = text == QLatin1String("Visit")
            ? entry(bar, "Visit " + QCoreApplication::organizationDomain())
            : entry(bar, text);
        QVERIFY(action);
        CaughtUrls caught;
        action->trigger();
        QCOMPARE(caught.catcher.urls.size(), 1);
        const QUrl url = caught.catcher.urls.first();
        QCOMPARE(url, factory->sessionManager()->webPageUrl(SessionManager::WebPage(page), QStringLiteral("de")));
        // Without path and query, only scheme, host and port are left to compare with the service.
        QCOMPARE(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery), NuvvTest::signInService().origin());
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("lang")), QStringLiteral("de"));
    }

    void logsFolderAndReleaseNotes()
    {
        NuvvTest::signInService();
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        factory->settings()->setLanguage(QStringLiteral("de"));
        MenuBar bar;
        CaughtUrls caught;
        entry(bar, QStringLiteral("Open Logs Folder"))->trigger();
        // No German release notes: the default ones open.
        entry(bar, QStringLiteral("Release Notes"))->trigger();
        const QString notes = QCoreApplication::applicationDirPath() + "/release_notes/release_notes_win.html";
        // The order matters: the logs folder was triggered first, the notes second.
        QCOMPARE(caught.catcher.urls,
                 (QList<QUrl>{QUrl::fromLocalFile(Util::appPath(Util::Logs)), QUrl::fromLocalFile(notes)}));
    }

    void screenshotWithAMenuOpen()
    {
        install(QStringLiteral("de"));
        QMainWindow window;
        auto* bar = new MenuBar(&window);
        window.setMenuBar(bar);
        auto* body = new QWidget(&window);
        body->setMinimumSize(480, 300);
        window.setCentralWidget(body);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QMenu* help = menu(*bar, QStringLiteral("Help"));
        // Opens the menu without a mouse.
        bar->setActiveAction(help->menuAction());
        QVERIFY(QTest::qWaitForWindowExposed(help));
        // The open menu is a window of its own: draw it over the window's picture.
        const QPoint offset = help->mapToGlobal(QPoint()) - window.mapToGlobal(QPoint());
        // Large enough for both. A 480x320 window with a 200x350 menu at (100, 22) needs 300x372
        // for the menu, so the picture is 480x372.
        const QSize size = window.size().expandedTo(QSize(offset.x(), offset.y()) + help->size());
        QImage shot(size, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, and the menu may reach past the window, so the rest
        // needs a colour.
        shot.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&shot);
            window.render(&painter);
            help->render(&painter, offset);
        }
        QVERIFY(shot.save(NuvvTest::screenshotFolder() + QStringLiteral("/menubar-help-menu.png")));
    }
};

NUVV_TEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
