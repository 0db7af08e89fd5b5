/*
 * Drives the bug report dialog of a signed-in application and checks what the user sees for each
 * answer of the test service. The service's POST handler answers with the status held in m_status,
 * which a test sets before it sends. One Factory serves all the tests, so init() restores the
 * status and the request log and cleanup() closes the dialogs. The log-out test has to stay last
 * because it ends the session that the others rely on.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedinapplication.h"
#include "toplevelwidgets.h"

#include "attachmentwidget.h"
#include "sendreportdialog.h"
#include "widgets/messagebox.h"
#include "widgets/textedit.h"

#include <QAction>
#include <QAtomicInt>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;

namespace {

const QString bugReportPath = QStringLiteral("/v3/feedback/bug-report");

using NuvvTest::visibleTopLevels;


// A failing QVERIFY returns from this helper alone; the calling test is marked as failed but runs
// on to its next line.
void fillAndSend(SendReportDialog* dialog)
{
    dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Chat list is empty"));
    dialog->findChild<TextEdit*>()->setPlainText(QStringLiteral("After signing in no chat is shown."));
    auto* send = dialog->findChild<QPushButton*>(QStringLiteral("sendButton"));
    QVERIFY(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);
}

} // namespace

class TestBugReportWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // Atomic, so the handler may read it on another thread than the one the tests write it from.
    QAtomicInt m_status{201};
    QTemporaryDir m_files;

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // The status is read per request, so a test changes the answer without registering a new
        // handler.
        NuvvTest::signInService().handle("POST", bugReportPath, [this](const LoggedRequest&) {
            return TestAnswer::withStatus(m_status.loadAcquire(), "{\"id\":\"1\"}");
        });
        m_factory = NuvvTest::signedInApplication(QStringLiteral("reporter@talk.zubbapp.example"));
        QVERIFY(m_factory);
    }

    void init()
    {
        // Undoes the 200 of the failure test; the emptied log makes requestCount() cover the
        // current test alone.
        m_status.storeRelease(201);
        NuvvTest::signInService().clearLog();
    }

    void cleanup()
    {
        NuvvTest::closeVisibleDialogs();
        // The tests wait for exactly one visible dialog, so a leftover one would break the next
        // test.
        QTRY_VERIFY(visibleTopLevels<SendReportDialog>().isEmpty());
    }

    // The shortcut opens one window; pressing it again raises the same one.
    void shortcutOpensOneWindow()
    {
        MainWindow* window = NuvvTest::application().mainWindow();
        window->activateWindow();
        // Qt delivers shortcuts to the active window, so the key press must wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(visibleTopLevels<SendReportDialog>().size(), 1);
        SendReportDialog* first = visibleTopLevels<SendReportDialog>().first();
        QCOMPARE(first->parentWidget(), static_cast<QWidget*>(window));
        NuvvTest::menuEntry(window, QStringLiteral("Send Bug Report..."))->trigger();
        // Comparing pointers also catches a dialog that was replaced by a new one, which a count
        // of 1 would not.
        QCOMPARE(visibleTopLevels<SendReportDialog>(), QList<SendReportDialog*>{first});
        // Counts hidden dialogs too, which visibleTopLevels() would leave out.
        int dialogs = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            dialogs += qobject_cast<SendReportDialog*>(widget) ? 1 : 0;
        QCOMPARE(dialogs, 1);
    }

    void sentReportShowsThanks()
    {
        NuvvTest::application().reportBugTriggered();
        QTRY_COMPARE(visibleTopLevels<SendReportDialog>().size(), 1);
        SendReportDialog* dialog = visibleTopLevels<SendReportDialog>().first();
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(200, 120, 60));
        const QString photo = m_files.filePath(QStringLiteral("empty-chat-list.png"));
        QVERIFY(picture.save(photo));
        QFile notes(m_files.filePath(QStringLiteral("steps.pdf")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write(QByteArray(4096, 's'));
        // Closing flushes the 4096 bytes, so the file is complete on disk before it is attached.
        notes.close();
        dialog->attachmentWidget()->addFiles({photo, notes.fileName()});
        QTest::qWait(300);
        QVERIFY(!NuvvTest::saveScreenshot(dialog, QStringLiteral("bug-report-two-tiles")).isEmpty());

        // Taken before sending, because the dialog is destroyed after a successful report and a
        // plain pointer would dangle.
        QPointer<SendReportDialog> guard = dialog;
        fillAndSend(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleTopLevels<MessageBox>().isEmpty(), 30000);
        MessageBox* box = visibleTopLevels<MessageBox>().first();
        QCOMPARE(box->text(), QStringLiteral("Bug report"));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("Bug report sent. Thank you for your continued support of %1")
                     .arg(QCoreApplication::applicationName()));
        // The thanks box is still open here and is accepted below, so it has to outlive the
        // dialog.
        QTRY_VERIFY(!guard);
        QCOMPARE(NuvvTest::signInService().requestCount(bugReportPath), 1);
        box->accept();
    }

    void failureShowsSorryOverTheOpenWindow()
    {
        // 200 is a success in HTTP, yet the dialog is expected to treat it as a failure, unlike
        // the 201 of the test above.
        m_status.storeRelease(200);
        NuvvTest::application().reportBugTriggered();
        QTRY_COMPARE(visibleTopLevels<SendReportDialog>().size(), 1);
        SendReportDialog* dialog = visibleTopLevels<SendReportDialog>().first();
        fillAndSend(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleTopLevels<MessageBox>().isEmpty(), 30000);
        MessageBox* box = visibleTopLevels<MessageBox>().first();
        // On failure the box is a child of the dialog, which stays open behind it.
        QCOMPARE(box->parentWidget(), static_cast<QWidget*>(dialog));
        QCOMPARE(box->text(), QStringLiteral("Bug report"));
        QVERIFY(box->informativeText().startsWith(QStringLiteral("Sorry. We are unable to send your bug report")));
        QVERIFY(dialog->isVisible());
        box->accept();
    }

    // The last test: signing out closes the window.
    void loggedOutClosesTheWindow()
    {
        NuvvTest::application().reportBugTriggered();
        QTRY_COMPARE(visibleTopLevels<SendReportDialog>().size(), 1);
        QPointer<SendReportDialog> dialog = visibleTopLevels<SendReportDialog>().first();
        // The state is set directly on the session manager; the guarded pointer turns null once
        // the dialog is destroyed, not merely hidden.
        m_factory->sessionManager()->setSessionState(SessionManager::LoggedOut);
        QTRY_VERIFY(!dialog);
    }
};

NUVV_TEST_MAIN_IMPL(Application, TestBugReportWindow)
#include "tst_bugreportwindow.moc"
