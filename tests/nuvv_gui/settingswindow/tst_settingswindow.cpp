/*
 * Runs the client against a simulated world read from a JSON file and follows one settings window
 * through a session. initTestCase writes the file and puts its path in the environment, which has
 * to happen before followsTheSession signs in. That test then works on a single dialog: a key
 * shortcut opens it, menu entries move it between pages, a session state change makes it reread
 * its values, and signing out destroys it.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedinapplication.h"
#include "toplevelwidgets.h"

#include "settings/generalsettingswidget.h"
#include "settings/settingsdialog.h"
#include "shell/menubar.h"
#include "talk/privacyitem.h"
#include "talk/talk.h"

#include "nuvv/simprivacy.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using NuvvTest::visibleTopLevels;

namespace {

const QString me = QStringLiteral("settingswindow@talk.zubbapp.example");
const QString ann = QStringLiteral("ann@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");

// Whether the table has a row naming `jid`'s user part.
bool lists(QTableWidget* table, const QString& jid)
{
    // Only the part before the "@" is searched, ignoring case, and a cell that merely contains it
    // counts: for ben's address the search is for "ben", which a cell reading "Ruben" would match
    // too.
    return !table->findItems(jid.section(QLatin1Char('@'), 0, 0), Qt::MatchContains).isEmpty();
}

} // namespace

// The settings window in the running client, signed in on a seeded world: opened by the
// shortcut and the menu, reloaded when the user's own values arrive, closed when the user
// signs out.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const QString world = m_folder.filePath(QStringLiteral("world.json"));
        QFile file(world);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QJsonArray accounts{
            QJsonObject{{"jid", me},
                        {"password", "secret"},
                        {"contacts", QJsonArray{ann, ben}},
                        {"chats", QJsonArray{QJsonObject{
                                      {"with", ann},
                                      {"messages", QJsonArray{QJsonObject{
                                                       {"from", ann}, {"text", "See you at six"}, {"minutesAgo", 3}}}}}}}},
            QJsonObject{{"jid", ann}, {"password", "secret"}},
            QJsonObject{{"jid", ben}, {"password", "secret"}}};
        file.write(QJsonDocument(QJsonObject{{"accounts", accounts}}).toJson());
        // Closing flushes what QFile still buffers, so the whole JSON is on disk before its path
        // is handed over.
        file.close();
        // Read when the simulated world is first made, at the sign-in.
        qputenv("ZUBB_ENGINE_WORLD", QFile::encodeName(world));
    }

    void followsTheSession()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(me);
        QVERIFY(factory);
        // The world's contacts arrived.
        QTRY_VERIFY(factory->talk()->isInRoster(ann) && factory->talk()->isInRoster(ben));
        // One of them blocked by the service.
        nuvv::sim::putPrivacyItem(me, ben, talk::PrivacyItem::Blocked);
        MainWindow* window = NuvvTest::application().mainWindow();
        window->activateMainWindow();
        // Qt matches shortcuts against the active window, so the key press below would go unheard
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(visibleTopLevels<SettingsDialog>().size(), 1);
        // A QPointer turns null when the dialog is deleted, which the end of the test waits for.
        QPointer<SettingsDialog> dialog = visibleTopLevels<SettingsDialog>().first();
        QCOMPARE(dialog->currentPage(), SettingsDialog::General);

        // The menu's entries reuse the open window.
        NuvvTest::menuEntry(window->menuBarWidget(), QStringLiteral("Blocked Contacts..."))->trigger();
        QCOMPARE(visibleTopLevels<SettingsDialog>(), QList<SettingsDialog*>{dialog});
        QCOMPARE(dialog->currentPage(), SettingsDialog::BlockedContacts);
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("BlockedContactsTable"));
        QVERIFY(table);
        // Ann's absence is checked only after ben's row is there, since a table still empty would
        // pass that check as well.
        QTRY_VERIFY(lists(table, ben));
        QVERIFY(!lists(table, ann));
        NuvvTest::menuEntry(window->menuBarWidget(), QStringLiteral("Settings..."))->trigger();
        QCOMPARE(visibleTopLevels<SettingsDialog>(), QList<SettingsDialog*>{dialog});
        QCOMPARE(dialog->currentPage(), SettingsDialog::General);

        // Indexed by the enum's value, so the names must follow the order of SettingsPage from 0:
        // seven names cover pages 0 to 6.
        const QStringList names{"general", "chat", "notifications", "audio", "video", "sounds", "blocked"};
        for (int page = SettingsDialog::General; page <= SettingsDialog::BlockedContacts; ++page) {
            NuvvTest::application().showSettingsWindow(SettingsDialog::SettingsPage(page));
            QVERIFY(!NuvvTest::saveScreenshot(dialog, QStringLiteral("client-settings-") + names.at(page)).isEmpty());
        }

        // A value changed elsewhere shows once the user's settings are (re)read.
        auto* general = dialog->findChild<GeneralSettingsWidget*>();
        const bool before = general->showQuitConfirmationDialog();
        // Negating the present value makes the test independent of the default. The open widget
        // keeps the old value until the LoggedIn state is announced again.
        factory->settings()->setShowExitDialog(!before);
        QCOMPARE(general->showQuitConfirmationDialog(), before);
        factory->sessionManager()->setSessionState(SessionManager::LoggedIn);
        QCOMPARE(general->showQuitConfirmationDialog(), !before);

        factory->sessionManager()->setSessionState(SessionManager::LoggedOut);
        // Polled, because the dialog may be deleted by a later turn of the event loop.
        QTRY_VERIFY(!dialog);
        QVERIFY(visibleTopLevels<SettingsDialog>().isEmpty());
    }
};

NUVV_TEST_MAIN_IMPL(Application, TestSettingsWindow)
#include "tst_settingswindow.moc"
