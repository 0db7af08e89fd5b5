#include "testmain.h"

#include "processortime.h"
#include "support/devservice/devserviceprocess.h"
#include "support/gui/runningclient.h"
#include "support/gui/xtools.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const QString alice = QStringLiteral("alice@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
// NUVV_CHAT_MEMORY_MESSAGES=500 for a shorter run while profiling.
const int messageCount = qEnvironmentVariableIsSet("NUVV_CHAT_MEMORY_MESSAGES")
    ? qEnvironmentVariableIntValue("NUVV_CHAT_MEMORY_MESSAGES")
    : 5000;
// Sent between round trips: enough to keep the client busy, few enough that no queue grows long.
constexpr int batch = 50;
constexpr int reportEvery = 1000;

// A field of /proc/<pid>/status in KiB; 0 when the process is gone.
qint64 statusKib(qint64 processId, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(processId));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}


// Waits until the client has taken in what reached it: a second in which it used a quarter of
// a processor or less (its timers and animations go on, slower on a busy machine). False when
// it stays busy for three minutes.
bool waitUntilQuiet(qint64 processId)
{
    const qint64 ticksPerSecond = sysconf(_SC_CLK_TCK);
    QElapsedTimer waited;
    waited.start();
    qint64 before = NuvvTest::processorTicks(processId);
    while (waited.elapsed() < 180000) {
        QTest::qWait(1000);
        const qint64 now = NuvvTest::processorTicks(processId);
        if (now < 0)
            return false;
        if ((now - before) * 4 <= ticksPerSecond)
            return true;
        before = now;
    }
    qWarning("the client still uses %lld ticks a second", NuvvTest::processorTicks(processId) - before);
    return false;
}

double mib(qint64 kib)
{
    return kib / 1024.0;
}

} // namespace

// alice's built ZubbAppBeta against zubb-dev-service with bob's chat open while bob sends
// it 5,000 messages, then with the chat closed: its resident memory before, along the way
// and after, and the growth per message. The goals: at most 10 KB a message while the chat
// is open, and back within 10 % of the start once it is closed. Prints the figures; fails
// only when the client does not come up, does not take the messages in, or ends.
class TestChatMemoryBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void messagesIntoAnOpenChat()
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
        const qint64 pid = client.processId();

        // bob writes from a session of this process, through the service's engine socket.
        qputenv("ZUBB_ENGINE_SOCKET", service.started().value(QStringLiteral("socket")).toString().toUtf8());
        NuvvTest::EngineAccount sender;
        QCOMPARE(sender.signIn(bob, QStringLiteral("bob-demo")), int(nuvv::NUVV_TALK_ERROR_NONE));

        QCOMPARE(RunningClient::secondStart(client, {QStringLiteral("/chat"), bob}), 0);
        QVERIFY(waitUntilQuiet(pid));
        const qint64 start = statusKib(pid, "VmRSS");
        qInfo("chat open, before the messages: resident %.1f MiB, %.1f MiB of it anonymous", mib(start),
              mib(statusKib(pid, "RssAnon")));

        QElapsedTimer sending;
        sending.start();
        for (int sent = 0; sent < messageCount;) {
            for (int i = 0; i < batch && sent < messageCount; ++i, ++sent) {
                sender.sendText(alice, QStringLiteral("memory-%1").arg(sent),
                                QStringLiteral("Message %1 of a chat that stays open while it grows").arg(sent));
            }
            QVERIFY(NuvvTest::EngineRoundTrip(sender.talk()).pass());
            if (sent % reportEvery == 0 || sent == messageCount) {
                QVERIFY2(waitUntilQuiet(pid), "the client stays busy");
                const qint64 now = statusKib(pid, "VmRSS");
                qInfo("%d messages: resident %.1f MiB, %.1f MiB of it anonymous, %.1f KB a message", sent, mib(now),
                      mib(statusKib(pid, "RssAnon")), (now - start) * 1.024 / sent);
            }
        }
        QVERIFY(client.state() == QProcess::Running);
        const qint64 open = statusKib(pid, "VmRSS");
        qInfo("chat open after %d messages (%.0f s): resident %.1f MiB, growth %.1f KB a message (goal <= 10)",
              messageCount, sending.elapsed() / 1000.0, mib(open), (open - start) * 1.024 / messageCount);

        // Escape in the chat closes it, the only one open.
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow}));
        QVERIFY(XTools::keys({QStringLiteral("Escape")}));
        QVERIFY(waitUntilQuiet(pid));
        const qint64 closed = statusKib(pid, "VmRSS");
        qInfo("chat closed: resident %.1f MiB, %.1f %% of the start (goal <= 110 %%), %.1f KB a message kept",
              mib(closed), 100.0 * closed / start, (closed - start) * 1.024 / messageCount);
        QVERIFY(client.state() == QProcess::Running);

        RunningClient::quit(client);
        qunsetenv("ZUBB_ENGINE_SOCKET");
        service.stop();
    }
};

NUVV_TEST_GUILESS_MAIN(TestChatMemoryBenchmark)
#include "tst_chatmemorybenchmark.moc"
