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

struct ThreadSwitches
{
    QString name;
    qint64 switches = 0;
    // Those where it went to sleep of its own accord: what it asked for, whatever the load.
    qint64 voluntary = 0;
};

// The context switches, voluntary and not, of every thread of the process, by thread id: each
// is a time the thread was put to sleep or off its core, so a wake-up.
QMap<qint64, ThreadSwitches> threadSwitches(qint64 processId)
{
    QMap<qint64, ThreadSwitches> threads;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(processId);
    const QStringList ids = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        QFile status(tasks + QLatin1Char('/') + id + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ThreadSwitches thread;
        for (const QByteArray& line : status.readAll().split('\n')) {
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
    return threads;
}

// Counts the wake-ups of the client's threads over `measureSeconds` and prints them, the
// busiest thread first, and their sum per second; the sum per second.
double printWakeUps(const char* state, qint64 processId)
{
    const QMap<qint64, ThreadSwitches> before = threadSwitches(processId);
    QTest::qWait(measureSeconds * 1000);
    const QMap<qint64, ThreadSwitches> after = threadSwitches(processId);
    QList<QPair<qint64, qint64>> woken;
    qint64 total = 0;
    qint64 voluntary = 0;
    for (auto thread = after.cbegin(); thread != after.cend(); ++thread) {
        // A thread started meanwhile counts from its start.
        const qint64 count = thread->switches - before.value(thread.key()).switches;
        total += count;
        voluntary += thread->voluntary - before.value(thread.key()).voluntary;
        if (count > 0)
            woken.append({count, thread.key()});
    }
    std::sort(woken.begin(), woken.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const double perSecond = double(total) / measureSeconds;
    qInfo("idle wake-ups, main window %s: %.1f/s (%lld over %d s in %d threads, %.1f/s of them voluntary)", state,
          perSecond, total, measureSeconds, int(after.size()), double(voluntary) / measureSeconds);
    for (const auto& [count, id] : woken)
        qInfo("  %-16s %7lld: %5lld, %.2f/s", qPrintable(after.value(id).name), id, count,
              double(count) / measureSeconds);
    return perSecond;
}

} // namespace

// How often the signed-in demo account's client wakes while nobody uses it, its main window
// shown and then minimised: the context switches of all its threads over a minute each, read
// from /proc. Prints the figures; fails only when the client does not come up or ends.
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

        // A window manager, as a desktop has, to minimise the window.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        QVERIFY2(!program.isEmpty(), "openbox is missing: scripts/install-deps.sh installs it");
        QProcess windowManager;
        windowManager.start(program, {QStringLiteral("--sm-disable")});
        QVERIFY(windowManager.waitForStarted());

        QTest::qWait(settleMs);
        QVERIFY(client.state() == QProcess::Running);
        printWakeUps("shown", client.processId());

        QVERIFY(XTools::xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), mainWindow}));
        QTest::qWait(settleMs / 4);
        printWakeUps("minimised", client.processId());
        QVERIFY(client.state() == QProcess::Running);

        RunningClient::quit(client);
        windowManager.terminate();
        windowManager.waitForFinished();
        service.stop();
    }
};

NUVV_TEST_GUILESS_MAIN(TestIdleBenchmark)
#include "tst_idlebenchmark.moc"
