#include "testmain.h"

#include "support/devservice/devserviceprocess.h"
#include "support/gui/runningclient.h"
#include "support/gui/xtools.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// What the client does after its main window shows (lists, pictures, the ad banner) is done
// well within this.
constexpr int settleMs = 20000;
constexpr int measureSeconds = 60;

// The wake-ups a second the program's own timers ask for while it is idle: a Ping each second
// (the watchdog's tick, the monitor reading it, the watchdog reading the Pong), the idle check
// each second and the monitor's look at the client every 3 s.
constexpr double timersAlonePerSecond = 3.0 + 1.0 + 1.0 / 3.0;

struct ThreadSwitches
{
    QString process;
    QString name;
    qint64 switches = 0;
    // Those where it went to sleep of its own accord: what it asked for, whatever the load.
    qint64 voluntary = 0;
};

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The processes of the run: all whose environment holds HOME=`home`, the client, the web
// engine's helpers and the detached monitor alike.
QList<qint64> runProcesses(const QString& home)
{
    const QByteArray entry = "HOME=" + home.toUtf8();
    QList<qint64> processes;
    const QStringList ids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        bool number = false;
        const qint64 pid = id.toLongLong(&number);
        if (number && fileText(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(entry))
            processes.append(pid);
    }
    return processes;
}

// The context switches, voluntary and not, of every thread of the processes, by thread id:
// each is a time the thread was put to sleep or off its core, so a wake-up.
QMap<qint64, ThreadSwitches> threadSwitches(const QList<qint64>& processes)
{
    QMap<qint64, ThreadSwitches> threads;
    for (const qint64 processId : processes) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(processId);
        const QString process = QString::fromUtf8(fileText(QStringLiteral("/proc/%1/comm").arg(processId)).trimmed());
        const QStringList ids = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& id : ids) {
            const QByteArray status = fileText(tasks + QLatin1Char('/') + id + QStringLiteral("/status"));
            if (status.isEmpty())
                continue;
            ThreadSwitches thread;
            thread.process = QStringLiteral("%1 %2").arg(process).arg(processId);
            for (const QByteArray& line : status.split('\n')) {
                const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
                if (line.startsWith("Name:"))
                    thread.name = QString::fromUtf8(value);
                else if (line.startsWith("voluntary_ctxt_switches:"))
                    thread.voluntary = value.toLongLong();
                else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                    thread.switches += value.toLongLong();
            }
            thread.switches += thread.voluntary;
            threads.insert(id.toLongLong(), thread);
        }
    }
    return threads;
}

// Counts the wake-ups of all the run's threads over `measureSeconds` and prints them: the sum
// per second beside what the program's timers alone ask for, each process's sum, and each
// thread, the busiest first.
void printWakeUps(const char* state, const QString& home)
{
    const QList<qint64> processes = runProcesses(home);
    const QMap<qint64, ThreadSwitches> before = threadSwitches(processes);
    QTest::qWait(measureSeconds * 1000);
    const QMap<qint64, ThreadSwitches> after = threadSwitches(runProcesses(home));
    QList<QPair<qint64, qint64>> woken;
    QMap<QString, qint64> byProcess;
    qint64 total = 0;
    qint64 voluntary = 0;
    for (auto thread = after.cbegin(); thread != after.cend(); ++thread) {
        // A thread started meanwhile counts from its start.
        const qint64 count = thread->switches - before.value(thread.key()).switches;
        total += count;
        byProcess[thread->process] += count;
        voluntary += thread->voluntary - before.value(thread.key()).voluntary;
        if (count > 0)
            woken.append({count, thread.key()});
    }
    std::sort(woken.begin(), woken.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    qInfo("idle wake-ups, main window %s: %.1f/s, the timers alone %.1f/s (%lld over %d s in %d threads of %d "
          "processes, %.1f/s of them voluntary)",
          state, double(total) / measureSeconds, timersAlonePerSecond, total, measureSeconds, int(after.size()),
          int(byProcess.size()), double(voluntary) / measureSeconds);
    for (auto process = byProcess.cbegin(); process != byProcess.cend(); ++process)
        qInfo("  process %-24s %.2f/s", qPrintable(process.key()), double(process.value()) / measureSeconds);
    for (const auto& [count, id] : woken)
        qInfo("  %-24s %-16s %7lld: %5lld, %.2f/s (%.2f/s voluntary)", qPrintable(after.value(id).process),
              qPrintable(after.value(id).name), id, count, double(count) / measureSeconds,
              double(after.value(id).voluntary - before.value(id).voluntary) / measureSeconds);
}

} // namespace

// How often the signed-in demo account's run (client, web engine helpers, monitor) wakes while
// nobody uses it, its main window shown and then minimised: the context switches of all their
// threads over a minute each, read from /proc. Prints the figures; fails only when the client does not come up or ends.
class TestIdleBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void signedInAndIdle()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        DevServiceProcess service;
        QVERIFY(RunningClient::startDemoService(service, folder.filePath(QStringLiteral("service")),
                                                QStringLiteral(ZUBB_BUILT_DEMO_WORLD)));

        QProcess client;
        const QString mainWindow =
            RunningClient::startSignedIn(client, QStringLiteral(ZUBB_CLIENT_PROGRAM), service, folder.path(),
                                         QStringLiteral("alice"), QStringLiteral("alice-demo"));
        QVERIFY2(!mainWindow.isEmpty(), "no main window");
        const QString home = client.processEnvironment().value(QStringLiteral("HOME"));

        // A window manager, as a desktop has, to minimise the window.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        QVERIFY2(!program.isEmpty(), "openbox is missing: scripts/install-deps.sh installs it");
        QProcess windowManager;
        windowManager.start(program, {QStringLiteral("--sm-disable")});
        QVERIFY(windowManager.waitForStarted());

        QTest::qWait(settleMs);
        QVERIFY(client.state() == QProcess::Running);
        printWakeUps("shown", home);

        QVERIFY(XTools::xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), mainWindow}));
        // Some seconds after the window is minimised the web engine frees the hidden page's
        // memory once, a collection across its worker threads: what follows is the idle.
        QTest::qWait(settleMs);
        printWakeUps("minimised", home);
        QVERIFY(client.state() == QProcess::Running);

        RunningClient::quit(client);
        windowManager.terminate();
        windowManager.waitForFinished();
        service.stop();
    }
};

NUVV_TEST_GUILESS_MAIN(TestIdleBenchmark)
#include "tst_idlebenchmark.moc"
