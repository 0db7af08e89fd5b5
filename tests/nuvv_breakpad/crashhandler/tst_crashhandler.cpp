/*
 * Runs the crash helper as a child process, lets it die in a chosen way and judges the result from
 * outside: the exit code, the commands a FakeMonitor in this process received, the dump and the
 * deciphered trace log. startHelper gives the child its data folder and environment;
 * crashConnection then picks the connection that ended in a Crash command, whose values lead on to
 * the dump and log paths. Order matters around the monitor: depending on the test it listens
 * before the helper starts, begins only after a sign in the launch log or the dump folder, or
 * stops just before the crash. The tests from supportUrl on use Breakpad directly in this process
 * and crash nothing.
 */
#include "breakpad.h"
#include "interprocesshelper.h"
#include "logrotator.h"
#include "support/breakpad/fakemonitor.h"
#include "support/breakpad/logfiles.h"

#include "logcapture.h"
#include "testmain.h"

#include "util/programnames.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <signal.h>
#include <memory>
#include <vector>

namespace {

// crashTable sorts this list and the received keys and wants them equal, so a value added to or
// dropped from the Crash command fails every row until the list follows.
const QStringList crashValueNames{
    IPCValue::bugsplatDb, IPCValue::productName, IPCValue::version, IPCValue::logDir,
    IPCValue::rotatableLogsFilter, IPCValue::nonRotatableLogsFilter, IPCValue::username, IPCValue::dumpPath,
    IPCValue::crashType, IPCValue::supportUrl};

// The helper's environment: its own data folder (logs and dumps), the suite's runtime
// folder (the monitor's socket).
std::unique_ptr<QProcess> startHelper(const QString& dataFolder, const QStringList& arguments,
                                      const QByteArray& timeScale = "1")
{
    // The caller owns the process. QProcess kills a child that still runs when it is destroyed, so
    // a test that returns early from a failed check leaves no helper behind.
    auto process = std::make_unique<QProcess>();
    // The environment is copied at this moment: a variable the caller set with qputenv() reaches
    // the helper even though the caller unsets it right after this function returns.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder);
    // Set for every helper, so that a scale meant for the suite itself does not carry over to the
    // child.
    environment.insert(QStringLiteral("ZUBB_TIME_SCALE"), QString::fromLatin1(timeScale));
    // With this variable Qt aborts on the first warning, and the helper could then end with
    // SIGABRT instead of in the way its argument names.
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    process->setProcessEnvironment(environment);
    // What the logging threads print once the logs are closed would drown the suite's output.
    if (arguments.contains(QStringLiteral("busy")))
        process->setStandardErrorFile(QProcess::nullDevice());
    else
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // start() does not wait for the program to run; tests that need the process id call
    // waitForStarted() first. CRASH_HELPER must expand to a string literal, since QStringLiteral
    // works at compile time.
    process->start(QStringLiteral(CRASH_HELPER), arguments);
    return process;
}

// The connection that carried a crash: LanguageChanged, ProxyChanged, then Crash.
QList<IPCCommand> crashConnection(const FakeMonitor& monitor)
{
    // Crash has to be the last command: the watchdog's own connection is passed over, and so is a
    // crash connection of which only the first commands have come in.
    for (const QList<IPCCommand>& connection : monitor.connections()) {
        if (!connection.isEmpty() && connection.last().type() == IPCCommand::Crash)
            return connection;
    }
    // An empty list means no crash has arrived so far, which is what the polling QTRY checks wait
    // on.
    return {};
}

// Returns bare file names, not paths. Comparing them with a list of one name proves that the crash
// wrote its dump and no second one.
QStringList dumpsBeside(const QString& dumpPath)
{
    return QFileInfo(dumpPath).dir().entryList({QStringLiteral("*.dmp")}, QDir::Files);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named after a test with
// _data added is not a test but fills that test's rows.
class TestCrashHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void crashTable_data();
    void crashTable();
    void signedOutCrashIsNotLogged();
    void crashWithoutMonitorStillEnds();
    void stuckCallbackStillReportsAndEnds_data();
    void stuckCallbackStillReportsAndEnds();
    void crashBeforeTheMonitorStartsIt();
    void crashWhileTheStartedMonitorIsNotListening_data();
    void crashWhileTheStartedMonitorIsNotListening();
    void crashRightAfterTheMonitorDied();
    void crashesAmidBusyLoggingAllArrive();
    void supportUrl_data();
    void supportUrl();
    void crashCommandFollowsTheSession();
    void secondInstanceLeavesTheFirst();
    void testSlotsThatOnlyLog();

private:
    // Parent of the helpers' data folders and of the launch logs. Each helper gets a fresh folder
    // from the XXXXXX template, so one crash's dumps and logs are not counted for another. It
    // lasts as long as the test object, so files of earlier rows are still there in later ones.
    QTemporaryDir m_data;
};

void TestCrashHandler::initTestCase()
{
    // The same version the helper sets for itself, so Breakpad objects made in this process work
    // with equal values.
    QCoreApplication::setApplicationVersion(Util::programVersion);
    QVERIFY(m_data.isValid());
}

void TestCrashHandler::crashTable_data()
{
    // "how" becomes the helper's first argument. "signal" is compared with the exit code, because
    // on Unix QProcess reports the signal number there after a crash, and again with the first
    // line of the dump.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("crashType");
    // What the monitor sends once the client is connected, for the freeze rows.
    QTest::addColumn<QByteArray>("order");

    const int segv = SIGSEGV;
    QTest::newRow("null read") << "nullread" << segv << 0 << QByteArray();
    QTest::newRow("bus error") << "bus" << int(SIGBUS) << 0 << QByteArray();
    // SIGFPE for an integer division by zero and, in the next row, SIGILL for __builtin_trap() are
    // what x86 gives; other processors may behave differently.
    QTest::newRow("zero division") << "zerodivision" << int(SIGFPE) << 0 << QByteArray();
    QTest::newRow("trap") << "trap" << int(SIGILL) << 0 << QByteArray();
    QTest::newRow("abort") << "abort" << int(SIGABRT) << 0 << QByteArray();
    // The log handler ends fatal messages and connection warnings through the crash routine.
    QTest::newRow("qFatal") << "qfatal" << segv << 0 << QByteArray();
    QTest::newRow("connection warning") << "connectwarning" << segv << 0 << QByteArray();
    // The helper limits its address space to its current size plus 256 MiB and then asks for 4
    // GiB, so the allocation must fail. Only the crash type, 2 instead of 0, sets this row apart
    // from "terminate".
    QTest::newRow("new beyond the address limit") << "outofmemory" << segv << 2 << QByteArray();
    QTest::newRow("terminate") << "terminate" << segv << 0 << QByteArray();
    QTest::newRow("exception") << "exception" << segv << 3 << QByteArray();
    QTest::newRow("testCrash1") << "testcrash1" << segv << 0 << QByteArray();
    // The "freeze" helper does not crash by itself: it starts the watchdog and sits in its event
    // loop until this order arrives, and the crash is then reported with type 1.
    QTest::newRow("monitor orders the crash") << "freeze" << segv << 1 << CrashCommand().toRawData();
    CrashCommand withData;
    // A value the order does not need must make no difference: this row expects the same results
    // as the one before.
    withData.setValue(QStringLiteral("Unexpected"), 1);
    QTest::newRow("order carrying data") << "freeze" << segv << 1 << withData.toRawData();
}

void TestCrashHandler::crashTable()
{
    QFETCH(QString, how);
    QFETCH(int, signal);
    QFETCH(int, crashType);
    QFETCH(QByteArray, order);

    FakeMonitor monitor;
    QVERIFY(monitor.isListening());
    QTemporaryDir data(m_data.filePath(QStringLiteral("XXXXXX")));
    std::unique_ptr<QProcess> helper = startHelper(data.path(), {how});
    QVERIFY(helper->waitForStarted());
    // The order can only be sent over a connection the helper has opened, so ClientConnected is
    // awaited first; its process id shows that this helper, and no other process, is at the other
    // end.
    if (!order.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(monitor.commands(IPCCommand::ClientConnected).size(), 1, 10000);
        QCOMPARE(monitor.commands(IPCCommand::ClientConnected).first().integerValue(IPCValue::pid),
                 helper->processId());
        // Garbled lines and other actions change nothing.
        monitor.sendRaw("not a command\n" + ExitCommand().toRawData() + PongCommand().toRawData() + order);
    }
    QVERIFY(helper->waitForFinished(20000));
    QCOMPARE(helper->exitStatus(), QProcess::CrashExit);
    QCOMPARE(helper->exitCode(), signal);

    // The end of the helper does not prove that its commands have been read here, so the check
    // polls.
    QTRY_VERIFY(!crashConnection(monitor).isEmpty());
    const QList<IPCCommand> connection = crashConnection(monitor);
    // The crash connection repeats language and proxy ahead of the crash, so the monitor has both
    // before it handles the report.
    QCOMPARE(connection.size(), 3);
    // A crash begun, the watchdog announced the client no more.
    QCOMPARE(monitor.commands(IPCCommand::ClientConnected).size(), order.isEmpty() ? 0 : 1);
    QCOMPARE(connection.at(0).type(), int(IPCCommand::LanguageChanged));
    QCOMPARE(connection.at(0).data().value(IPCValue::lang).toString(), QStringLiteral("pt_BR"));
    const QVariantMap proxy = connection.at(1).data();
    QCOMPARE(connection.at(1).type(), int(IPCCommand::ProxyChanged));
    QCOMPARE(connection.at(1).integerValue(IPCValue::proxyType), qint64(QNetworkProxy::HttpProxy));
    QCOMPARE(proxy.value(IPCValue::proxyHostname).toString(), QStringLiteral("proxy.example"));
    QCOMPARE(connection.at(1).integerValue(IPCValue::proxyPort), 3128);
    QCOMPARE(proxy.value(IPCValue::proxyUsername).toString(), QStringLiteral("proxyuser"));
    QCOMPARE(proxy.value(IPCValue::proxyPassword).toString(), QStringLiteral("proxypass"));

    const IPCCommand& crash = connection.at(2);
    QStringList names = crash.data().keys();
    QStringList expected = crashValueNames;
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
    QCOMPARE(crash.integerValue(IPCValue::crashType), qint64(crashType));
    QCOMPARE(crash.data().value(IPCValue::username).toString(), QStringLiteral("alice"));
    QCOMPARE(crash.data().value(IPCValue::productName).toString(), QString(Util::applicationName));
    // The helper's token "to/ken+1" must be percent-encoded: "/" becomes %2F and "+" becomes %2B,
    // since a bare plus in a query can be read as a space. The ampersands on both sides make sure
    // the whole value is matched.
    QVERIFY(crash.data().value(IPCValue::supportUrl).toString().contains(QLatin1String("&token=to%2Fken%2B1&")));

    const QString dumpPath = crash.data().value(IPCValue::dumpPath).toString();
    QVERIFY2(dumpPath.startsWith(data.path()), qPrintable(dumpPath));
    QCOMPARE(dumpsBeside(dumpPath), QStringList{QFileInfo(dumpPath).fileName()});
    const QByteArray dump = LogFiles::readAll(dumpPath);
    // The space after the number is part of the check: a dump for signal 11 starts with "Signal:
    // 11 ", and without the space an expected 1 would match it too.
    QVERIFY(dump.startsWith("Signal: " + QByteArray::number(signal) + ' '));
    QVERIFY(dump.contains("\nBacktrace:\n"));
    QVERIFY(dump.contains("\nMaps:\n"));

    // The crash callback closed the logs: the trace log deciphers to its last block.
    const QString logDir = crash.data().value(IPCValue::logDir).toString();
    const QByteArray trace = LogFiles::decrypt(QDir(logDir).filePath(QStringLiteral("zubbappbeta_trace_log.log")));
    // The helper logs this line just before it picks its crash, so finding it shows that the end
    // of the log was not lost. On failure the last 400 bytes are printed.
    QVERIFY2(trace.contains("crash helper ready: " + how.toUtf8()), trace.right(400).constData());
}

void TestCrashHandler::signedOutCrashIsNotLogged()
{
    FakeMonitor monitor;
    QTemporaryDir data(m_data.filePath(QStringLiteral("XXXXXX")));
    std::unique_ptr<QProcess> helper = startHelper(data.path(), {QStringLiteral("nullread"), QStringLiteral("signedout")});
    QVERIFY(helper->waitForFinished(20000));
    QTRY_VERIFY(!crashConnection(monitor).isEmpty());
    const QVariantMap crash = crashConnection(monitor).last().data();
    // Without a login the name is still sent, as this fixed text, so the set of values stays the
    // same.
    QCOMPARE(crash.value(IPCValue::username).toString(), QStringLiteral("Not logged"));
    // "to%2Fken" is how the helper's usual token would begin once encoded in the address.
    QVERIFY(!crash.value(IPCValue::supportUrl).toString().contains(QLatin1String("to%2Fken")));
}

void TestCrashHandler::crashWithoutMonitorStillEnds()
{
    // Removes a socket file an earlier test may have left. No FakeMonitor is created here, so
    // nothing answers the helper.
    QLocalServer::removeServer(IPCCommand::serverName());
    QTemporaryDir data(m_data.filePath(QStringLiteral("XXXXXX")));
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QProcess> helper = startHelper(data.path(), {QStringLiteral("nullread")});
    QVERIFY(helper->waitForFinished(15000));
    // The crash connection waits out its 5000 ms before giving up.
    QVERIFY2(timer.elapsed() >= 4500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(helper->exitCode(), int(SIGSEGV));
    // No Crash command arrives to name the dump, so the whole data folder is searched for it.
    QDirIterator found(data.path(), {QStringLiteral("*.dmp")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(found.hasNext());
}

// The crash callback, or the engine's logs it closes, wait on what the crashed thread holds:
// the crash reaches the monitor all the same once the callback had its time, the process
// ends, and the trace log closed before the engine's logs were asked.
void TestCrashHandler::stuckCallbackStillReportsAndEnds_data()
{
    QTest::addColumn<QString>("stuck");
    QTest::addColumn<bool>("traceLogClosed");
    // With "stuckrelease" the blocking callback takes the place of the one that closes the logs,
    // so nothing can be said about the trace log. With "stuckengine" the rotator does run and
    // blocks only in its before-close callback.
    QTest::newRow("crash callback") << "stuckrelease" << false;
    QTest::newRow("engine's logs") << "stuckengine" << true;
}

void TestCrashHandler::stuckCallbackStillReportsAndEnds()
{
    QFETCH(QString, stuck);
    QFETCH(bool, traceLogClosed);
    FakeMonitor monitor;
    QTemporaryDir data(m_data.filePath(QStringLiteral("XXXXXX")));
    std::unique_ptr<QProcess> helper = startHelper(data.path(), {QStringLiteral("nullread"), stuck});
    QVERIFY(helper->waitForFinished(20000));
    QCOMPARE(helper->exitCode(), int(SIGSEGV));
    QTRY_COMPARE(crashConnection(monitor).size(), 3);
    // Giving up on the stuck callback must not lead to a second report.
    QCOMPARE(monitor.commands(IPCCommand::Crash).size(), 1);
    if (!traceLogClosed)
        return;
    const QString logDir = crashConnection(monitor).last().data().value(IPCValue::logDir).toString();
    const QList<QByteArray> records =
        LogFiles::records(LogFiles::decrypt(QDir(logDir).filePath(QStringLiteral("zubbappbeta_trace_log.log"))));
    QVERIFY(!records.isEmpty());
    // The closing line has to be the very last record: it shows the log was shut in an orderly way
    // and nothing was written after it.
    QVERIFY2(records.last().contains("Closing up the log file"), records.last().constData());
}

// The watchdog leaves the monitor's start until the first window shows: a crash before
// that starts the monitor itself and reaches it once it listens.
void TestCrashHandler::crashBeforeTheMonitorStartsIt()
{
    // With the old socket removed and a monitor that does not listen yet, the helper's first
    // attempts to connect find nobody.
    QLocalServer::removeServer(IPCCommand::serverName());
    FakeMonitor monitor(FakeMonitor::ListenLater);
    const QString launches = m_data.filePath(QStringLiteral("launches.log"));
    // Set in this process for the helper to inherit, and unset once it has started so that later
    // helpers do not write to this log.
    qputenv("ZUBB_FAKE_MONITOR_LOG", QFile::encodeName(launches));
    QTemporaryDir data(m_data.filePath(QStringLiteral("XXXXXX")));
    std::unique_ptr<QProcess> helper = startHelper(data.path(), {QStringLiteral("nullread")});
    qunsetenv("ZUBB_FAKE_MONITOR_LOG");
    // 4000 ms stays below the 5000 ms the crash connection keeps trying, so the monitor begins to
    // listen while the helper is still asking.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(launches).size() > 0, 4000);
    monitor.startListening();
    QVERIFY(helper->waitForFinished(20000));
    QCOMPARE(helper->exitCode(), int(SIGSEGV));
    QFile log(launches);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The log holds one line per start. Without trimmed() the final newline would add an empty
    // piece: "a\n" would split into two and count as two starts.
    const QList<QByteArray> started = log.readAll().trimmed().split('\n');
    QCOMPARE(started.size(), 1);
    // The folder in the launch line ties the start to this helper, whose data folder no other
    // helper shares.
    QVERIFY2(started.first().contains(QFile::encodeName(data.path()) + "/ZubbApp/ZubbAppBeta/logs "),
             started.first().constData());
    const QList<IPCCommand> connection = crashConnection(monitor);
    QCOMPARE(connection.size(), 3);
    QCOMPARE(connection.first().type(), int(IPCCommand::LanguageChanged));
}

void TestCrashHandler::crashWhileTheStartedMonitorIsNotListening_data()
{
    QTest::addColumn<int>("delayMs");
    // The helper waits until the launch log is no longer empty, sleeps this long and then reads
    // null, so the delays count from the monitor's start.
    QTest::newRow("at the monitor's start") << 0;
    QTest::newRow("0.1 s after it") << 100;
    QTest::newRow("0.5 s after it") << 500;
}

// The watchdog has started the monitor, which does not listen yet when the crash comes:
// the crash path asks again until it does, and the process ends once it was told.
void TestCrashHandler::crashWhileTheStartedMonitorIsNotListening()
{
    QFETCH(int, delayMs);
    QLocalServer::removeServer(IPCCommand::serverName());
    FakeMonitor monitor(FakeMonitor::ListenLater);
    // One log per row, such as afterlaunch-100.log for 100 ms. In a shared log the line of the row
    // before would end the helper's wait at once and make the count of starts wrong.
    const QString launches = m_data.filePath(QStringLiteral("afterlaunch-%1.log").arg(delayMs));
    qputenv("ZUBB_FAKE_MONITOR_LOG", QFile::encodeName(launches));
    QTemporaryDir data(m_data.filePath(QStringLiteral("XXXXXX")));
    std::unique_ptr<QProcess> helper =
        startHelper(data.path(), {QStringLiteral("afterlaunch"), QString::number(delayMs)});
    qunsetenv("ZUBB_FAKE_MONITOR_LOG");
    QVERIFY(helper->waitForStarted());
    const qint64 pid = helper->processId();
    // The monitor listens only once the crash has begun.
    const auto dumps = [&data] {
        // The dump's path is not known yet, as the command that carries it has not been delivered,
        // so the data folder is searched. Each poll needs a new iterator, because an iterator does
        // not go back to its start.
        return QDirIterator(data.path(), {QStringLiteral("*.dmp")}, QDir::Files, QDirIterator::Subdirectories)
            .hasNext();
    };
    QTRY_VERIFY_WITH_TIMEOUT(dumps(), 10000);
    monitor.startListening();
    QVERIFY(helper->waitForFinished(20000));
    QCOMPARE(helper->exitCode(), int(SIGSEGV));
    QCOMPARE(monitor.commands(IPCCommand::Crash).size(), 1);
    const QList<IPCCommand> connection = crashConnection(monitor);
    QCOMPARE(connection.size(), 3);
    QFile log(launches);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> started = log.readAll().trimmed().split('\n');
    // The watchdog's start is the only one: the crash path keeps trying to reach that monitor
    // instead of launching another.
    QCOMPARE(started.size(), 1);
    // The monitor is told the client's process id.
    QVERIFY2(started.first().endsWith(" " + QByteArray::number(pid)), started.first().constData());
}

// The monitor the watchdog started and reached is gone when the crash comes, before the
// watchdog could replace it: the crash path starts one in its place and reaches it.
void TestCrashHandler::crashRightAfterTheMonitorDied()
{
    QLocalServer::removeServer(IPCCommand::serverName());
    FakeMonitor monitor;
    const QString launches = m_data.filePath(QStringLiteral("died.log"));
    qputenv("ZUBB_FAKE_MONITOR_LOG", QFile::encodeName(launches));
    QTemporaryDir data(m_data.filePath(QStringLiteral("XXXXXX")));
    std::unique_ptr<QProcess> helper = startHelper(data.path(), {QStringLiteral("freeze")});
    qunsetenv("ZUBB_FAKE_MONITOR_LOG");
    QVERIFY(helper->waitForStarted());
    // Crashing before this point would test a monitor that was never reached, as in the tests
    // above.
    QTRY_COMPARE_WITH_TIMEOUT(monitor.commands(IPCCommand::ClientConnected).size(), 1, 10000);
    monitor.stopListening();
    // The signal is sent from outside straight after the monitor stopped listening, which leaves
    // the watchdog little time to react. The helper's handler reports it like a fault of its own.
    QCOMPARE(::kill(pid_t(helper->processId()), SIGSEGV), 0);
    const auto started = [&launches] {
        QFile log(launches);
        // Gives 0 while the log does not exist, but 1 for an empty file, since splitting nothing
        // yields one empty piece. Only 2 therefore tells of a second start.
        return log.open(QIODevice::ReadOnly) ? log.readAll().trimmed().split('\n').size() : 0;
    };
    QTRY_COMPARE_WITH_TIMEOUT(started(), 2, 4000);
    monitor.startListening();
    QVERIFY(helper->waitForFinished(20000));
    QCOMPARE(helper->exitCode(), int(SIGSEGV));
    QCOMPARE(monitor.commands(IPCCommand::Crash).size(), 1);
    QCOMPARE(crashConnection(monitor).size(), 3);
}

void TestCrashHandler::crashesAmidBusyLoggingAllArrive()
{
    FakeMonitor monitor;
    std::vector<std::unique_ptr<QProcess>> helpers;
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    // All twenty are started before the first is waited for, so their crashes overlap on the one
    // monitor while two threads in each helper keep logging.
    for (int i = 0; i < 20; ++i) {
        folders.push_back(std::make_unique<QTemporaryDir>(m_data.filePath(QStringLiteral("XXXXXX"))));
        helpers.push_back(startHelper(folders.back()->path(), {QStringLiteral("nullread"), QStringLiteral("busy")}));
    }
    for (const auto& helper : helpers) {
        QVERIFY(helper->waitForFinished(30000));
        QCOMPARE(helper->exitCode(), int(SIGSEGV));
    }
    QSet<QString> dumps;
    QTRY_COMPARE_WITH_TIMEOUT(monitor.commands(IPCCommand::Crash).size(), 20, 10000);
    for (const IPCCommand& crash : monitor.commands(IPCCommand::Crash))
        dumps.insert(crash.data().value(IPCValue::dumpPath).toString());
    // The set drops duplicates. Since every helper has its own data folder, twenty different paths
    // mean that each helper reported once, and not that one reported twice while another was lost.
    QCOMPARE(dumps.size(), 20);
}

void TestCrashHandler::supportUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("url");

    const QString version = QStringLiteral("&client=desktop&rid=3df55xd&version=") + QString(Util::programVersion);
    // The slash in the page name is encoded just like the token, where "a/b+c=" turns into
    // "a%2Fb%2Bc%3D", and the language changes from "pt_BR" to "pt-BR".
    QTest::newRow("slash and plus in the token")
        << "https://zubbapp.example" << "a/b+c=" << "pt_BR"
        << "https://zubbapp.example/redirect?userAccountId=4711&page=support%2Fsend-feedback&token=a%2Fb%2Bc%3D"
               "&lang=pt-BR"
               + version;
    // Empty values keep their keys in the query, and without a base the address starts at the
    // path.
    QTest::newRow("no base, signed out") << "" << "" << "en" << "/redirect?userAccountId=&page=support%2Fsend-feedback&token=&lang=en" + version;
}

void TestCrashHandler::supportUrl()
{
    QFETCH(QString, base);
    QFETCH(QString, token);
    QFETCH(QString, language);
    QFETCH(QString, url);
    // An empty token stands for a signed-out user, who has no account id either.
    const QString account = token.isEmpty() ? QString() : QStringLiteral("4711");
    QCOMPARE(Breakpad::supportUrl(base, account, token, language), url);
}

void TestCrashHandler::crashCommandFollowsTheSession()
{
    Breakpad breakpad;
    // dumpPath() only names the file; the last check of this test makes sure that neither it nor
    // crashCommand() creates it.
    const QString dump = breakpad.dumpPath();
    QVERIFY(dump.endsWith(QLatin1String(".dmp")));
    QCOMPARE(breakpad.crashCommand(dump).data().value(IPCValue::username).toString(), QStringLiteral("Not logged"));
    breakpad.loginCompleted(QStringLiteral("bob"));
    breakpad.restTokenRefreshed(QStringLiteral("secret"));
    QCOMPARE(breakpad.crashCommand(dump).data().value(IPCValue::username).toString(), QStringLiteral("bob"));
    // Logging out has to clear the token along with the name, or the next crash report would carry
    // a finished session's token in its support address.
    breakpad.logoutCompleted();
    const QVariantMap values = breakpad.crashCommand(dump).data();
    QCOMPARE(values.value(IPCValue::username).toString(), QStringLiteral("Not logged"));
    QVERIFY(!values.value(IPCValue::supportUrl).toString().contains(QLatin1String("secret")));
    QCOMPARE(values.value(IPCValue::dumpPath).toString(), dump);
    QCOMPARE(values.value(IPCValue::rotatableLogsFilter).toStringList(), LogRotator::rotatableLogsFilter(false));
    // Nothing was written before a crash.
    QVERIFY(!QFile::exists(dump));
}

void TestCrashHandler::secondInstanceLeavesTheFirst()
{
    // Holds only if no earlier test left a Breakpad alive; those in this file are locals that end
    // with their test.
    QVERIFY(!Breakpad::instance());
    auto first = std::make_unique<Breakpad>();
    QCOMPARE(Breakpad::instance(), first.get());
    auto second = std::make_unique<Breakpad>();
    QCOMPARE(Breakpad::instance(), first.get());
    // Destroying an instance that was never the registered one must not clear the pointer, or the
    // first would no longer be found while still in use.
    second.reset();
    QCOMPARE(Breakpad::instance(), first.get());
    first.reset();
    QVERIFY(!Breakpad::instance());
}

void TestCrashHandler::testSlotsThatOnlyLog()
{
    Breakpad breakpad;
    NuvvTest::LogCapture capture;
    // Called by name through the meta-object, which returns false if there is no such slot. Caller
    // and object share a thread, so the slot has run when the call returns and its line is already
    // captured.
    QVERIFY(QMetaObject::invokeMethod(&breakpad, "testCrash2"));
    QVERIFY(QMetaObject::invokeMethod(&breakpad, "testCrash3"));
    const QStringList lines = capture.messages().filter(QStringLiteral("testCrash"));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).contains(QLatin1String("testCrash2")));
    QVERIFY(lines.at(1).contains(QLatin1String("testCrash3")));
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here,
// after the declaration.
NUVV_TEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
