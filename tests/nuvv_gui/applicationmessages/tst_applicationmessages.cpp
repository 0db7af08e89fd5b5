/*
 * Feeds text messages to a running, signed-in application as if a second start had sent them, and
 * checks what each one does to the page, the conversation, the presence, the message boxes or the
 * session. One sign-in, made in initTestCase(), serves all the tests; init() puts the window back
 * on Home and cleanup() closes leftover boxes, but the open conversation carries over from test to
 * test. One test starts the real client program to cover the channel itself, and the last one runs
 * the event loop until the application ends it.
 */
#include "testmain.h"
#include "signedinapplication.h"

#include "appprotocol.h"
#include "mainwindow/pages/conversationspage.h"
#include "settings/settings.h"
#include "statuscontroller.h"
#include "util/singleinstance.h"
#include "widgets/messagebox.h"

#include "nuvv/italk.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>
#include <QProcess>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString unreadUrlTemplate = QStringLiteral("zubbapp://open?action=show-unread&username=%1&email=%2");

// Hidden boxes are left out, because a closed box can stay among the top-level widgets until it is
// deleted. The result is a list of its own, so callers may close boxes while walking it.
QList<MessageBox*> openBoxes()
{
    QList<MessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<MessageBox*>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

} // namespace

class TestApplicationMessages : public QObject
{
    Q_OBJECT

private:
    // Holds the signed-in session that all the tests share, from initTestCase() to
    // cleanupTestCase().
    std::unique_ptr<Factory> m_factory;

    MainWindow* mainWindow() const { return NuvvTest::application().mainWindow(); }
    // Dereferences the main window without a check, so it may be used only once initTestCase() has
    // signed in.
    ConversationsPage* conversations() const { return mainWindow()->conversationsPage(); }
    // As the single-instance channel hands a second start's message over.
    static void deliver(const QString& message)
    {
        // Directly connected slots run inside this emit. chat() and unreadUrl() compare the page
        // as soon as deliver() returns, so a queued connection on the receiving side would break
        // them.
        emit NuvvTest::application().singleInstance()->messageReceived(message);
    }
    QList<nuvv::sim::EngineCall> presenceCalls() const
    {
        return nuvv::sim::engineCalls(NuvvTest::newestEngineSession(), QStringLiteral("setPresence"));
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        nuvv::sim::resetWorld();
        // Before the settings load there is no main window: nothing happens.
        QVERIFY(!NuvvTest::application().mainWindow());
        deliver(QStringLiteral("/chat ") + anna);
        deliver(unreadUrlTemplate.arg(QStringLiteral("other"), QString()));
        deliver(QStringLiteral("/status 3"));
        QVERIFY(openBoxes().isEmpty());

        // A URL on this instance's own command line is kept, not acted on: only a
        // second start's forwarded URL is. Acted on, this one would warn of "other".
        CommandLine commandLine;
        commandLine.parse({unreadUrlTemplate.arg(QStringLiteral("other"), QString())});
        m_factory = NuvvTest::signedInApplication(me, {}, commandLine);
        QVERIFY(m_factory);
        QCOMPARE(NuvvTest::application().commandLine().url, commandLine.url);
        QVERIFY(!commandLine.url.isEmpty());
        // Gives anything the start has queued time to show before the absence of boxes is checked.
        QTest::qWait(200);
        QVERIFY(openBoxes().isEmpty());
        QVERIFY(!mainWindow()->conversationsPage()->isVisible());
    }
    void init()
    {
        // Rows that expect no effect compare against Home, so a page left by the previous row
        // would make them fail.
        mainWindow()->setCurrentPage(MainWindow::Home);
        nuvv::sim::clearEngineCalls(NuvvTest::newestEngineSession());
    }
    void cleanup()
    {
        // A box left by a failed test would otherwise be counted by the next test's openBoxes().
        for (MessageBox* box : openBoxes())
            box->close();
    }
    void cleanupTestCase() { m_factory.reset(); }

    void urlFields_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("showUnread");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        // The two-argument arg() fills both places in one pass, so the "%40" inside the value is
        // not taken for a place marker. The parser then decodes it to "@".
        QTest::newRow("all fields") << unreadUrlTemplate.arg(QStringLiteral("me"), QStringLiteral("me%40mail.example")) << true
                                    << "me" << "me@mail.example";
        // The user name is read whatever the action is; only showUnread depends on "show-unread".
        QTest::newRow("another action") << "zubbapp://x?action=open&username=me" << false << "me" << "";
        // The scheme is matched by case. A mismatch rejects the whole URL, so the user name stays
        // empty although the query holds one.
        QTest::newRow("capital scheme") << "Zubbapp://x?action=show-unread&username=me" << false << "" << "";
        QTest::newRow("no slashes, no query") << "zubbapp:x" << false << "" << "";
        QTest::newRow("no query") << "zubbapp://show-unread" << false << "" << "";
        QTest::newRow("other scheme") << "https://x?action=show-unread&username=me" << false << "" << "";
    }
    void urlFields()
    {
        QFETCH(QString, url);
        const AppProtocol parsed(url);
        // QTEST compares with the named column of the current data row.
        QTEST(parsed.showUnread, "showUnread");
        QTEST(parsed.username, "username");
        QTEST(parsed.email, "email");
    }

    // "/status" sets only the presences a user may choose.
    void status_data()
    {
        QTest::addColumn<QString>("message");
        // -1 stands for a message that must change nothing.
        QTest::addColumn<int>("presence");
        QTest::newRow("away") << "/status 3" << 3;
        QTest::newRow("available among blanks") << "/status   5  " << 5;
        QTest::newRow("busy") << "/status 4" << 4;
        QTest::newRow("two") << "/status 2" << -1;
        QTest::newRow("no number") << "/status" << -1;
        QTest::newRow("not a number") << "/status x" << -1;
        QTest::newRow("out of range") << "/status 9" << -1;
    }
    void status()
    {
        QFETCH(QString, message);
        QFETCH(int, presence);
        StatusController* status = m_factory->statusController();
        // Starts from 1, which no row asks for, so every accepted row is a real change: "/status
        // 3" has to move the presence from 1 to 3.
        status->setPresence(nuvv::STATUS_SHOW_TYPE(1));
        QTRY_COMPARE(status->loggedUserStatus().status().presence(), 1);
        // The starting presence may itself have reached the engine; dropping the recorded calls
        // leaves only those caused by the message.
        nuvv::sim::clearEngineCalls(NuvvTest::newestEngineSession());
        deliver(message);
        if (presence < 0) {
            // The refusal has no signal to wait for, so a late engine call gets a fixed time to
            // appear.
            QTest::qWait(100);
            QVERIFY(presenceCalls().isEmpty());
            return;
        }
        QTRY_COMPARE(status->loggedUserStatus().status().presence(), presence);
        // The engine is told the new presence.
        QTRY_VERIFY(!presenceCalls().isEmpty());
        // value(0) yields an empty variant when the call has no arguments, so the check below
        // fails instead of reading past the end.
        const QVariantMap sent = presenceCalls().last().arguments.value(0).toMap();
        // Looks for the number under any key of the map and accepts it as int or qint64.
        QVERIFY2(sent.values().contains(QVariant(presence)) || sent.values().contains(QVariant(qint64(presence))),
                 qPrintable(QVariant(sent).toString()));
    }

    // "/chat" opens the chat, or calls a telephone user part from the Call page; it takes only
    // the service's user names and telephone numbers on the service's domain, and groups on its
    // conference domain: anything else changes nothing ("<as before>").
    void chat_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("opened");
        const int home = int(MainWindow::Home);
        // A marker, not a conversation name: chat() replaces it with the conversation open just
        // before the message.
        const QString unchanged = QStringLiteral("<as before>");
        QTest::newRow("user") << QStringLiteral("/chat  %1 ").arg(anna) << int(MainWindow::Chat) << anna;
        // A telephone user part leads to the Call page, with no conversation selected. The next
        // row shows that the plus sign alone is enough; digits are not required.
        QTest::newRow("telephone number") << "/chat +4930123@talk.zubbapp.example" << int(MainWindow::Call) << "";
        QTest::newRow("plus alone") << "/chat +@talk.zubbapp.example" << int(MainWindow::Call) << "";
        // A bare name is completed with the service's domain, so "anna" opens the same chat as the
        // full address.
        QTest::newRow("bare user name") << "/chat anna" << int(MainWindow::Chat) << anna;
        QTest::newRow("name of dots, dashes and digits")
            << "/chat a.n_n-a2" << int(MainWindow::Chat) << "a.n_n-a2@talk.zubbapp.example";
        QTest::newRow("nothing") << "/chat" << home << unchanged;
        // Slashes are not accepted in a user part, so the name is refused before the page changes,
        // with or without the right domain.
        QTest::newRow("path") << "/chat ../../x" << home << unchanged;
        QTest::newRow("path on the service's domain") << "/chat ../../x@talk.zubbapp.example" << home << unchanged;
        QTest::newRow("another domain") << "/chat anna@evil.example" << home << unchanged;
        // The domain has to match as a whole: neither this ending nor the beginning in the next
        // row is enough.
        QTest::newRow("a domain that ends like the service's")
            << "/chat anna@evil.talk.zubbapp.example" << home << unchanged;
        QTest::newRow("the service's domain, then more") << "/chat anna@talk.zubbapp.example.evil" << home << unchanged;
        QTest::newRow("two at signs") << "/chat anna@talk.zubbapp.example@evil.example" << home << unchanged;
        QTest::newRow("with a resource") << "/chat anna@talk.zubbapp.example/x" << home << unchanged;
        QTest::newRow("blank inside") << "/chat anna x" << home << unchanged;
        QTest::newRow("no user part") << "/chat @talk.zubbapp.example" << home << unchanged;
        QTest::newRow("group") << "/chat g1@conference.talk.zubbapp.example" << int(MainWindow::Chat)
                               << "g1@conference.talk.zubbapp.example";
        // No chat with oneself: the account's own conversations instead.
        QTest::newRow("own account") << QStringLiteral("/chat ") + me << int(MainWindow::Chat) << "";
        // The comparison with the signed-in account ignores case, so "Me" counts as "me" once the
        // domain is added.
        QTest::newRow("own bare name, other case") << "/chat Me" << int(MainWindow::Chat) << "";
        // The plus sign is accepted only on the service's own domain, not on the conference
        // domain.
        QTest::newRow("telephone number as a group") << "/chat +49@conference.talk.zubbapp.example" << home << unchanged;
    }
    void chat()
    {
        QFETCH(QString, message);
        QFETCH(int, page);
        QFETCH(QString, opened);
        // Read before deliver(), since afterwards it would match whatever the message had opened.
        // Earlier rows leave their conversation open, so the expected value depends on the row
        // order.
        if (opened == QLatin1String("<as before>"))
            opened = conversations()->currentConversation();
        deliver(message);
        QCOMPARE(int(mainWindow()->currentPage()), page);
        QCOMPARE(conversations()->currentConversation(), opened);
        for (MessageBox* box : openBoxes())
            box->close();
    }

    // The unread-messages URL shows the signed-in account its conversations, and opens no chat
    // with the account itself; for another account it says which one to sign in with.
    void unreadUrl_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("opens");
        // "<login>" is filled in by unreadUrl(), because the data function does not ask the
        // session for its name.
        QTest::newRow("user name") << "<login>" << "" << true;
        // The user name does not match here, so the e-mail decides, and the login may stand
        // anywhere inside it.
        QTest::newRow("e-mail holding the login") << "someone" << "x<login>.example" << true;
        QTest::newRow("another account") << "olga" << "olga@mail.example" << false;
    }
    void unreadUrl()
    {
        QFETCH(QString, username);
        QFETCH(QString, email);
        QFETCH(bool, opens);
        // The login name as the session holds it.
        const QString login = m_factory->sessionManager()->username();
        // replace() changes username and email in place. The "another account" row holds no
        // marker, so "olga" is still the name looked for in the box below.
        deliver(unreadUrlTemplate.arg(username.replace(QStringLiteral("<login>"), login),
                                      email.replace(QStringLiteral("<login>"), login)));
        if (opens) {
            QCOMPARE(mainWindow()->currentPage(), MainWindow::Chat);
            QVERIFY(mainWindow()->isVisible());
            // An empty current conversation means that the page is shown with no chat selected.
            QCOMPARE(conversations()->currentConversation(), QString());
            QVERIFY(openBoxes().isEmpty());
            return;
        }
        QCOMPARE(mainWindow()->currentPage(), MainWindow::Home);
        QTRY_COMPARE(openBoxes().size(), 1);
        QString texts;
        // Joins the text of all labels, so the check does not depend on which of them carries the
        // name.
        for (const QLabel* label : openBoxes().first()->findChildren<QLabel*>())
            texts += label->text();
        QVERIFY2(texts.contains(QStringLiteral("username ") + username), qPrintable(texts));
    }

    // A second start of the program hands its request to this one and ends.
    void secondStartOpensTheChat()
    {
        // This process has to be the one that receives requests, or the second start would have
        // nobody to hand its message to.
        QVERIFY(!NuvvTest::application().isRunning());
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        // Set up before start(), so that even a very quick end is recorded.
        QSignalSpy finished(&second, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        second.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), {QStringLiteral("/chat"), anna});
        // Waits with the event loop running, because this process must take in the message while
        // the second one runs. QProcess::waitForFinished() would block that loop.
        QTRY_COMPARE_WITH_TIMEOUT(conversations()->currentConversation(), anna, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    // Texts that only look like requests do nothing.
    void ignoredMessages()
    {
        // The first text names "olga", so accepting its capital scheme would bring up the box for
        // another account. The last two lack the leading slash of a command.
        for (const QString& message : {QStringLiteral("Zubbapp://x?action=show-unread&username=olga"),
                                       QStringLiteral("zubbapp:x"), QStringLiteral("zubbapp://show-unread"),
                                       QStringLiteral("buzz!"), QStringLiteral("chat anna")})
            deliver(message);
        QCOMPARE(mainWindow()->currentPage(), MainWindow::Home);
        QVERIFY(openBoxes().isEmpty());
    }

    // Any message that begins with "/quit" quits: here the exit question shows, and No keeps
    // the program running.
    void quitByItsPrefix()
    {
        // With this setting on, quitting asks first, which lets the test refuse and keep the
        // session for the tests that follow.
        m_factory->settings()->setShowExitDialog(true);
        deliver(QStringLiteral("/quitting now"));
        QTRY_COMPARE(openBoxes().size(), 1);
        QCOMPARE(openBoxes().first()->text(), QStringLiteral("Quit %1").arg(QCoreApplication::applicationName()));
        // Ends the box with No as its result, without having to find the button.
        openBoxes().first()->done(QMessageBox::No);
        QTRY_VERIFY(openBoxes().isEmpty());
        QCOMPARE(m_factory->sessionManager()->sessionState(), SessionManager::Connected);
    }

    // "/cleanup" asks first; Cancel keeps the session, Reset Now ends the program for the
    // restart that clears its files, with no second question although "Ask for confirmation
    // at Quit" is on. Last, as it ends the session.
    void cleanupAsksBeforeTheReset()
    {
        m_factory->settings()->setShowExitDialog(true);
        const QString title = QStringLiteral("Reset %1").arg(QCoreApplication::applicationName());
        // Gives null unless exactly one box is visible and it carries the reset title. A second
        // box therefore fails the checks as well, and QTRY_VERIFY can call this repeatedly while
        // the box is on its way.
        const auto resetBox = [&title]() -> MessageBox* {
            const QList<MessageBox*> boxes = openBoxes();
            return boxes.size() == 1 && boxes.first()->text() == title ? boxes.first() : nullptr;
        };
        deliver(QStringLiteral("/cleanup"));
        QTRY_VERIFY(resetBox());
        MessageBox* box = resetBox();
        QVERIFY(box->informativeText().startsWith(QLatin1String("Resetting the application will clear local files")));
        auto* cancel = box->findChild<QAbstractButton*>(QStringLiteral("cancelButton"));
        // Both buttons are found by object name, so renaming them in the box breaks this test even
        // if their texts stay.
        QVERIFY(cancel && box->findChild<QAbstractButton*>(QStringLiteral("resetButton")));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        cancel->click();
        QTRY_VERIFY(openBoxes().isEmpty());
        QCOMPARE(m_factory->sessionManager()->sessionState(), SessionManager::Connected);

        // Words after the command do not matter: this asks the same question as the plain
        // "/cleanup".
        deliver(QStringLiteral("/cleanup now"));
        QTRY_VERIFY(resetBox());
        // A question the reset raised would hold the loop until answered: it is noted and
        // answered No, which abandons the reset.
        QStringList questionsAfterTheReset;
        // Started only after the click on Reset Now. Running earlier, it would answer the reset
        // question itself with No.
        QTimer answerNo;
        connect(&answerNo, &QTimer::timeout, [&questionsAfterTheReset] {
            for (MessageBox* box : openBoxes()) {
                questionsAfterTheReset << box->text();
                box->done(QMessageBox::No);
            }
        });
        // The zero timer fires once exec() below is running. A click made before that could ask
        // the application to exit while there is no loop to end, and the request would be lost.
        // The captured locals stay valid because exec() returns before this function does.
        QTimer::singleShot(0, [&resetBox, &answerNo] {
            resetBox()->findChild<QAbstractButton*>(QStringLiteral("resetButton"))->click();
            answerNo.start(200);
        });
        QTimer timeout;
        timeout.setSingleShot(true);
        // If the reset does not end the loop, this does so after ten seconds, and the test goes on
        // to its comparisons instead of hanging.
        connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        timeout.start(10000);
        const int exitCode = QCoreApplication::exec();
        // An empty list proves that no box was open at any tick of answerNo, so the exit
        // confirmation switched on above was skipped.
        QCOMPARE(questionsAfterTheReset, QStringList());
        // exec() returns the code given to exit(), so the reason for closing is also what the
        // process would end with.
        QCOMPARE(exitCode, int(Application::CleanUp));
        QCOMPARE(NuvvTest::application().closeReason(), Application::CleanUp);
    }
};

NUVV_TEST_MAIN_IMPL(Application, TestApplicationMessages)

#include "tst_applicationmessages.moc"
