#include "testmain.h"

#include "peakmemory.h"
#include "support/devservice/devserviceprocess.h"
#include "support/gui/runningclient.h"
#include "support/gui/xtools.h"

#include <QElapsedTimer>
#include <QFile>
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

} // namespace

// How long ZubbAppBeta takes from its start to a shown login window, and from a start
// signed in to a large account to its main window, and what memory it holds then. Prints the
// figures; fails only when a window never comes.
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

    void signedInStartToMainWindowOfALargeAccount()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString worldFile = folder.filePath(QStringLiteral("world.json"));
        {
            const QByteArray world = largeWorld();
            QVERIFY(!world.isEmpty());
            QFile file(worldFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(world), qint64(world.size()));
        }
        QProcessEnvironment serviceEnvironment = QProcessEnvironment::systemEnvironment();
        serviceEnvironment.insert(QStringLiteral("ZUBB_ENGINE_WORLD"), worldFile);
        DevServiceProcess service;
        QVERIFY(service.startOn(folder.filePath(QStringLiteral("service")),
                                {QStringLiteral("--world"), worldFile, QStringLiteral("--hash-iterations"),
                                 QStringLiteral("1000")},
                                serviceEnvironment));
        QVERIFY(!service.started().value(QStringLiteral("socket")).toString().isEmpty());

        const auto serviceAnswered = [&service] { return answered(service, QStringLiteral("/conectivitiycheck")); };
        const QString profile = folder.filePath(QStringLiteral("client"));
        const QString log = folder.filePath(QStringLiteral("client.log"));

        // A first sign-in on a profile opens the onboarding, which a user passes once: the
        // figures are taken on the start after it, where the client signs in by itself.
        {
            QProcess client;
            QVERIFY(RunningClient::start(client, QStringLiteral(ZUBB_CLIENT_PROGRAM), service, profile, log));
            const QString mainWindow = RunningClient::signIn(QStringLiteral("bench"), QStringLiteral("bench-password"),
                                                             serviceAnswered);
            QVERIFY2(!mainWindow.isEmpty(), "no main window after the onboarding");
            RunningClient::quit(client);
            QCOMPARE(client.exitCode(), 0);
        }

        QProcess client;
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(RunningClient::start(client, QStringLiteral(ZUBB_CLIENT_PROGRAM), service, profile, log));
        const QString mainWindow = awaitWindow(QStringLiteral("ZubbAppBeta"), 240);
        const qint64 ms = elapsed.elapsed();
        const qint64 peakKb = NuvvTest::PeakMemory::kib(client.processId());
        QVERIFY2(!mainWindow.isEmpty(), "no main window");
        qInfo("start signed in to main window (%d conversations, %d contacts): %lld ms, peak resident memory %lld KiB",
              conversationCount, contactCount, ms, peakKb);
        // The session goes on taking in the lists behind the shown window.
        QTest::qWait(5000);
        qInfo("5 s later: peak resident memory %lld KiB", NuvvTest::PeakMemory::kib(client.processId()));

        RunningClient::quit(client);
        service.stop();
    }

private:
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
