/*
 * Runs the report dialog against a local test service that plays the update feed, and checks its
 * pages: decision, progress, network error and thanks. A test calls freeze() or crash() to show
 * the dialog, acts on its widgets, and reads the outcome from signals and visible texts;
 * progress(), networkError() and reportSent() stand for the upload's side. The service and the
 * environment are set up once, before the first dialog exists, while init() makes a new dialog for
 * each test and data row and waits until its first feed answer is in. Widgets are found by type or
 * object name, so those are part of what the tests rely on.
 */
#include "circularprogressbar.h"
#include "logcapture.h"
#include "reportdialog.h"
#include "screenshots.h"
#include "testmain.h"
#include "testservice.h"

#include "widgets/button.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QString feedPath = QStringLiteral("/nuvv/releases/updates_dev-beta_win.json");
// Handed to the program as its time scale. The count-down lasts 300 seconds while the test waits
// far less than that for its end, so the test depends on the faster clock.
constexpr int timeScale = 100;

// Builds a feed with one entry by joining strings, without any escaping: a caller that wants a
// quote inside a value must pass it already escaped for JSON.
QByteArray feedOf(const QByteArray& version, const QByteArray& url)
{
    return "[{\"title\":\"ZubbApp\",\"version\":\"" + version + "\",\"date\":\"2026-12-01T10:00:00\","
           "\"notes\":{\"en\":\"Fixes\"},\"package\":{\"url\":\"" + url + "\",\"length\":10,\"sha256\":\"ab\"}}]";
}

Button* button(ReportDialog& dialog, const char* name)
{
    // Gives null for a name the dialog does not have, and the callers use the result unchecked.
    return dialog.findChild<Button*>(QString::fromLatin1(name));
}

QLabel* linkLabel(ReportDialog& dialog)
{
    return dialog.findChild<QLabel*>(QStringLiteral("versionLinkLabel"));
}

} // namespace

class TestReportDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        // The feed row "running version" repeats this text exactly; the two must be changed
        // together.
        QCoreApplication::setApplicationVersion(QStringLiteral("15.0.0.2018-09-19-17-10-dev-beta-qt511-DEV-BETA"));
        qputenv("ZUBB_TIME_SCALE", QByteArray::number(timeScale));
        QVERIFY(m_service.start());
        // The service's address is known only once it has started, and it must be in the
        // environment before the first dialog sends a request.
        qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    }

    void init()
    {
        // The dialog asks for the feed as soon as it is constructed, so the answer is scripted
        // first. An empty array offers no version, so tests start without a link.
        m_service.script("GET", feedPath, {TestAnswer::withStatus(200, "[]")});
        m_dialog = std::make_unique<ReportDialog>();
        // Uses up this first answer. Otherwise a later waitForFeed() could return for it instead
        // of for the answer the test scripted.
        QVERIFY(waitForFeed());
    }

    void cleanup()
    {
        m_dialog.reset();
    }

    void freezeOffersWaitAndCrashDoesNot()
    {
        QSignalSpy decisions(m_dialog.get(), &ReportDialog::userActionDone);
        QSignalSpy waits(m_dialog.get(), &ReportDialog::wait);
        m_dialog->freeze(QStringLiteral("https://support.example/"));
        QVERIFY(m_dialog->isVisible());
        QVERIFY(button(*m_dialog, "waitButton")->isVisible());
        screenshot(QStringLiteral("report-freeze"));

        // The same dialog goes from freeze to crash and back, so the wait button must follow the
        // latest call and not just the first.
        m_dialog->crash(QString());
        QVERIFY(!button(*m_dialog, "waitButton")->isVisible());
        m_dialog->freeze(QString());
        QTest::mouseClick(button(*m_dialog, "waitButton"), Qt::LeftButton);
        QCOMPARE(waits.count(), 1);
        QVERIFY(!m_dialog->isVisible());
        // Waiting hides the dialog but is no decision, so nothing may be reported as one.
        QCOMPARE(decisions.count(), 0);
    }

    void windowCloseAndEscapeLeaveItOpen()
    {
        QSignalSpy rejected(m_dialog.get(), &QDialog::rejected);
        m_dialog->crash(QString());
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        // Imitates the window system's close request. Synchronous delivery has it handled before
        // the call returns, so the next line already sees the outcome.
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
            m_dialog->windowHandle());
        QVERIFY(m_dialog->isVisible());
        // A plain QDialog would be rejected by Escape.
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        QVERIFY(m_dialog->isVisible());
        // Return on the decision page finishes nothing (it restarts): the thank-you page is hidden.
        QSignalSpy accepted(m_dialog.get(), &QDialog::accepted);
        QTest::keyClick(m_dialog.get(), Qt::Key_Return);
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(rejected.count(), 0);
        // A close by the program (an unfreeze, a client that connects again) hides it quietly.
        QVERIFY(m_dialog->close());
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(rejected.count(), 0);
    }

    // The key goes where the focus is: a decision button hidden with its page must not
    // take the Return meant for Finish.
    void returnOnTheThanksPageFinishes()
    {
        QSignalSpy decisions(m_dialog.get(), &ReportDialog::userActionDone);
        QSignalSpy accepted(m_dialog.get(), &QDialog::accepted);
        m_dialog->crash(QString());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        Button* restart = button(*m_dialog, "restartButton");
        restart->setFocus();
        // Space presses the focused button, which leaves the focus on a button of the page that is
        // about to be hidden.
        QTest::keyClick(restart, Qt::Key_Space);
        QCOMPARE(decisions.count(), 1);
        m_dialog->reportSent();
        // The key is sent to whatever holds the focus, as a real keyboard would do. Sent straight
        // to the dialog, it would miss a hidden button that kept the focus.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QVERIFY(focused->isVisible());
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(accepted.count(), 1);
        // Still one decision: Return finished the dialog and did not press the restart button a
        // second time.
        QCOMPARE(decisions.count(), 1);
    }

    // Restart is the decision page's default: Return restarts from wherever the dialog opened
    // its focus and from the contact field; in the description it starts a new line.
    void returnOnTheDecisionPageRestarts()
    {
        QSignalSpy decisions(m_dialog.get(), &ReportDialog::userActionDone);
        m_dialog->crash(QString());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        QVERIFY(button(*m_dialog, "restartButton")->isDefault());
        auto* description = m_dialog->findChild<QTextEdit*>();
        description->setFocus();
        QTest::keyClicks(description, QStringLiteral("It froze"));
        // The text edit uses Return itself, so it never gets to the default button.
        QTest::keyClick(description, Qt::Key_Return);
        QCOMPARE(decisions.count(), 0);
        QCOMPARE(description->toPlainText(), QStringLiteral("It froze\n"));

        auto* contact = m_dialog->findChild<QLineEdit*>();
        contact->setFocus();
        // A line edit passes Return on to the dialog, which presses its default button.
        QTest::keyClick(contact, Qt::Key_Return);
        QCOMPARE(decisions.count(), 1);
        // The signal's arguments are description, contact, reset and restart, in this order; index
        // 3 tells a restart from a quit.
        QCOMPARE(decisions.at(0).at(0).toString(), QStringLiteral("It froze\n"));
        QCOMPARE(decisions.at(0).at(3).toBool(), true);
    }

    void countdownRestartsTheClient()
    {
        QSignalSpy decisions(m_dialog.get(), &ReportDialog::userActionDone);
        Button* restart = button(*m_dialog, "restartButton");
        // Every text the button shows, read after each tick of the count-down.
        QStringList shown;
        // Looks only at the dialog's direct children, so that a timer inside one of its widgets is
        // not taken for the count-down.
        auto* countdown = m_dialog->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        // Qt calls slots in the order they were connected. The dialog's own slot has to be
        // connected before this one, or the text read here would be that of the previous tick.
        connect(countdown, &QTimer::timeout, this, [&] { shown << restart->text(); });
        m_dialog->crash(QString());
        QCOMPARE(restart->text(), QStringLiteral("Restart ZubbAppBeta (5 minute(s) remaining)"));
        QTRY_COMPARE_WITH_TIMEOUT(restart->text(), QStringLiteral("Restart ZubbAppBeta (4 minute(s) remaining)"),
                                  10000);
        // Another crash keeps the time left, and so do the freezes a frozen client repeats
        // every second.
        m_dialog->crash(QString());
        // If each call took off a second, 120 of them would cost two minutes; if each started
        // afresh, the button would say 5 minutes again. Either way the text below would differ.
        for (int repeat = 0; repeat < 120; ++repeat)
            m_dialog->freeze(QString());
        QCOMPARE(restart->text(), QStringLiteral("Restart ZubbAppBeta (4 minute(s) remaining)"));
        QTRY_COMPARE_WITH_TIMEOUT(decisions.count(), 1, 30000);
        QCOMPARE(decisions.at(0).at(3).toBool(), true);
        const int lastMinute = shown.indexOf(QStringLiteral("Restart ZubbAppBeta (1 minute(s) remaining)"));
        const int seconds = shown.indexOf(QStringLiteral("Restart ZubbAppBeta (59 second(s) remaining)"));
        QVERIFY(lastMinute >= 0);
        // The seconds must follow directly on the last text with 1 minute, with no other text in
        // between. With 300 texts, of which the last 60 count seconds, the first of those is at
        // index 240.
        QCOMPARE(seconds, shown.lastIndexOf(QStringLiteral("Restart ZubbAppBeta (1 minute(s) remaining)")) + 1);
        // 59 down to 0 seconds; the tick that shows 0 decides. The first showing ticked
        // once at once, the timer the other 300 times: the decision came 300 seconds after it.
        QCOMPARE(shown.size() - seconds, 60);
        QCOMPARE(shown.size(), ReportDialog::countdownSeconds);
        QCOMPARE(shown.constLast(), QStringLiteral("Restart ZubbAppBeta (0 second(s) remaining)"));
        // The count-down's end leads to the progress page, just as a click on the button does.
        QVERIFY(m_dialog->findChild<CircularProgressBar*>()->isVisible());
    }

    void decisionCarriesTheFields_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("restart");
        // The restart flag follows from the button pressed and the reset flag from the check box,
        // so the rows vary them separately.
        QTest::newRow("quit") << QStringLiteral("quitButton") << false << false;
        QTest::newRow("quit, reset") << QStringLiteral("quitButton") << true << false;
        QTest::newRow("restart, reset") << QStringLiteral("restartButton") << true << true;
    }

    void decisionCarriesTheFields()
    {
        QFETCH(QString, buttonName);
        QFETCH(bool, reset);
        QFETCH(bool, restart);
        QSignalSpy decisions(m_dialog.get(), &ReportDialog::userActionDone);
        m_dialog->crash(QString());
        auto* contact = m_dialog->findChild<QLineEdit*>();
        auto* description = m_dialog->findChild<QTextEdit*>();
        contact->setText(QStringLiteral("ann@example.org"));
        description->setPlainText(QStringLiteral("It froze while I sent a file."));
        m_dialog->findChild<QCheckBox*>()->setChecked(reset);
        // The temporary byte array lives until the end of the full statement, so the name stays
        // valid during the lookup.
        QTest::mouseClick(button(*m_dialog, buttonName.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(decisions.count(), 1);
        QCOMPARE(decisions.at(0),
                 QVariantList({QStringLiteral("It froze while I sent a file."), QStringLiteral("ann@example.org"),
                               reset, restart}));
        // The description belongs to one report and is cleared once handed over, while the contact
        // stays for the next one.
        QVERIFY(description->toPlainText().isEmpty());
        QCOMPARE(contact->text(), QStringLiteral("ann@example.org"));
        screenshot(QStringLiteral("report-progress-busy"));
    }

    void progressErrorRetryAndThanks()
    {
        QSignalSpy retries(m_dialog.get(), &ReportDialog::retry);
        QSignalSpy accepted(m_dialog.get(), &QDialog::accepted);
        QSignalSpy rejected(m_dialog.get(), &QDialog::rejected);
        m_dialog->crash(QString());
        QTest::mouseClick(button(*m_dialog, "restartButton"), Qt::LeftButton);
        auto* bar = m_dialog->findChild<CircularProgressBar*>();
        // Nothing has been sent yet, so the bar shows activity instead of a share.
        QVERIFY(bar->isAnimating());

        // Reads the status as a user sees it: the text of the first visible label that is centred
        // both ways, or an empty string if there is none. Another visible label with that
        // alignment could be picked up in its place.
        const auto status = [this] {
            const auto labels = m_dialog->findChildren<QLabel*>();
            for (QLabel* label : labels) {
                if (label->isVisible() && label->alignment() == Qt::AlignCenter)
                    return label->text();
            }
            return QString();
        };
        const QString before = status();
        // A total of 0 gives no share to show, so neither the bar nor the text may change.
        m_dialog->progress(0, 0);
        QVERIFY(bar->isAnimating());
        QCOMPARE(status(), before);
        // With a known total the bar stops its animation and shows 40 of 100.
        m_dialog->progress(40, 100);
        QVERIFY(!bar->isAnimating());
        QCOMPARE(status(), QStringLiteral("Sending..."));
        screenshot(QStringLiteral("report-progress-40"));

        m_dialog->networkError();
        // An error takes the bar back from the 40 percent to its animation while the dialog waits
        // for an answer.
        QVERIFY(bar->isAnimating());
        QCOMPARE(status(), QStringLiteral("Network error occurred. Try Again?"));
        QVERIFY(button(*m_dialog, "retryButton")->isVisible());
        QVERIFY(button(*m_dialog, "cancelButton")->isVisible());
        screenshot(QStringLiteral("report-network-error"));
        QTest::mouseClick(button(*m_dialog, "retryButton"), Qt::LeftButton);
        QCOMPARE(retries.count(), 1);
        // Retry puts the sending text back at once, before any new progress is reported.
        QCOMPARE(status(), QStringLiteral("Sending..."));
        QVERIFY(!button(*m_dialog, "retryButton")->isVisible());

        // A second error is needed, since the retry has hidden the buttons of the first.
        m_dialog->networkError();
        QTest::mouseClick(button(*m_dialog, "cancelButton"), Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);

        // The rejected dialog is used again: a new crash must bring back the decision page,
        // whatever page was last shown.
        m_dialog->crash(QString());
        QTest::mouseClick(button(*m_dialog, "quitButton"), Qt::LeftButton);
        m_dialog->reportSent();
        QVERIFY(!bar->isAnimating());
        QVERIFY(button(*m_dialog, "finishButton")->isVisible());
        QVERIFY(!bar->isVisible());
        screenshot(QStringLiteral("report-thanks"));
        // Return finishes on the thank-you page.
        QTest::keyClick(m_dialog.get(), Qt::Key_Return);
        QCOMPARE(accepted.count(), 1);
    }

    // An empty link means that none may be offered. The rows cover the version already running,
    // answers without a usable entry, and addresses whose scheme is not a web one.
    void feedLinksAnotherVersion_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("link");
        const QByteArray current = "15.0.0.2018-09-19-17-10-dev-beta-qt511-DEV-BETA";
        QTest::newRow("another version") << feedOf("15.1.0", "https://dl.example/ZubbApp-15.1.exe")
                                         << QStringLiteral("https://dl.example/ZubbApp-15.1.exe");
        QTest::newRow("running version") << feedOf(current, "https://dl.example/a.exe") << QString();
        QTest::newRow("empty array") << QByteArray("[]") << QString();
        QTest::newRow("empty body") << QByteArray() << QString();
        QTest::newRow("no JSON") << QByteArray("<html>not found</html>") << QString();
        QTest::newRow("no package") << QByteArray("[{\"version\":\"15.1.0\"}]") << QString();
        QTest::newRow("javascript") << feedOf("15.1.0", "javascript:alert(1)") << QString();
        QTest::newRow("file") << feedOf("15.1.0", "file:///etc/passwd") << QString();
    }

    void feedLinksAnotherVersion()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, link);
        // Replaces the empty feed that init() scripted; crash() then makes the dialog ask again.
        m_service.script("GET", feedPath, {TestAnswer::withStatus(200, body)});
        m_dialog->crash(QString());
        // The answer cannot slip by between crash() and this wait, because it is delivered only
        // when the event loop runs.
        QVERIFY(waitForFeed());
        QLabel* label = linkLabel(*m_dialog);
        QCOMPARE(m_dialog->newVersionUrl(), link);
        QCOMPARE(label->isVisible(), !link.isEmpty());
        if (!link.isEmpty()) {
            QVERIFY(label->text().startsWith(
                QStringLiteral("If a problem still persists try updating the app. New version is <a href=\"")
                + link + QStringLiteral("\">")));
            QVERIFY(label->text().contains(QStringLiteral(">available.</span></a>")));
            // Come after the dialog was sized, it still shows without scrolling.
            auto* area = m_dialog->findChild<QScrollArea*>();
            // The layout adapts to the added label in later events, so the scroll bar is given
            // time to go.
            QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
            // The label's lower edge, in the viewport's coordinates, must not lie below the
            // viewport.
            QVERIFY(label->mapTo(area->viewport(), QPoint(0, label->height())).y() <= area->viewport()->height());
            screenshot(QStringLiteral("report-crash-version-link"));
        } else {
            // Hiding the label is not enough: its text must hold no link either.
            QVERIFY(!label->text().contains(QStringLiteral("<a")));
        }
    }

    // A quote in the feed's address cannot end the link's attribute.
    void linkAddressIsEscaped()
    {
        // The C++ escapes leave a backslash and a quote in the JSON, which its parser turns into a
        // bare quote. The address the dialog gets thus holds x= followed by a quote, a closing
        // bracket and an img tag.
        m_service.script("GET", feedPath,
                         {TestAnswer::withStatus(
                             200, feedOf("15.1.0", "https://dl.example/a.exe?x=\\\"><img src=x onerror=alert(1)>"))});
        m_dialog->crash(QString());
        QVERIFY(waitForFeed());
        const QString text = linkLabel(*m_dialog)->text();
        // The address's own quote and brackets appear as entities; the plain quote and bracket at
        // the end are the link's own.
        QVERIFY2(text.contains(QStringLiteral("a.exe?x=&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\">")),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("<img")));
    }

private:
    // The offscreen screen (800 x 600) holds a shown window to two thirds of its size; a
    // desktop screen leaves the dialog its own size.
    void screenshot(const QString& name)
    {
        // Takes the preferred size, but never less than the minimum in either direction.
        m_dialog->resize(m_dialog->sizeHint().expandedTo(m_dialog->minimumSize()));
        NuvvTest::saveScreenshot(m_dialog.get(), name);
    }

    // Waits for the next answer of the update feed to be read.
    bool waitForFeed()
    {
        auto* network = m_dialog->findChild<QNetworkAccessManager*>();
        // The spy has to exist before events run again, as it counts only signals sent after its
        // creation.
        QSignalSpy finished(network, &QNetworkAccessManager::finished);
        if (!finished.wait(5000))
            return false;
        // The manager's signal may come before the dialog is done with the reply, so pending
        // events get one more turn.
        QCoreApplication::processEvents();
        return true;
    }

    // One service answers for all tests. Declared before the dialog, it is also destroyed after
    // it.
    TestService m_service;
    std::unique_ptr<ReportDialog> m_dialog;
};

NUVV_TEST_MAIN(TestReportDialog)
#include "tst_reportdialog.moc"
