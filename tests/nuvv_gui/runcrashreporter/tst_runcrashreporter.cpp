/*
 * Runs one client process through two tests that share it and build on each other's state: first
 * the watchdog's rests, then a sign-in and a deliberate crash. The setup lays out a program
 * folder, brings up the servers and starts the client last. The tests then act through xdotool and
 * the fake logind, and read the outcome from the fake monitor's recorded commands, its launch log,
 * the service's request counts and the files left on disk. The order of the slots matters, since
 * the watchdog test counts from the first connection and the crash test ends the client.
 */
#include "testmain.h"

#include "breakpad.h"
#include "interprocesshelper.h"
#include "support/breakpad/fakemonitor.h"
#include "support/breakpad/logfiles.h"
#include "support/devservice/devserviceprocess.h"
#include "support/gui/fakelogind.h"
#include "support/gui/xtools.h"

#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>
#include <memory>

// The built ZubbAppBeta with "-hiddenGems" beside a fake monitor under Xvfb: the suite's server
// plays the monitor's socket and a fake logind on the suite's bus plays the system's.
class TestRunCrashReporter : public QObject
{
    Q_OBJECT

private:
    // Clicks with the left button at a distance from the window's bottom right corner. In a 440 by
    // 480 window the offset (50, 26) lands on (390, 454), so a button anchored to that corner is
    // hit whatever size the page has.
    static bool clickFromBottomRight(const QString& window, QPoint offset)
    {
        QString shape;
        if (!XTools::run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window},
                         &shape))
            return false;
        // A default QSize is -1 by -1, so if either the WIDTH or the HEIGHT line is absent the
        // size stays empty and the function returns false without clicking.
        QSize size;
        for (const QString& line : shape.split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("WIDTH=")))
                size.setWidth(value.toInt());
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                size.setHeight(value.toInt());
        }
        return !size.isEmpty()
               && XTools::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                   QString::number(size.width() - offset.x()), QString::number(size.height() - offset.y()),
                                   QStringLiteral("click"), QStringLiteral("1")});
    }

    // Types the demo user into the login window once the service answered and passes a first
    // sign-in's onboarding pages; the main window, or empty when it did not come.
    QString signIn()
    {
        const QString login = XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta"));
        // Checked by polling in qWaitFor, which keeps this process's event loop running meanwhile.
        const auto serviceAnswered = [this] { return m_service.requestCount(QStringLiteral("/conectivitiycheck")) > 0; };
        if (login.isEmpty() || !QTest::qWaitFor(serviceAnswered, 30000)) {
            qWarning() << "no login window or no service" << login;
            return QString();
        }
        QTest::qWait(500);
        // The keys go to whichever window has the focus, so the focus is set first and --sync
        // waits for it to arrive. The && chain of negations stops at the first failing step, so
        // nothing is typed into the wrong field after a failed Tab.
        if (!XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login})
            || !XTools::xdotool(
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("alice")})
            || !XTools::xdotool({QStringLiteral("key"), QStringLiteral("Tab")})
            || !XTools::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                 QStringLiteral("alice-demo")})
            || !XTools::xdotool({QStringLiteral("key"), QStringLiteral("Return")})) {
            qWarning() << "typing failed";
            return QString();
        }
        QString mainWindow;
        // Each round looks for the main window before it clicks, so an account with fewer pages
        // returns early. The pattern is anchored at both ends because the login window's title,
        // "Welcome to ZubbAppBeta", contains the same name.
        for (int page = 0; page < 8; ++page) {
            QTest::qWait(2000);
            XTools::run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QStringLiteral("^ZubbAppBeta$")},
                        &mainWindow);
            // The search prints one window id per line; the first is taken.
            if (!mainWindow.isEmpty())
                return mainWindow.section(QLatin1Char('\n'), 0, 0);
            // The onboarding's Next sits at the right end of the wizard's button bar.
            if (!clickFromBottomRight(login, QPoint(50, 26)))
                qWarning() << "no wizard to click on page" << page;
        }
        return QString();
    }

    // The starts of the fake monitor so far, each "<pid> <arguments>".
    QStringList launches() const
    {
        // The log ends its lines with a newline, and skipping empty parts keeps the piece after
        // the last one from counting as a start.
        return QString::fromUtf8(LogFiles::readAll(m_launchLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A running total since the fake monitor was created, never reset between steps, so the tests
    // expect 1, 2, 3 rather than a fresh 1 each time.
    int commandCount(int action) const { return m_monitor->commands(action).size(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const QDir program(m_folder.filePath(QStringLiteral("program")));
        QVERIFY(program.mkpath(QStringLiteral(".")));
        // The client runs from a copy in the temporary folder so that the fake monitor can lie
        // beside it under the monitor's program name, leaving the build folder untouched.
        m_program = program.filePath(QStringLiteral("ZubbAppBeta"));
        QVERIFY(QFile::copy(QStringLiteral(ZUBB_CLIENT_PROGRAM), m_program));
        QVERIFY(QFile::copy(QStringLiteral(FAKE_MONITOR), program.filePath(QStringLiteral("ZubbAppBetaMonitor"))));
        QVERIFY(QFile::link(QFileInfo(QStringLiteral(ZUBB_CLIENT_PROGRAM)).dir().filePath(QStringLiteral("sounds")),
                            program.filePath(QStringLiteral("sounds"))));

        // Both fakes must be up before the client starts, because it connects to the monitor as
        // part of its own startup.
        m_monitor = std::make_unique<FakeMonitor>();
        QVERIFY(m_monitor->isListening());
        m_logind = std::make_unique<FakeLogind>();
        QVERIFY(m_logind->isRegistered());

        QVERIFY(m_service.startOn(m_folder.filePath(QStringLiteral("service"))));
        m_launchLog = m_folder.filePath(QStringLiteral("launches.log"));
        m_environment = XTools::onScreen(m_service.clientEnvironment());
        // The client hands its environment on to the monitor it starts, which is how the fake
        // learns where to log its launches.
        m_environment.insert(QStringLiteral("ZUBB_FAKE_MONITOR_LOG"), m_launchLog);
        // The client's system bus is the suite's, where the fake logind lives.
        m_environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                             m_environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        m_client.setProcessEnvironment(m_environment);
        m_client.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // Kept in a file rather than forwarded, because the crash test searches it for the
        // session's token.
        m_client.setStandardErrorFile(m_folder.filePath(QStringLiteral("client-errors.txt")));
        m_client.start(m_program, {QStringLiteral("-hiddenGems")});
        QVERIFY(m_client.waitForStarted());
    }

    // Started before the event loop, the watchdog starts the monitor with the logs folder and
    // the client's id, and announces the client; sleep and a locked session each say goodbye, waking and the unlock
    // start and connect it again.
    void watchdogRestsWithSleepAndLock()
    {
        QTRY_COMPARE_WITH_TIMEOUT(commandCount(IPCCommand::ClientConnected), 1, 60000);
        QCOMPARE(m_monitor->commands(IPCCommand::ClientConnected).first().integerValue(IPCValue::pid),
                 m_client.processId());
        QCOMPARE(launches().size(), 1);
        // Each entry is the monitor's own id and then its arguments: for a client with id 4321 the
        // line has to end in "/logs 4321".
        QVERIFY2(launches().first().endsWith(QStringLiteral("/logs %1").arg(m_client.processId())),
                 qPrintable(launches().first()));

        QVERIFY(m_logind->prepareForSleep(true));
        QTRY_COMPARE_WITH_TIMEOUT(commandCount(IPCCommand::Exit), 1, 10000);
        QCOMPARE(m_monitor->commands(IPCCommand::Exit).first().integerValue(IPCValue::reason), 0);
        // That nothing happens cannot be polled for, so a fixed wait gives a wrongly restarted
        // monitor time to show up before both counts are compared again.
        QTest::qWait(3000);
        QCOMPARE(commandCount(IPCCommand::ClientConnected), 1);
        QCOMPARE(launches().size(), 1);
        QVERIFY(m_logind->prepareForSleep(false));
        QTRY_COMPARE_WITH_TIMEOUT(commandCount(IPCCommand::ClientConnected), 2, 15000);
        QCOMPARE(launches().size(), 2);

        // Lock and unlock come by different routes here, a lock request one way and a cleared
        // locked hint the other.
        QVERIFY(m_logind->lockRequest(true));
        QTRY_COMPARE_WITH_TIMEOUT(commandCount(IPCCommand::Exit), 2, 10000);
        QVERIFY(m_logind->lockedHint(false));
        QTRY_COMPARE_WITH_TIMEOUT(commandCount(IPCCommand::ClientConnected), 3, 15000);
        // The same process id as at the start shows that the client itself lived through both
        // rests and only the monitor was started anew.
        QCOMPARE(m_monitor->commands(IPCCommand::ClientConnected).last().integerValue(IPCValue::pid),
                 m_client.processId());
    }

    // Signed in, Ctrl+Shift+Alt+W crashes the client: one connection carries the crash with the
    // user's name; the session's token is in the support address and nowhere else.
    void crashChordReportsTheUser()
    {
        const QString mainWindow = signIn();
        QVERIFY2(!mainWindow.isEmpty(), "no main window");
        // The session's figures come once the sign-in is complete, token and all.
        QTRY_VERIFY_WITH_TIMEOUT(m_service.requestCount(QStringLiteral("/balance")) > 0, 30000);
        // Taken after the sign-in and right before the chord, so that the crash accounts for
        // exactly one more connection.
        const int connectionsBefore = m_monitor->connections().size();
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow}));
        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+alt+w")}));
        QVERIFY(m_client.waitForFinished(30000));
        QCOMPARE(m_client.exitStatus(), QProcess::CrashExit);
        // For a process ended by a signal, QProcess on Unix gives the signal's number as the exit
        // code, so the client must really die of SIGSEGV and not exit normally after reporting.
        QCOMPARE(m_client.exitCode(), int(SIGSEGV));

        const QList<QList<IPCCommand>> connections = m_monitor->connections();
        QCOMPARE(connections.size(), connectionsBefore + 1);
        const QList<IPCCommand> carrying = connections.last();
        // The size is compared first because at() requires a valid index; a failed comparison
        // leaves the test here. The order is checked too: language and proxy come before the
        // crash.
        QCOMPARE(carrying.size(), 3);
        QCOMPARE(carrying.at(0).type(), int(IPCCommand::LanguageChanged));
        QCOMPARE(carrying.at(1).type(), int(IPCCommand::ProxyChanged));
        const IPCCommand& crash = carrying.at(2);
        QCOMPARE(crash.type(), int(IPCCommand::Crash));
        QCOMPARE(crash.data().value(IPCValue::username).toString(), QStringLiteral("alice"));
        QCOMPARE(crash.integerValue(IPCValue::crashType), qint64(Breakpad::Crash));

        const QString supportUrl = crash.data().value(IPCValue::supportUrl).toString();
        const QUrlQuery query(QUrl(supportUrl).query());
        const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        // Every string contains the empty string, so without this check a missing token would be
        // reported below as a leak.
        QVERIFY2(!token.isEmpty(), qPrintable(supportUrl));
        QVERIFY(!query.queryItemValue(QStringLiteral("userAccountId")).isEmpty());
        // Goes through the connections of the whole run, the watchdog test's included. A failure
        // prints the key that held the token, not the value.
        for (const QList<IPCCommand>& connection : connections) {
            for (const IPCCommand& command : connection) {
                const QVariantMap values = command.data();
                for (auto value = values.cbegin(); value != values.cend(); ++value) {
                    if (value.key() != IPCValue::supportUrl)
                        QVERIFY2(!value.value().toString().contains(token), qPrintable(value.key()));
                }
            }
        }
        QVERIFY(!LogFiles::readAll(m_folder.filePath(QStringLiteral("client-errors.txt"))).contains(token.toUtf8()));

        // The dump names the signal; the trace log reads to the crash and keeps the token out.
        const QString dumpPath = crash.data().value(IPCValue::dumpPath).toString();
        // SIGSEGV is 11 on Linux, so the dump must begin with "Signal: 11 "; the trailing space
        // keeps a longer number such as 110 from matching.
        QVERIFY2(LogFiles::readAll(dumpPath).startsWith("Signal: " + QByteArray::number(SIGSEGV) + ' '),
                 qPrintable(dumpPath));
        const QString logDir = crash.data().value(IPCValue::logDir).toString();
        const QByteArray trace = LogFiles::decrypt(QDir(logDir).filePath(QStringLiteral("zubbappbeta_trace_log.log")));
        // Finding this text also proves that the log was read and decrypted; an empty result would
        // pass the token check on its own.
        QVERIFY(trace.contains("testCrash1"));
        QVERIFY(!trace.contains(token.toUtf8()));
    }

    void cleanupTestCase()
    {
        // After a full run the client has already crashed, so this ends it only when an earlier
        // step failed.
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished();
        }
        m_service.stop();
    }

private:
    // Declared first and therefore destroyed last, so the folder is removed after the processes
    // and servers that use files in it.
    QTemporaryDir m_folder;
    QString m_program;
    QString m_launchLog;
    QProcessEnvironment m_environment;
    DevServiceProcess m_service;
    std::unique_ptr<FakeMonitor> m_monitor;
    std::unique_ptr<FakeLogind> m_logind;
    QProcess m_client;
};

NUVV_TEST_GUILESS_MAIN(TestRunCrashReporter)
#include "tst_runcrashreporter.moc"
