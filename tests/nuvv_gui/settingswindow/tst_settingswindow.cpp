#include "testmain.h"

#include "screenshots.h"
#include "signedinapplication.h"

#include "settings/generalsettingswidget.h"
#include "settings/settingsdialog.h"

#include <QTest>

namespace {

QList<SettingsDialog*> openDialogs()
{
    QList<SettingsDialog*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<SettingsDialog*>(widget); dialog && dialog->isVisible())
            found << dialog;
    }
    return found;
}

} // namespace

// The settings window in the running client: opened by the application, reloaded when
// the user's own values arrive, closed when the user signs out.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void followsTheSession()
    {
        std::unique_ptr<Factory> factory =
            NuvvTest::signedInApplication(QStringLiteral("settingswindow@talk.zubbapp.example"));
        QVERIFY(factory);
        MainWindow* window = NuvvTest::application().mainWindow();
        window->activateMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(openDialogs().size(), 1);
        QPointer<SettingsDialog> dialog = openDialogs().first();
        QCOMPARE(dialog->currentPage(), SettingsDialog::General);

        NuvvTest::application().showSettingsWindow(SettingsDialog::BlockedContacts);
        QCOMPARE(openDialogs(), QList<SettingsDialog*>{dialog});
        QCOMPARE(dialog->currentPage(), SettingsDialog::BlockedContacts);

        const QStringList names{"general", "chat", "notifications", "audio", "video", "sounds", "blocked"};
        for (int page = SettingsDialog::General; page <= SettingsDialog::BlockedContacts; ++page) {
            NuvvTest::application().showSettingsWindow(SettingsDialog::SettingsPage(page));
            QVERIFY(!NuvvTest::saveScreenshot(dialog, QStringLiteral("client-settings-") + names.at(page)).isEmpty());
        }

        // A value changed elsewhere shows once the user's settings are (re)read.
        auto* general = dialog->findChild<GeneralSettingsWidget*>();
        const bool before = general->showQuitConfirmationDialog();
        factory->settings()->setShowExitDialog(!before);
        QCOMPARE(general->showQuitConfirmationDialog(), before);
        factory->sessionManager()->setSessionState(SessionManager::LoggedIn);
        QCOMPARE(general->showQuitConfirmationDialog(), !before);

        factory->sessionManager()->setSessionState(SessionManager::LoggedOut);
        QTRY_VERIFY(!dialog);
        QVERIFY(openDialogs().isEmpty());
    }
};

NUVV_TEST_MAIN_IMPL(Application, TestSettingsWindow)
#include "tst_settingswindow.moc"
