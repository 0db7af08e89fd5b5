#include "testmain.h"

#include "screenshots.h"
#include "support/monitor/keptreport.h"
#include "support/monitor/monitorroad.h"

#include "settings/settings.h"

#include <QDir>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString password = QStringLiteral("alice-demo");
const QString proxyPassword = QStringLiteral("proxy-s3cret-7");

} // namespace

// A signed-in client started with -hiddenGems crashes on the developer chord under Xvfb; the
// report the monitor beside it sends reaches the development service over HTTPS, where every
// entry reads back in KArchive and in 7z and none holds a secret.
class TestMonitorReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(m_road.start(m_folder.path()));
        storeProxyWithPassword();
    }

    void crashChordReportsWithoutSecrets()
    {
        // A first run signs in and ends normally: its logs are packed at the next start.
        QProcess first;
        m_road.startClient(first, {});
        QVERIFY(first.waitForStarted());
        QVERIFY2(!m_road.signIn(QStringLiteral("alice"), password).isEmpty(), "no main window");
        QVERIFY(m_road.quitClient());
        QVERIFY(first.waitForFinished(30000));

        QProcess client;
        m_road.startClient(client, {QStringLiteral("-hiddenGems")});
        QVERIFY(client.waitForStarted());
        // Remembered, the account signs in by itself.
        QString mainWindow;
        QVERIFY(QTest::qWaitFor([&] { return !(mainWindow = RunningClient::visibleWindow(QStringLiteral("ZubbAppBeta"))).isEmpty(); },
                                60000));
        // A monitor of its own, which the client joined.
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().count("Session started:") == 2
                                     && m_road.sessionLog().contains("New connection"),
                                 30000);
        // Settled: the chord goes to the main window.
        QTest::qWait(3000);
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow}));
        QVERIFY(XTools::keys({QStringLiteral("ctrl+shift+alt+w")}));
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.exitStatus(), QProcess::CrashExit);

        const QString dialog = MonitorRoad::reportDialog(client.processId(), 30000);
        QVERIFY2(!dialog.isEmpty(), "no report dialog");
        const qint64 monitorPid = MonitorRoad::windowPid(dialog);
        // The feed answered: the dialog links the other version.
        QTRY_VERIFY_WITH_TIMEOUT(m_road.sessionLog().count("Update feed answered") >= 2, 30000);
        QTest::qWait(500);
        const QString screens = NuvvTest::screenshotFolder();
        QImage picture = RunningClient::picture(dialog, QDir(screens).filePath(QStringLiteral("run-crash-dialog.png")));
        QRect restart = MonitorRoad::greenButton(picture);
        QVERIFY(!restart.isEmpty());
        QVERIFY(MonitorRoad::showsVersionLink(picture, restart));

        // Quit: the report goes, and Finish ends the monitor without a restart.
        const QPoint quit = MonitorRoad::greyButtonAfter(picture, restart);
        QVERIFY(quit.x() >= 0);
        QVERIFY(RunningClient::clickAt(dialog, quit));
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().contains("200 \"OK\""), 60000);
        QCOMPARE(m_road.reports().size(), 1);
        QTest::qWait(500);
        picture = RunningClient::picture(dialog, QDir(screens).filePath(QStringLiteral("run-crash-sent.png")));
        const QRect finish = MonitorRoad::greenButton(picture);
        QVERIFY(!finish.isEmpty());
        QVERIFY(RunningClient::clickAt(dialog, finish.center()));
        QTRY_VERIFY_WITH_TIMEOUT(!MonitorRoad::isRunning(monitorPid), 30000);
        QVERIFY(!m_road.monitorLog().contains("Application started successful:"));

        KeptReport::Expected expected;
        expected.signal = "SIGSEGV";
        expected.traceLine = "Breakpad::testCrash1";
        expected.rotatedLogs = true;
        expected.secrets = {password.toUtf8(), proxyPassword.toUtf8()};
        expected.tokenDigests = m_road.tokenDigests();
        expected.dumpFolder = m_road.dataFolder() + QStringLiteral("/win_dumps");
        QVERIFY(!expected.tokenDigests.isEmpty());
        KeptReport::check(m_road.reports().first(), expected);
        if (QTest::currentTestFailed())
            return;
        // Nor does the monitor's own log.
        KeptReport::checkSecrets({{QStringLiteral("monitor log"), m_road.monitorLog()}}, expected);
    }

    void cleanupTestCase()
    {
        m_road.service.stop();
    }

private:
    // A proxy of type none that still carries a password, stored before the client starts.
    void storeProxyWithPassword()
    {
        Settings settings(false);
        QSignalSpy loaded(&settings, &Settings::settingsLoaded);
        QSignalSpy closed(&settings, &SqliteSettingsQueuedThread::storageClosed);
        const QString folder = m_road.dataFolder() + QStringLiteral("/settings");
        QVERIFY(QDir().mkpath(folder));
        settings.initStorage(QStringLiteral("settings.db"), folder);
        QVERIFY(loaded.wait(10000));
        settings.setProxy(QNetworkProxy(QNetworkProxy::NoProxy, QString(), 0, QStringLiteral("proxyuser"), proxyPassword));
        settings.closeStorage();
        QVERIFY(closed.wait(10000));
    }

    QTemporaryDir m_folder;
    MonitorRoad m_road;
};

NUVV_TEST_GUILESS_MAIN(TestMonitorReports)
#include "tst_monitorreports.moc"
