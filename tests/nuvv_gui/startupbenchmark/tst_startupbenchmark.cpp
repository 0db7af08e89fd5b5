#include "testmain.h"

#include "peakmemory.h"
#include "processortime.h"
#include "support/devservice/devserviceprocess.h"
#include "support/gui/runningclient.h"
#include "support/gui/xtools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const int conversationCount = 1000;
const int contactCount = 5000;
const QString domain = QStringLiteral("@talk.zubbapp.example");

// The demo world's reference lists around one account with `contactCount` contacts and a
// conversation with each of the first `conversationCount` of them. The service's REST side
// and its engine read the same file.
QByteArray largeWorld()
{
    QFile demo(QStringLiteral(ZUBB_DEMO_WORLD));
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QJsonObject world = QJsonDocument::fromJson(demo.readAll()).object();
    // Its GIFs name picture files beside the demo world, its groups the demo accounts.
    world.remove(QStringLiteral("gifs"));
    world.remove(QStringLiteral("groups"));

    QJsonArray accounts;
    QJsonArray contacts;
    QJsonArray chats;
    for (int i = 1; i <= contactCount; ++i) {
        const QString jid = QStringLiteral("contact%1").arg(i) + domain;
        contacts.append(jid);
        accounts.append(QJsonObject{{QStringLiteral("jid"), jid},
                                    {QStringLiteral("password"), QStringLiteral("contact-password")},
                                    {QStringLiteral("profile"),
                                     QJsonObject{{QStringLiteral("firstName"), QStringLiteral("Contact")},
                                                 {QStringLiteral("lastName"), QString::number(i)}}}});
        if (i <= conversationCount) {
            const QJsonObject message{{QStringLiteral("from"), jid},
                                      {QStringLiteral("text"), QStringLiteral("Hello from contact %1").arg(i)},
                                      {QStringLiteral("minutesAgo"), i},
                                      {QStringLiteral("unread"), i % 10 == 0}};
            chats.append(QJsonObject{{QStringLiteral("with"), jid},
                                     {QStringLiteral("messages"), QJsonArray{message}}});
        }
    }
    accounts.prepend(QJsonObject{{QStringLiteral("jid"), QStringLiteral("bench") + domain},
                                 {QStringLiteral("password"), QStringLiteral("bench-password")},
                                 {QStringLiteral("profile"),
                                  // All the onboarding asks for: its pages pass with Next.
                                  QJsonObject{{QStringLiteral("firstName"), QStringLiteral("Bench")},
                                              {QStringLiteral("lastName"), QStringLiteral("Mark")},
                                              {QStringLiteral("country"), QStringLiteral("AT")},
                                              {QStringLiteral("sex"), QStringLiteral("MALE")},
                                              {QStringLiteral("birthday2"),
                                               QJsonObject{{QStringLiteral("day"), 14},
                                                           {QStringLiteral("month"), 6},
                                                           {QStringLiteral("year"), 1988}}}}},
                                 {QStringLiteral("contacts"), contacts},
                                 {QStringLiteral("chats"), chats}});
    world.insert(QStringLiteral("accounts"), accounts);
    return QJsonDocument(world).toJson(QJsonDocument::Compact);
}

// The first visible window titled `title`, waited for up to `seconds`.
QString awaitWindow(const QString& title, int seconds)
{
    QElapsedTimer waited;
    waited.start();
    QString window;
    while (window.isEmpty() && waited.elapsed() < seconds * 1000)
        window = XTools::findWindow(title);
    return window;
}

// The processes started by `processId`, it among them.
QList<qint64> processTree(qint64 processId)
{
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The name may hold spaces and brackets: the fields after it start at the last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields.at(1).toLongLong(), entry.toLongLong());
    }
    QList<qint64> tree{processId};
    for (int i = 0; i < tree.size(); ++i)
        tree.append(children.values(tree.at(i)));
    return tree;
}

// A field of /proc/<id>/`file` in KiB, such as "VmRSS" of "status" or "Pss" of "smaps_rollup".
qint64 procKib(qint64 processId, const char* file, const QByteArray& field)
{
    QFile proc(QStringLiteral("/proc/%1/%2").arg(processId).arg(QLatin1String(file)));
    if (!proc.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : proc.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The client's resident memory, and that of it with the processes it started (the monitor,
// the web engine's helpers), resident and proportional to what they share.
void printMemory(const char* when, qint64 processId)
{
    qint64 treeRss = 0;
    qint64 treePss = 0;
    const QList<qint64> tree = processTree(processId);
    for (qint64 process : tree) {
        treeRss += procKib(process, "status", "VmRSS");
        treePss += procKib(process, "smaps_rollup", "Pss");
    }
    qInfo("%s: client resident memory %lld KiB; with the %d processes it started %lld KiB resident, %lld KiB "
          "proportional",
          when, procKib(processId, "status", "VmRSS"), int(tree.size()) - 1, treeRss, treePss);
}

} // namespace

// How long ZubbAppBeta takes from its start to a shown login window, and from a start
// signed in to the demo account and to a large one to its main window, what memory it holds
// then and what processor time the service spends on it. Prints the figures; fails only when
// a window never comes.
class TestStartupBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void startToLoginWindow()
    {
        const int runs = 3;
        for (int run = 0; run < runs; ++run) {
            QProcess client;
            client.setProcessEnvironment(XTools::onScreen(QProcessEnvironment::systemEnvironment()));
            client.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            QElapsedTimer elapsed;
            elapsed.start();
            client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
            QVERIFY(client.waitForStarted());
            QVERIFY(!XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty());
            const qint64 ms = elapsed.elapsed();
            const qint64 peakKb = NuvvTest::PeakMemory::kib(client.processId());
            qInfo("start to login window: %lld ms, peak resident memory %lld KiB", ms, peakKb);
            client.terminate();
            QVERIFY(client.waitForFinished(30000));
            QCOMPARE(client.exitCode(), 4);
        }
    }

    void signedInStartToMainWindow_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("demo") << QStringLiteral("demo account") << QStringLiteral("alice") << QStringLiteral("alice-demo");
        QTest::newRow("large") << QStringLiteral("large account (%1 conversations, %2 contacts)")
                                      .arg(conversationCount)
                                      .arg(contactCount)
                               << QStringLiteral("bench") << QStringLiteral("bench-password");
    }

    // A start signed in, once the first sign-in passed the onboarding, to the main window, and
    // the service's processor time from that start until the client took in its lists.
    void signedInStartToMainWindow()
    {
        QFETCH(QString, account);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QString worldFile = QStringLiteral(ZUBB_BUILT_DEMO_WORLD);
        if (user == QLatin1String("bench")) {
            worldFile = folder.filePath(QStringLiteral("world.json"));
            const QByteArray world = largeWorld();
            QVERIFY(!world.isEmpty());
            QFile file(worldFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(world), qint64(world.size()));
        }
        DevServiceProcess service;
        QVERIFY(startService(service, folder, worldFile));

        const auto serviceAnswered = [&service] { return answered(service, QStringLiteral("/conectivitiycheck")); };
        const QString profile = folder.filePath(QStringLiteral("client"));
        const QString log = folder.filePath(QStringLiteral("client.log"));

        // A first sign-in on a profile opens the onboarding, which a user passes once: the
        // figures are taken on the start after it, where the client signs in by itself.
        {
            QProcess client;
            QVERIFY(RunningClient::start(client, QStringLiteral(ZUBB_CLIENT_PROGRAM), service, profile, log));
            const QString mainWindow = RunningClient::signIn(user, password, serviceAnswered);
            QVERIFY2(!mainWindow.isEmpty(), "no main window after the onboarding");
            RunningClient::quit(client);
            QCOMPARE(client.exitCode(), 0);
        }

        QProcess client;
        const double serviceMsBefore = NuvvTest::processorMs(service.processId());
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(RunningClient::start(client, QStringLiteral(ZUBB_CLIENT_PROGRAM), service, profile, log));
        const QString mainWindow = awaitWindow(QStringLiteral("ZubbAppBeta"), 240);
        const qint64 ms = elapsed.elapsed();
        const qint64 peakKb = NuvvTest::PeakMemory::kib(client.processId());
        QVERIFY2(!mainWindow.isEmpty(), "no main window");
        qInfo("start signed in to main window, %s: %lld ms, peak resident memory %lld KiB", qPrintable(account), ms,
              peakKb);
        // The session goes on taking in the lists behind the shown window.
        QTest::qWait(5000);
        qInfo("5 s later: peak resident memory %lld KiB", NuvvTest::PeakMemory::kib(client.processId()));
        qInfo("service processor time from the start signed in to 5 s after the main window, %s: %.0f ms",
              qPrintable(account), NuvvTest::processorMs(service.processId()) - serviceMsBefore);

        RunningClient::quit(client);
        service.stop();
    }

    // The demo account signed in against the development service: what the client holds
    // 10 s after its main window and a minute after, idle in between.
    void demoAccountMemoryWhileIdle()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        DevServiceProcess service;
        QVERIFY(startService(service, folder, QStringLiteral(ZUBB_BUILT_DEMO_WORLD)));

        QProcess client;
        QVERIFY(RunningClient::start(client, QStringLiteral(ZUBB_CLIENT_PROGRAM), service,
                                     folder.filePath(QStringLiteral("client")),
                                     folder.filePath(QStringLiteral("client.log"))));
        const QString mainWindow =
            RunningClient::signIn(QStringLiteral("alice"), QStringLiteral("alice-demo"),
                                  [&service] { return answered(service, QStringLiteral("/conectivitiycheck")); });
        QVERIFY2(!mainWindow.isEmpty(), "no main window");
        QElapsedTimer shown;
        shown.start();
        printMemory("signed in, at the main window", client.processId());
        for (const int seconds : {10, 60}) {
            QTest::qWait(int(std::max<qint64>(0, seconds * 1000 - shown.elapsed())));
            QVERIFY(client.state() == QProcess::Running);
            printMemory(qPrintable(QStringLiteral("signed in, %1 s after the main window").arg(seconds)),
                        client.processId());
        }
        RunningClient::quit(client);
        service.stop();
    }

private:
    // The development service on `world`, its REST side and its engine, in `folder`; true once
    // it listens on both.
    static bool startService(DevServiceProcess& service, const QTemporaryDir& folder, const QString& world)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZUBB_ENGINE_WORLD"), world);
        return service.startOn(folder.filePath(QStringLiteral("service")),
                               {QStringLiteral("--world"), world, QStringLiteral("--hash-iterations"),
                                QStringLiteral("1000")},
                               environment)
            && !service.started().value(QStringLiteral("socket")).toString().isEmpty();
    }

    static bool answered(DevServiceProcess& service, const QString& part)
    {
        const QList<QJsonObject> lines = service.requestLines();
        return std::any_of(lines.cbegin(), lines.cend(), [&part](const QJsonObject& line) {
            return line.value(QStringLiteral("request")).toString().contains(part);
        });
    }
};

NUVV_TEST_GUILESS_MAIN(TestStartupBenchmark)
#include "tst_startupbenchmark.moc"
