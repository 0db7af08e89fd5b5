#include "breakpad.h"
#include "interprocesshelper.h"
#include "support/breakpad/fakemonitor.h"
#include "watchdog.h"

#include "logcapture.h"
#include "testmain.h"

#include "util/clock.h"
#include "util/timing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <memory>

#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The suite runs the watchdog five times as fast: fast enough, and slow enough for a busy machine.
constexpr int timeScale = 5;

int scaledSeconds(int seconds)
{
    return seconds * 1000 / timeScale;
}

// The scheduling policy of the suite's thread named `name`, -1 when there is none.
int schedulingOf(const QByteArray& name)
{
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(thread));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return sched_getscheduler(thread.toInt());
    }
    return -1;
}

// A watchdog whose "GUI thread" is a thread of the suite's own, so that the suite can block
// it while the fake monitor and the checks go on.
class WatchedThread
{
public:
    explicit WatchedThread(const QString& monitorProgram)
        : watchDog(std::make_unique<WatchDog>(monitorProgram))
    {
        gui.start();
        watchDog->moveToThread(&gui);
        probes.moveToThread(&gui);
        // The watchdog follows the thread's event loop from its start: the loop must run by then.
        QMetaObject::invokeMethod(watchDog.get(), [] {}, Qt::BlockingQueuedConnection);
    }

    ~WatchedThread()
    {
        watchDog->stopWatching();
        gui.quit();
        gui.wait();
        watchDog.reset();
    }

    // Blocks the watched thread for `ms`; returns at once.
    void block(int ms)
    {
        QMetaObject::invokeMethod(watchDog.get(), [ms] { QThread::msleep(ulong(ms)); }, Qt::QueuedConnection);
    }

    // Counts the wake-ups the watchdog posts to the watched thread from now on.
    void countProbes()
    {
        QMetaObject::invokeMethod(
            watchDog.get(), [this] { watchDog->installEventFilter(&probes); }, Qt::BlockingQueuedConnection);
    }

    // Lives in the watched thread while it counts.
    class ProbeCounter : public QObject
    {
    public:
        std::atomic_int count{0};

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The watchdog's own wake-up has a registered type; the suite's calls are MetaCall.
            if (event->type() >= QEvent::User)
                ++count;
            return false;
        }
    };

    ProbeCounter probes;
    QThread gui;
    std::unique_ptr<WatchDog> watchDog;
};

} // namespace

class TestWatchDog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void connectsAndPings();
    void blockedGuiThread_data();
    void blockedGuiThread();
    void silentGuiThreadIsProvedAlive();
    void guiThreadWokenAnywayIsNotProbed();
    void silentMonitorIsStartedAgain();
    void droppedMonitorIsStartedAgain();
    void stopSaysGoodbyeOnce();
    void goodbyeToAMonitorThatDoesNotRead();
    void developerFreezeIsReported();
    void missingMonitorLeavesTheClientRunning();
    void monitorListeningLateIsWaitedFor_data();
    void monitorListeningLateIsWaitedFor();
    void monitorStartsWhenTheFirstWindowShows();

private:
    QStringList launches() const;

    QTemporaryDir m_folder;
    QString m_launchLog;
};

void TestWatchDog::initTestCase()
{
    QVERIFY(m_folder.isValid());
    qputenv("ZUBB_TIME_SCALE", QByteArray::number(timeScale));
    m_launchLog = m_folder.filePath(QStringLiteral("launches.log"));
    qputenv("ZUBB_FAKE_MONITOR_LOG", QFile::encodeName(m_launchLog));
}

void TestWatchDog::init()
{
    QFile::remove(m_launchLog);
}

QStringList TestWatchDog::launches() const
{
    QFile file(m_launchLog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestWatchDog::connectsAndPings()
{
    FakeMonitor monitor;
    WatchedThread watched(QStringLiteral(FAKE_MONITOR));
    watched.watchDog->startWatching();
    QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);
    QCOMPARE(monitor.commands(IPCCommand::ClientConnected).first().integerValue(IPCValue::pid),
             QCoreApplication::applicationPid());
    QTRY_VERIFY(monitor.commands(IPCCommand::Ping).size() >= 5);
    // Started once, with the logs folder and the client's process id.
    QCOMPARE(launches().size(), 1);
    QVERIFY2(launches().first().endsWith(QStringLiteral("/logs %1").arg(QCoreApplication::applicationPid())),
             qPrintable(launches().first()));
    QCOMPARE(monitor.connections().size(), 1);
    // Woken by the monitor's answers, it does not take the monitor's core.
    QCOMPARE(schedulingOf("WatchDog"), SCHED_BATCH);
}

void TestWatchDog::blockedGuiThread_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("fewestFreezes");
    QTest::addColumn<int>("mostFreezes");
    QTest::addColumn<int>("unfreezes");

    QTest::newRow("59 s: not a freeze") << 59 << 0 << 0 << 0;
    // The first Freeze about 66 s after the last sign of life, then one a second.
    QTest::newRow("90 s") << 90 << 12 << 30 << 1;
}

void TestWatchDog::blockedGuiThread()
{
    QFETCH(int, seconds);
    QFETCH(int, fewestFreezes);
    QFETCH(int, mostFreezes);
    QFETCH(int, unfreezes);

    FakeMonitor monitor;
    WatchedThread watched(QStringLiteral(FAKE_MONITOR));
    watched.watchDog->setWebBaseUrl(QStringLiteral("https://zubbapp.example"));
    watched.watchDog->setUserAccountId(QStringLiteral("4711"));
    watched.watchDog->setToken(QStringLiteral("to/ken"));
    watched.watchDog->setLanguage(QStringLiteral("de"));
    watched.watchDog->startWatching();
    QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);
    QTRY_VERIFY(monitor.commands(IPCCommand::Ping).size() >= 3);

    const qint64 before = watched.watchDog->lastMainThreadActivity();
    watched.block(scaledSeconds(seconds));
    QTest::qWait(scaledSeconds(seconds) + scaledSeconds(5));

    const QList<IPCCommand> freezes = monitor.commands(IPCCommand::Freeze);
    QVERIFY2(freezes.size() >= fewestFreezes && freezes.size() <= mostFreezes,
             qPrintable(QString::number(freezes.size())));
    QCOMPARE(monitor.commands(IPCCommand::UnFreeze).size(), unfreezes);
    QCOMPARE(monitor.connections().size(), 1);
    if (freezes.isEmpty())
        return;
    const QList<IPCCommand> commands = monitor.connections().first();
    int lastFreeze = -1;
    int unfreeze = -1;
    for (int i = 0; i < commands.size(); ++i) {
        if (commands.at(i).type() == IPCCommand::Freeze)
            lastFreeze = i;
        else if (commands.at(i).type() == IPCCommand::UnFreeze)
            unfreeze = i;
    }
    QVERIFY(unfreeze > lastFreeze);
    const IPCCommand& freeze = freezes.first();
    QVERIFY(freeze.integerValue(IPCValue::lastMainThreadActivity) >= before);
    QVERIFY(freeze.integerValue(IPCValue::lastMainThreadActivity) < before + scaledSeconds(5));
    QVERIFY(freeze.data().value(IPCValue::supportUrl)
                .toString()
                .startsWith(QLatin1String("https://zubbapp.example/redirect?userAccountId=4711&page=support%2Fsend-"
                                          "feedback&token=to%2Fken&lang=de&")));
}

// A GUI thread with nothing to do is woken to prove it alive: past the freeze limit, it is no
// freeze.
void TestWatchDog::silentGuiThreadIsProvedAlive()
{
    FakeMonitor monitor;
    WatchedThread watched(QStringLiteral(FAKE_MONITOR));
    watched.watchDog->startWatching();
    QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);
    QTest::qWait(scaledSeconds(70));
    QVERIFY(monitor.commands(IPCCommand::Ping).size() >= 50);
    QCOMPARE(monitor.commands(IPCCommand::Freeze).size(), 0);
    QVERIFY(QDateTime::currentMSecsSinceEpoch() - watched.watchDog->lastMainThreadActivity() < scaledSeconds(3));
}

// A GUI thread that runs its own timer every second proves itself alive: the watchdog's probe
// does not wake it on top of its own timer. The clock moves only on the GUI thread's own
// ticks, a tick at a time, so that every tick of the watchdog finds it active within the last
// second however the two threads are scheduled: any probe at all is one too many.
void TestWatchDog::guiThreadWokenAnywayIsNotProbed()
{
    FakeMonitor monitor;
    WatchedThread watched(QStringLiteral(FAKE_MONITOR));
    watched.watchDog->startWatching();
    QTRY_VERIFY(monitor.commands(IPCCommand::Ping).size() >= 3);
    const struct RealClockAfter
    {
        ~RealClockAfter() { Clock::resetForTest(); }
    } realClockAfter;
    std::atomic_int fired{0};
    QTimer* own = nullptr;
    QMetaObject::invokeMethod(
        watched.watchDog.get(),
        [&] {
            Clock::setForTest(QDateTime::currentDateTimeUtc());
            own = new QTimer;
            QObject::connect(own, &QTimer::timeout, [&fired] {
                Clock::advanceForTest(scaledSeconds(1));
                ++fired;
            });
            own->start(scaledSeconds(1));
        },
        Qt::BlockingQueuedConnection);
    watched.countProbes();
    const int pingsBefore = monitor.commands(IPCCommand::Ping).size();
    QTRY_VERIFY_WITH_TIMEOUT(fired >= 30 && monitor.commands(IPCCommand::Ping).size() >= pingsBefore + 20, 60000);
    QMetaObject::invokeMethod(own, &QObject::deleteLater, Qt::BlockingQueuedConnection);
    QCOMPARE(int(watched.probes.count), 0);
    QCOMPARE(monitor.commands(IPCCommand::Freeze).size(), 0);
}

void TestWatchDog::silentMonitorIsStartedAgain()
{
    FakeMonitor monitor;
    WatchedThread watched(QStringLiteral(FAKE_MONITOR));
    watched.watchDog->startWatching();
    QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);
    monitor.setAnswerPings(false);
    // About nine seconds after the last Pong, then one to start and one to connect.
    QElapsedTimer timer;
    timer.start();
    QTRY_COMPARE_WITH_TIMEOUT(monitor.commands(IPCCommand::ClientConnected).size(), 2, scaledSeconds(30));
    QVERIFY2(timer.elapsed() >= scaledSeconds(6), qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(launches().size(), 2);
}

void TestWatchDog::droppedMonitorIsStartedAgain()
{
    FakeMonitor monitor;
    WatchedThread watched(QStringLiteral(FAKE_MONITOR));
    watched.watchDog->startWatching();
    QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);
    // An Exit, a garbled line and a flood of Pongs are ignored; the connection stands.
    QByteArray noise = ExitCommand().toRawData() + "garbled line\n";
    for (int i = 0; i < 200; ++i)
        noise += PongCommand().toRawData();
    monitor.sendRaw(noise);
    QTest::qWait(scaledSeconds(3));
    QCOMPARE(monitor.connections().size(), 1);
    QCOMPARE(launches().size(), 1);

    // Started again a second after the pipe error, connected a second after that.
    QElapsedTimer timer;
    timer.start();
    monitor.dropNewest();
    QTRY_COMPARE_WITH_TIMEOUT(monitor.commands(IPCCommand::ClientConnected).size(), 2, scaledSeconds(30));
    QVERIFY2(timer.elapsed() >= scaledSeconds(2) * 9 / 10, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(launches().size(), 2);
    QTRY_VERIFY(monitor.connections().last().size() >= 3);
}

void TestWatchDog::stopSaysGoodbyeOnce()
{
    FakeMonitor monitor;
    WatchedThread watched(QStringLiteral(FAKE_MONITOR));
    watched.watchDog->startWatching();
    QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);
    QElapsedTimer timer;
    timer.start();
    watched.watchDog->stopWatching();
    QVERIFY(timer.elapsed() < scaledSeconds(7));
    QTRY_COMPARE(monitor.commands(IPCCommand::Exit).size(), 1);
    QCOMPARE(monitor.commands(IPCCommand::Exit).first().integerValue(IPCValue::reason), 0);
    QCOMPARE(monitor.connections().first().last().type(), int(IPCCommand::Exit));

    // Started again (a wake-up), it connects anew.
    watched.watchDog->startWatching();
    QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 2);
}

// The goodbye goes out whether or not the monitor reads it; stopping does not wait for it.
void TestWatchDog::goodbyeToAMonitorThatDoesNotRead()
{
    FakeMonitor monitor;
    WatchedThread watched(QStringLiteral(FAKE_MONITOR));
    watched.watchDog->startWatching();
    QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);
    monitor.hold(scaledSeconds(10));
    QElapsedTimer timer;
    timer.start();
    watched.watchDog->stopWatching();
    QVERIFY2(timer.elapsed() < scaledSeconds(7), qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(monitor.commands(IPCCommand::Exit).size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(monitor.commands(IPCCommand::Exit).size(), 1, scaledSeconds(20));
    QCOMPARE(monitor.commands(IPCCommand::Exit).first().integerValue(IPCValue::reason), 0);
    QCOMPARE(monitor.connections().size(), 1);
}

// The developer's 90-second sleep of the GUI thread, through the crash reporter's own
// watchdog: Freeze from about second 66 on, one UnFreeze when the thread runs again.
void TestWatchDog::developerFreezeIsReported()
{
    FakeMonitor monitor;
    Breakpad breakpad;
    breakpad.startWatching();
    QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);
    QTRY_VERIFY(monitor.commands(IPCCommand::Ping).size() >= 3);
    QElapsedTimer timer;
    timer.start();
    breakpad.testFreeze3();
    QVERIFY(timer.elapsed() >= scaledSeconds(90));
    QTRY_COMPARE_WITH_TIMEOUT(monitor.commands(IPCCommand::UnFreeze).size(), 1, scaledSeconds(5));
    const int freezes = monitor.commands(IPCCommand::Freeze).size();
    QVERIFY2(freezes >= 12 && freezes <= 30, qPrintable(QString::number(freezes)));
    // Counted afresh: the thread answering again sends no second UnFreeze.
    QTest::qWait(scaledSeconds(5));
    QCOMPARE(monitor.commands(IPCCommand::UnFreeze).size(), 1);
    QCOMPARE(monitor.commands(IPCCommand::Freeze).size(), freezes);
    breakpad.stopWatching();
}

void TestWatchDog::missingMonitorLeavesTheClientRunning()
{
    FakeMonitor monitor;
    NuvvTest::LogCapture capture;
    WatchedThread watched(m_folder.filePath(QStringLiteral("missing/ZubbAppBetaMonitor")));
    watched.watchDog->startWatching();
    QTest::qWait(scaledSeconds(5));
    watched.watchDog->stopWatching();
    QVERIFY(!capture.messages().filter(QStringLiteral("Can't find monitor!")).isEmpty());
    QVERIFY(monitor.connections().isEmpty());
    QVERIFY(launches().isEmpty());
}

void TestWatchDog::monitorListeningLateIsWaitedFor_data()
{
    QTest::addColumn<bool>("staleSocket");
    QTest::newRow("no socket yet") << false;
    QTest::newRow("a dead monitor's socket") << true;
}

// The monitor listens a while after its start: until then the watchdog neither reports an
// error nor starts it again.
void TestWatchDog::monitorListeningLateIsWaitedFor()
{
    QFETCH(bool, staleSocket);
    FakeMonitor monitor(FakeMonitor::ListenLater);
    if (staleSocket) {
        const QByteArray path = QFile::encodeName(IPCCommand::serverName());
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(IPCCommand::serverName()));
    }
    NuvvTest::LogCapture capture;
    WatchedThread watched(QStringLiteral(FAKE_MONITOR));
    watched.watchDog->startWatching();
    // Five ticks, far past the moment of the first connection attempt.
    QTest::qWait(scaledSeconds(5));
    monitor.startListening();
    QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);
    watched.watchDog->stopWatching();

    QCOMPARE(launches().size(), 1);
    const QStringList messages = capture.messages();
    QVERIFY2(messages.filter(QStringLiteral("Invalid name")).isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
    QVERIFY2(messages.filter(QStringLiteral("refused")).isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
    QVERIFY(messages.filter(QStringLiteral("Socket state")).isEmpty());
}

NUVV_TEST_GUILESS_MAIN(TestWatchDog)

// The monitor starts once the program's first window shows, so that it does not compete
// with it; a program that never shows one gets it three seconds after the start all the
// same, so that a start that hangs is watched.
void TestWatchDog::monitorStartsWhenTheFirstWindowShows()
{
    FakeMonitor monitor;
    NuvvTest::LogCapture log;
    const auto started = [&log] { return log.messages().filter(QStringLiteral("Try to connect to monitor")).size(); };
    const int latest = scaledSeconds(3);
    {
        WatchDog watchDog(QStringLiteral(FAKE_MONITOR));
        QElapsedTimer sinceStart;
        sinceStart.start();
        watchDog.startWatching();
        // The GUI thread waits for events meanwhile, as a start waiting for its settings does.
        QTest::qWait(latest / 2);
        QCOMPARE(started(), 0);
        watchDog.monitorMayStart();
        QTRY_COMPARE(started(), 1);
        QVERIFY2(sinceStart.elapsed() < latest, qPrintable(QString::number(sinceStart.elapsed())));
        watchDog.stopWatching();
    }
    WatchDog hanging(QStringLiteral(FAKE_MONITOR));
    hanging.startWatching();
    QThread::msleep(ulong(latest / 2));
    QCOMPARE(started(), 1);
    QThread::msleep(ulong(latest));
    QCOMPARE(started(), 2);
    hanging.stopWatching();
}

#include "tst_watchdog.moc"
