/*
 * Runs the built monitor as a process of its own and plays its client over the local socket,
 * judging it by exit code, log file and answers. The usual course is to start a monitor, connect
 * with connectClient(), send exit and expect code 0. A local test service answers the update feed,
 * and the monitors learn its address from the environment they inherit. Cases share one socket
 * name and, with few exceptions, one log file, so cleanup() ends leftover monitors before it
 * removes both. The log also tells a case how far a monitor has come.
 */
#include "interprocesshelper.h"
#include "monitorlog.h"
#include "sleepprocess.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testservice.h"

#include "util/apppath.h"
#include "util/programnames.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QString feedPath = QStringLiteral("/nuvv/releases/updates_dev-beta_win.json");

// A file that is missing or unreadable counts as empty, so a case can poll the log before the
// monitor has created it.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces an existing file. A failed check returns from this
// helper only: the case is marked as failed, but its next lines still run.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// The built monitor, in the test's HOME and runtime folder unless `environment` says otherwise.
std::shared_ptr<QProcess> startMonitor(const QStringList& arguments,
                                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    auto process = std::make_shared<QProcess>();
    process->setProcessEnvironment(environment);
    // Lets the monitor's stderr through to the test's own, where its messages can be read beside a
    // failure.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(ZUBB_MONITOR_PROGRAM), arguments);
    if (!process->waitForStarted(10000))
        return nullptr;
    return process;
}

// Connects as the client would, once the monitor listens.
std::unique_ptr<QLocalSocket> connectClient()
{
    // The monitor may still be starting, so a failed attempt is repeated with a fresh socket after
    // 100 ms. When refusals come at once, the hundred attempts last about ten seconds; then the
    // caller gets null.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(IPCCommand::serverName());
        if (socket->waitForConnected(1000)) {
            ClientConnectedCommand hello;
            // The test names itself as the client. Its process outlives the case, so a monitor
            // that watches this id sees no ended client before exit is sent.
            hello.setValue(IPCValue::pid, QCoreApplication::applicationPid());
            socket->write(hello.toRawData());
            socket->flush();
            return socket;
        }
        QTest::qWait(100);
    }
    return nullptr;
}

void sendExit(QLocalSocket* socket)
{
    ExitCommand exit;
    exit.setValue(IPCValue::reason, 0);
    socket->write(exit.toRawData());
    // Writes the bytes out now: callers go on to block in waitForFinished() on the monitor's
    // process, where no event loop would send them for this socket.
    socket->flush();
}

// The exit code, or -1 when it did not end on its own.
int exitCodeOf(QProcess* process)
{
    if (!process->waitForFinished(15000) || process->exitStatus() != QProcess::NormalExit)
        return -1;
    return process->exitCode();
}

} // namespace

class TestMonitorProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        QVERIFY(m_service.start());
        m_service.script("GET", feedPath, {TestAnswer::withStatus(200, "[]")});
        // Has to be set before the first start, since startMonitor() hands the test's current
        // environment on to the monitor.
        qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
        QVERIFY(m_logs.isValid());
        m_logFile = MonitorLog::filePath(m_logs.path());
    }

    void cleanup()
    {
        // A failed case leaves no monitor behind to hold the lock for the next.
        for (const std::weak_ptr<QProcess>& started : qAsConst(m_started)) {
            // Gives null for a process object that is already gone, or for a start that failed,
            // and there is nothing to end then.
            if (const auto process = started.lock()) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        m_started.clear();
        // A killed monitor leaves its socket file behind, and an old log would satisfy the next
        // case's wait for "Listening on" before its monitor listens.
        QFile::remove(IPCCommand::serverName());
        QFile::remove(m_logFile);
        m_service.clearLog();
    }

    // The client's watchdog starts the program of this name from its own folder.
    void builtBesideTheClient()
    {
        const QFileInfo monitor(QStringLiteral(ZUBB_MONITOR_PROGRAM));
        QCOMPARE(monitor.absolutePath(), QFileInfo(QStringLiteral(ZUBB_CLIENT_PROGRAM)).absolutePath());
        QCOMPARE(monitor.fileName(), QString(Util::monitorProgramName));
    }

    void exitFromTheClientEndsIt()
    {
        auto monitor = started(startMonitor({m_logs.path()}));
        QVERIFY(monitor);
        auto client = connectClient();
        QVERIFY(client);
        QTRY_VERIFY(readAll(m_logFile).contains("Listening on"));
        // A proxy of type none that still carries a password, and a language that is no name.
        ProxyChangedCommand proxy;
        proxy.setValue(IPCValue::proxyType, 2);
        proxy.setValue(IPCValue::proxyUsername, QStringLiteral("ann"));
        proxy.setValue(IPCValue::proxyPassword, QStringLiteral("proxy-s3cret"));
        LanguageChangedCommand language;
        language.setValue(IPCValue::lang, QStringLiteral("../x"));
        // The socket keeps the order, so both commands reach the monitor ahead of the exit sent
        // next. Once the process has ended the log is final and can be searched for what must not
        // be in it.
        client->write(proxy.toRawData() + language.toRawData());
        sendExit(client.get());
        QCOMPARE(exitCodeOf(monitor.get()), 0);
        const QByteArray log = readAll(m_logFile);
        QVERIFY(log.contains("Not a language name"));
        QVERIFY(!log.contains("proxy-s3cret"));
        // The bare texts, one a line, without the message pattern's prefix.
        QVERIFY(log.startsWith("Session started:"));
        QVERIFY(log.contains("\nListening on "));
        QVERIFY(log.contains("Session finished:"));
    }

    // Woken by a ping, every thread of the monitor waits for the client's thread to sleep
    // rather than take its core.
    void answersWithoutTakingTheClientsCore()
    {
        auto monitor = started(startMonitor({m_logs.path()}));
        QVERIFY(monitor);
        auto client = connectClient();
        QVERIFY(client);
        QTRY_VERIFY(readAll(m_logFile).contains("Listening on"));
        // Linux lists a process's threads here as folders named by thread id, and
        // sched_getscheduler() takes such an id.
        const QString tasks = QStringLiteral("/proc/%1/task").arg(monitor->processId());
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // With the main thread alone the loop would prove nothing about the others.
        QVERIFY(threads.size() > 1);
        for (const QString& thread : threads)
            QCOMPARE(sched_getscheduler(thread.toInt()), SCHED_BATCH);
        sendExit(client.get());
        QCOMPARE(exitCodeOf(monitor.get()), 0);
    }

    // A client that quits before its watchdog connected leaves no monitor behind: the
    // monitor watches the process id it was started with.
    void clientGoneBeforeConnectingEndsIt()
    {
        const auto client = NuvvTest::startSleep(QStringLiteral("1"));
        QVERIFY(client);
        auto monitor = started(startMonitor({m_logs.path(), QString::number(client->processId())}));
        QVERIFY(monitor);
        QTRY_VERIFY(readAll(m_logFile).contains("Listening on"));
        QVERIFY(client->waitForFinished());
        QCOMPARE(exitCodeOf(monitor.get()), 0);
        // An orderly end takes the socket file along.
        QVERIFY(!QFileInfo::exists(IPCCommand::serverName()));
    }

    void secondInstanceLeavesTheFirstAlone()
    {
        auto first = started(startMonitor({m_logs.path()}));
        QVERIFY(first);
        auto client = connectClient();
        QVERIFY(client);
        // Settled: connected, and the dialog has read the update feed.
        QTRY_VERIFY(readAll(m_logFile).contains("Update feed answered"));
        QTRY_VERIFY(readAll(m_logFile).contains("New connection"));
        // Taken only after both lines above are in the log: a late line of the first monitor would
        // otherwise look like one written by the second.
        const QByteArray before = readAll(m_logFile);

        auto second = started(startMonitor({m_logs.path()}));
        QVERIFY(second);
        QCOMPARE(exitCodeOf(second.get()), 1);
        // Equal byte for byte: the second instance has to give up before it writes a session line
        // or cuts the file that the first is using.
        QCOMPARE(readAll(m_logFile), before);
        QCOMPARE(first->state(), QProcess::Running);

        // The first still serves its client.
        client->write(PingCommand().toRawData());
        QVERIFY(client->waitForReadyRead(5000));
        QCOMPARE(IPCCommand::fromRawData(client->readLine().trimmed()).type(), int(IPCCommand::Pong));
        sendExit(client.get());
        QCOMPARE(exitCodeOf(first.get()), 0);
    }

    void staleSocketFileDoesNoHarm()
    {
        // A socket file that nobody listens on, as a killed monitor leaves it.
        const QByteArray path = QFile::encodeName(IPCCommand::serverName());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        // bind() creates the socket file. Closing the descriptor does not remove it, so the path
        // exists while a connection to it is refused.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(QString::fromLocal8Bit(path)));

        auto monitor = started(startMonitor({m_logs.path()}));
        QVERIFY(monitor);
        // Connecting succeeds only if the monitor has put a listener of its own in place of the
        // dead file.
        auto client = connectClient();
        QVERIFY(client);
        sendExit(client.get());
        QCOMPARE(exitCodeOf(monitor.get()), 0);
    }

    void unusableRuntimeFolderEndsItBeforeAnyReport()
    {
        // Neither XDG_RUNTIME_DIR nor Qt's fallback in the temporary folder is a folder.
        QTemporaryDir temporary;
        const QString notAFolder = temporary.filePath(QStringLiteral("file"));
        writeFile(notAFolder, "x");
        // Qt falls back to a folder named runtime- and the user's name below the temporary folder,
        // for a user `ann` TMPDIR/runtime-ann. A plain file of that name keeps Qt from making it.
        writeFile(temporary.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name)),
                  "x");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), notAFolder);
        // Changed for the monitor alone; the test keeps its own runtime and temporary folders.
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        auto monitor = started(startMonitor({m_logs.path()}, environment));
        QVERIFY(monitor);
        QCOMPARE(exitCodeOf(monitor.get()), 1);
        const QByteArray log = readAll(m_logFile);
        // The two lines have to be neighbours: nothing else is logged between the failure and the
        // shutdown.
        QVERIFY2(log.contains("\nNo runtime folder for the monitor's socket\nListener destroyed\n"), log.constData());
        // The report dialog reads the update feed as it is made: it never was.
        QCOMPARE(m_service.requestCount(feedPath), 0);
    }

    // A file of exactly the limit is started afresh, while one byte less is kept and appended to.
    // With info messages on, the larger limit counts, so a file that has reached the small one is
    // kept.
    void logLimit_data()
    {
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("at the limit") << false << MonitorLog::sizeLimit << true;
        QTest::newRow("a byte under") << false << MonitorLog::sizeLimit - 1 << false;
        QTest::newRow("info on, small limit passed") << true << MonitorLog::sizeLimit << false;
        QTest::newRow("info on, at its limit") << true << MonitorLog::verboseSizeLimit << true;
        QTest::newRow("info on, a byte under") << true << MonitorLog::verboseSizeLimit - 1 << false;
    }

    void logLimit()
    {
        QFETCH(bool, verbose);
        QFETCH(qint64, size);
        QFETCH(bool, truncated);
        const QByteArray old(int(size), 'o');
        writeFile(m_logFile, old);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QTemporaryDir config;
        if (verbose) {
            writeFile(config.filePath(QStringLiteral("qtlogging.ini")), "[Rules]\nmonitor.info=true\n");
            writeFile(config.filePath(QStringLiteral("QtProject/qtlogging.ini")), "[Rules]\nmonitor.info=true\n");
            // Qt reads logging rules from QtProject/qtlogging.ini below the config folder. Setting
            // the variable only in the monitor's environment turns on info messages of the
            // `monitor` category there and leaves the test's own logging as it is.
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        }
        auto monitor = started(startMonitor({m_logs.path()}, environment));
        QVERIFY(monitor);
        auto client = connectClient();
        QVERIFY(client);
        sendExit(client.get());
        QCOMPARE(exitCodeOf(monitor.get()), 0);
        const QByteArray log = readAll(m_logFile);
        QVERIFY(log.contains("Listening on"));
        // After truncation the session's first line opens the file and the old bytes are gone.
        // Otherwise the old bytes stay untouched in front and the new session makes the file
        // longer.
        if (truncated) {
            QVERIFY(log.startsWith("Session started:"));
            QVERIFY(log.size() < size);
        } else {
            QVERIFY(log.startsWith(old));
            QVERIFY(log.size() > size);
        }
    }

    // Without a usable first argument the monitor logs into the client's Logs folder.
    void logsFolderFallsBack_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList();
        // A list with one empty string is not an empty list: the monitor does get a first argument
        // here, with nothing in it.
        QTest::newRow("empty argument") << QStringList{QString()};
    }

    void logsFolderFallsBack()
    {
        QFETCH(QStringList, arguments);
        const QString logFile = MonitorLog::filePath(Util::appPath(Util::Logs));
        // This log lies outside m_logs, so cleanup() does not remove it, and one from an earlier
        // row would already contain "Listening on".
        QFile::remove(logFile);
        auto monitor = started(startMonitor(arguments));
        QVERIFY(monitor);
        auto client = connectClient();
        QVERIFY(client);
        sendExit(client.get());
        QCOMPARE(exitCodeOf(monitor.get()), 0);
        QVERIFY(readAll(logFile).contains("Listening on"));
        // The folder that the other cases pass as an argument must stay unused.
        QVERIFY(!QFile::exists(m_logFile));
    }

private:
    // Notes the process for cleanup() and hands it back, so that it can wrap a call of
    // startMonitor(). Null from a failed start passes through for the caller's QVERIFY.
    std::shared_ptr<QProcess> started(std::shared_ptr<QProcess> process)
    {
        m_started << process;
        return process;
    }

    // Weak references, so the list does not keep a process object alive: the case holds the owning
    // pointer.
    QList<std::weak_ptr<QProcess>> m_started;
    TestService m_service;
    QTemporaryDir m_logs;
    QString m_logFile;
};

NUVV_TEST_MAIN(TestMonitorProgram)
#include "tst_monitorprogram.moc"
