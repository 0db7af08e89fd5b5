#include "testmain.h"

#include "opensslcommand.h"
#include "screenshots.h"
#include "support/devservice/devserviceprocess.h"
#include "support/gui/clientprofile.h"
#include "support/gui/xtools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sched.h>


// ZubbAppBeta against zubb-dev-service, started as the run script starts them and driven
// through the X server like a user.
class TestRunClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_data = m_folder.filePath(QStringLiteral("service"));
        QVERIFY(m_service.startOn(m_data));
        m_port = QString::number(m_service.started().value(QStringLiteral("port")).toInt());
        m_socket = m_service.started().value(QStringLiteral("socket")).toString();
        QVERIFY(!m_socket.isEmpty());
        m_environment = XTools::onScreen(m_service.clientEnvironment());
    }

    void demoAccountSignsInAndQuits()
    {
        m_client.setProcessEnvironment(m_environment);
        m_client.setProcessChannelMode(QProcess::ForwardedChannels);
        m_client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        QVERIFY(m_client.waitForStarted());

        const QString login = XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta"));
        QVERIFY2(!login.isEmpty(), "no login window");
        // Typed only once the service answered: until then the page shows its spinner.
        QTRY_VERIFY_WITH_TIMEOUT(m_service.requestCount(QStringLiteral("/conectivitiycheck")) > 0, 30000);
        QTest::qWait(500);
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login}));
        QVERIFY(XTools::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                         QStringLiteral("alice")}));
        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
        QVERIFY(XTools::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                         QStringLiteral("alice-demo")}));
        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

        // A first sign-in on this profile opens the onboarding: its pages are passed with Next.
        QString mainWindow;
        for (int page = 0; page < 5 && mainWindow.isEmpty(); ++page) {
            QTest::qWait(2000);
            XTools::run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QStringLiteral("^ZubbAppBeta$")},
                        &mainWindow);
            if (mainWindow.isEmpty())
                QVERIFY(XTools::clickAt(login, QPoint(-50, -26)));
        }
        QVERIFY2(!mainWindow.isEmpty(), "no main window");
        mainWindow = mainWindow.section(QLatin1Char('\n'), 0, 0);
        const QString picture = QDir(NuvvTest::screenshotFolder()).filePath(QStringLiteral("run-main-window.png"));
        QVERIFY(XTools::run(QStringLiteral("import"), {QStringLiteral("-window"), mainWindow, picture}));
        QVERIFY(QFileInfo(picture).size() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_service.requestCount(QStringLiteral("/balance")) > 0, 30000);
        const int balanceRequests = m_service.requestCount(QStringLiteral("/balance"));

        // The service goes away and comes back on its port: the client signs in again by itself.
        m_service.stop();
        QTest::qWait(2000);
        QVERIFY(m_service.start({QStringLiteral("--data"), m_data, QStringLiteral("--port"), m_port,
                                 QStringLiteral("--engine-socket"), m_socket}));
        // Connected again: the session asks for the user's figures anew.
        QTRY_VERIFY_WITH_TIMEOUT(m_service.requestCount(QStringLiteral("/balance")) > balanceRequests, 120000);

        QProcess second;
        second.setProcessEnvironment(m_environment);
        second.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), {QStringLiteral("/quit")});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(m_client.waitForFinished(30000));
        QCOMPARE(m_client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_client.exitCode(), 0);
    }

    // A first instance that is stopped cannot answer: a second start gives up, says the request
    // was not taken and ends with 7. The request is withdrawn: the first instance, woken, does
    // not carry it out, and takes the next one.
    void secondStartBesideAStoppedInstance_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("activation") << QString();
        QTest::newRow("quit") << QStringLiteral("/quit");
    }

    void secondStartBesideAStoppedInstance()
    {
        QFETCH(QString, request);
        const QProcessEnvironment environment = ownProfile(QStringLiteral("stopped"));
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        QVERIFY(first.waitForStarted());
        QVERIFY(!XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty());
        ::kill(pid_t(first.processId()), SIGSTOP);

        QProcess second;
        QProcessEnvironment logging = environment;
        logging.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("gui.debug=true"));
        second.setProcessEnvironment(logging);
        second.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), request.isEmpty() ? QStringList() : QStringList{request});
        const bool ended = second.waitForFinished(30000);
        ::kill(pid_t(first.processId()), SIGCONT);
        // Woken, it takes the next request as usual; by then it has read the withdrawn one.
        QProcess third;
        third.setProcessEnvironment(environment);
        third.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        const bool thirdEnded = third.waitForFinished(30000);
        const bool firstRuns = first.state() == QProcess::Running && !first.waitForFinished(1000);
        const bool quit = quitClient(environment, first);
        QVERIFY(ended);
        QCOMPARE(second.exitCode(), 7);
        const QByteArray errors = second.readAllStandardError();
        if (request.isEmpty())
            QVERIFY(errors.contains("Maybe our running instance is frozen ?"));
        const QByteArray message = request.isEmpty() ? QByteArray("Buzz!") : request.toUtf8();
        QVERIFY2(errors.contains("ZubbAppBeta runs already but did not take \"" + message + "\"")
                     && errors.contains("The request is withdrawn"),
                 errors.constData());
        QVERIFY(thirdEnded);
        QCOMPARE(third.exitCode(), 0);
        QVERIFY(firstRuns);
        QVERIFY(quit);
    }

    void terminationEndsInOrder_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // SIGTERM (a `kill`, or the desktop going down) and SIGINT (Ctrl+C in its terminal) end
    // the client in order: the shutdown's exit code, and a settings database that is whole.
    void terminationEndsInOrder()
    {
        QFETCH(int, signalNumber);
        const QProcessEnvironment environment =
            ownProfile(QStringLiteral("terminated-%1").arg(QLatin1String(QTest::currentDataTag())));
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        QVERIFY(client.waitForStarted());
        const bool shown = !XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty();
        ::kill(pid_t(client.processId()), signalNumber);
        const bool ended = client.waitForFinished(30000);
        if (!ended)
            client.kill();
        QVERIFY(shown);
        QVERIFY(ended);
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 4);

        const QString settings = environment.value(QStringLiteral("XDG_DATA_HOME"))
            + QStringLiteral("/ZubbApp/ZubbAppBeta/settings/settings.db");
        QVERIFY(QFileInfo::exists(settings));
        QProcess check;
        check.start(QStringLiteral("sqlite3"), {settings, QStringLiteral("PRAGMA integrity_check;")});
        QVERIFY(check.waitForFinished(10000));
        QCOMPARE(check.readAllStandardOutput().trimmed(), QByteArray("ok"));
    }

    // A first start on a fresh profile up to the login window says nothing on the console:
    // no warning, and none of the debug and info lines (nor the web engine's own), which
    // only the log files keep.
    void firstStartIsQuietOnTheConsole()
    {
        const QProcessEnvironment environment = ownProfile(QStringLiteral("quiet"));
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        QVERIFY(client.waitForStarted());
        const bool shown = !XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty();
        QTest::qWait(2000);
        const bool ended = quitClient(environment, client);
        QVERIFY(shown);
        QVERIFY(ended);
        QStringList loud;
        for (const QByteArray& line : client.readAllStandardError().split('\n')) {
            if (line.startsWith("ERROR") || line.startsWith("CRITICAL") || line.startsWith("FATAL")
                || line.startsWith("DEBUG") || line.startsWith("INFO") || line.contains(":ERROR:")
                || line.contains("mistmach"))
                loud << QString::fromUtf8(line);
        }
        QVERIFY2(loud.isEmpty(), qPrintable(loud.join(QLatin1Char('\n'))));
    }

    // Started with a policy of the user's (chrt), the client keeps it for every thread; its
    // watchdog, which yields to the thread that woke it, is a batch thread either way.
    void keepsTheSchedulingItWasStartedWith()
    {
        const QProcessEnvironment environment = ownProfile(QStringLiteral("batch"));
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral("chrt"), {QStringLiteral("--batch"), QStringLiteral("0"),
                                              QStringLiteral(ZUBB_CLIENT_PROGRAM)});
        QVERIFY(client.waitForStarted());
        const bool shown = !XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty();
        QStringList ordinary;
        int threads = 0;
        const QString tasks = QStringLiteral("/proc/%1/task").arg(client.processId());
        for (const QString& thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks + QLatin1Char('/') + thread + QStringLiteral("/comm"));
            if (!comm.open(QIODevice::ReadOnly))
                continue;
            ++threads;
            if (sched_getscheduler(thread.toInt()) != SCHED_BATCH)
                ordinary << QString::fromUtf8(comm.readAll().trimmed());
        }
        QVERIFY(quitClient(environment, client));
        QVERIFY(shown);
        QVERIFY(threads > 1);
        QVERIFY2(ordinary.isEmpty(), qPrintable(ordinary.join(QLatin1String(", "))));
    }

    // The login window maps first: the start waits neither for the GPU probe (here a driver
    // that takes seconds to initialise) nor starts the monitor before it; the log header
    // with the probe's verdict follows when the answer comes.
    void loginWindowMapsBeforeTheGpuVerdictAndTheMonitor()
    {
        QProcessEnvironment environment = ownProfile(QStringLiteral("order"));
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(SLOW_EGL_FOLDER));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("gui.debug=true;breakpad.debug=true"));
        QProcess client;
        client.setProcessEnvironment(environment);
        QElapsedTimer sinceStart;
        sinceStart.start();
        client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        QVERIFY(client.waitForStarted());
        const bool shown = !XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty();
        const qint64 shownAfter = sinceStart.elapsed();
        QByteArray log;
        const auto logged = [&client, &log](const QByteArray& text) {
            log += client.readAllStandardError();
            return log.indexOf(text);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(logged("\"acceleration\":") >= 0, log.right(3000).constData(),
                                  (SLOW_EGL_SECONDS + 20) * 1000);
        QTRY_VERIFY_WITH_TIMEOUT(logged("Try to connect to monitor") >= 0, 10000);
        QVERIFY(quitClient(environment, client));
        QVERIFY(shown);
        QVERIFY2(shownAfter < SLOW_EGL_SECONDS * 1000, qPrintable(QString::number(shownAfter)));
        const int windowShown = logged("Login window shown");
        QVERIFY(windowShown >= 0);
        QVERIFY(windowShown < logged("\"acceleration\":"));
        QVERIFY(windowShown < logged("Try to connect to monitor"));
    }

    // A session that ends before the GPU verdict (a driver that takes seconds) has its log
    // header all the same: the system description is the log's first record.
    void sessionEndingBeforeTheVerdictHasItsHeader()
    {
        QProcessEnvironment environment = ownProfile(QStringLiteral("early"));
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(SLOW_EGL_FOLDER));
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        QVERIFY(client.waitForStarted());
        QVERIFY(!XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty());
        QVERIFY(quitClient(environment, client));
        QFile log(environment.value(QStringLiteral("XDG_DATA_HOME"))
                  + QStringLiteral("/ZubbApp/ZubbAppBeta/logs/zubbappbeta_trace_log.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray records = NuvvTest::OpenSslCommand::enc(QStringLiteral("aes-128-cbc"),
                                                                 "ff9939aea5abb19660cc3d78934cc2d3",
                                                                 "6c046f232ab8113dc10a43164f45f459", log.readAll(), true);
        const QByteArray first = records.left(records.indexOf('\r'));
        QVERIFY2(first.contains("\"monitor0\":") && first.contains("\"win\":"), first.constData());
        // The session ended before the probe answered.
        QVERIFY2(!records.contains("\"acceleration\":"), records.right(2000).constData());
    }

    // Without working ciphers nothing starts and nothing is stored.
    void brokenCiphersStopTheStart()
    {
        QProcessEnvironment environment = ownProfile(QStringLiteral("ciphers"));
        const QString modules = m_folder.filePath(QStringLiteral("no-modules"));
        QVERIFY(QDir().mkpath(modules));
        environment.insert(QStringLiteral("OPENSSL_MODULES"), modules);
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        QVERIFY(client.waitForFinished(30000));
        QVERIFY(client.exitCode() > 4);
        const QByteArray errors = client.readAllStandardError();
        // One critical line, the failed self-test; the missing provider is a warning before it.
        QCOMPARE(errors.count("CRITICAL"), 1);
        QCOMPARE(errors.count("Cipher self-test failed"), 1);
        QCOMPARE(errors.count("legacy provider could not be loaded"), 1);
        const QString home = environment.value(QStringLiteral("XDG_DATA_HOME"));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/ZubbApp/ZubbAppBeta/settings/settings.db")));
    }

    void cleanupTestCase()
    {
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished();
        }
        m_service.stop();
    }

private:
    // Asks the client of `environment` to quit, as a second start does; whether it ended. One
    // that did not is killed.
    static bool quitClient(const QProcessEnvironment& environment, QProcess& client)
    {
        QProcess quit;
        quit.setProcessEnvironment(environment);
        quit.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), {QStringLiteral("/quit")});
        quit.waitForFinished(30000);
        const bool ended = client.waitForFinished(30000);
        if (!ended)
            client.kill();
        return ended;
    }

    QProcessEnvironment ownProfile(const QString& name)
    {
        return NuvvTest::clientProfile(m_environment, m_folder.filePath(name));
    }

    QTemporaryDir m_folder;
    QString m_data;
    QString m_port;
    QString m_socket;
    QProcessEnvironment m_environment;
    DevServiceProcess m_service;
    QProcess m_client;
};

NUVV_TEST_GUILESS_MAIN(TestRunClient)
#include "tst_runclient.moc"
