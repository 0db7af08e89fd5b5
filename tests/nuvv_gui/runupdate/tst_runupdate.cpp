/*
 * Runs the real client as a child process against a development release service and checks two
 * outcomes of an update: an untouched installer runs and the client ends to be restarted, a
 * changed one is refused and the client stays up. Each test publishes a build, starts a client on
 * a profile folder of its own, walks the menu with xdotool key strokes, and then judges by the
 * process state and by the installs.log in the service's folder. The service, its folder and the
 * base environment are set up once and shared, so the log carries over from one test to the next.
 */
#include "testmain.h"

#include "runningprocess.h"
#include "screenshots.h"
#include "support/devservice/devserviceprocess.h"
#include "support/gui/clientprofile.h"
#include "support/gui/xtools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

// ZubbAppBeta updating itself from zubb-dev-service's release feeds, driven through the
// X server like a user: Help, Check for Updates..., Install Update.
class TestRunUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_data = m_folder.filePath(QStringLiteral("service"));
        QVERIFY(m_service.startOn(m_data));
        m_environment = XTools::onScreen(m_service.clientEnvironment());
    }

    void installerRunsAndTheClientRestarts()
    {
        // Without a published build the menu check would only fail after three waits of 10 s each,
        // so an empty answer stops the test here.
        QVERIFY(!m_service.control("publish 7 16.0.0", QStringLiteral("done")).isEmpty());
        QProcess client;
        client.setProcessEnvironment(ownProfile(QStringLiteral("genuine")));
        client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        QVERIFY(client.waitForStarted());
        // Read while the client runs: processId() gives 0 once it has finished, and the restarted
        // client is looked up by this number further down.
        const qint64 pid = client.processId();

        const QString offer = checkForUpdates(QStringLiteral("ZubbApp 16.0.0"));
        QVERIFY2(!offer.isEmpty(), "no update dialog");
        QVERIFY(screenshot(offer, QStringLiteral("run-update-dialog")));
        QVERIFY(install(offer));
        // The download is short: its window is pictured when it is still there.
        QString download;
        // The result is ignored, as finding no window is a fine outcome. The anchors in ^Update$
        // keep the offer dialog, titled "ZubbApp 16.0.0", from matching.
        XTools::run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^Update$")},
                    &download);
        if (!download.isEmpty())
            screenshot(download.section(QLatin1Char('\n'), 0, 0), QStringLiteral("run-update-download"));

        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        // The end for an update gives 1, not 0. The exit status is compared first because an exit
        // code means nothing after a crash.
        QCOMPARE(client.exitCode(), 1);
        // The installer's line may come after the client has gone, so the log is polled. The tab
        // closes the version field.
        QTRY_VERIFY_WITH_TIMEOUT(installs().contains(QStringLiteral("16.0.0\t")), 10000);
        // The installer's silent switches, in the interface language.
        QVERIFY2(installs().startsWith(QStringLiteral("16.0.0\t/minimal\t/desktopicon=1\t/starticon=1\t/lang=")),
                 qPrintable(installs()));
        // One newline is one install. This holds because the folder is new and no earlier test
        // installs anything.
        QCOMPARE(installs().count(QLatin1Char('\n')), 1);

        // main starts the next client, which waits for this one's end.
        qint64 restarted = 0;
        // The assignment inside the condition keeps the pid that the last poll found. That process
        // was not started by this test, so it is ended by a signal and not through QProcess.
        QTRY_VERIFY_WITH_TIMEOUT(
            (restarted = NuvvTest::RunningProcess::findWith({QStringLiteral("-restart"), QString::number(pid)})) > 0,
            10000);
        ::kill(pid_t(restarted), SIGKILL);
    }

    void tamperedInstallerNeverRuns()
    {
        const QJsonObject published = m_service.control("publish 7 16.0.1", QStringLiteral("done"));
        QVERIFY(!published.isEmpty());
        // Same size, one byte changed: only the digest tells.
        QFile package(QDir(m_data).filePath(QStringLiteral("releases/packages/zubbapp-16.0.1-7.sh")));
        QVERIFY(package.open(QIODevice::ReadWrite));
        QByteArray bytes = package.readAll();
        // Both words have seven letters, so the new bytes cover the old content exactly and the
        // file needs no truncation.
        bytes.replace("records", "rekords");
        // readAll() left the position at the end; without the seek the bytes would be appended and
        // the size would double.
        QVERIFY(package.seek(0));
        QCOMPARE(package.write(bytes), qint64(bytes.size()));
        package.close();
        // The log may already hold the line of the 16.0.0 test, so it is compared with itself and
        // not with an empty text.
        const QString before = installs();

        QProcess client;
        client.setProcessEnvironment(ownProfile(QStringLiteral("tampered")));
        client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        QVERIFY(client.waitForStarted());
        const QString offer = checkForUpdates(QStringLiteral("ZubbApp 16.0.1"));
        QVERIFY2(!offer.isEmpty(), "no update dialog");
        QVERIFY(install(offer));
        // The download window, of the same title, is gone by then.
        QTest::qWait(3000);
        const QString error = XTools::findWindow(QStringLiteral("Update"));
        QVERIFY2(!error.isEmpty(), "no error box");
        QTest::qWait(500);
        QVERIFY(screenshot(error, QStringLiteral("run-update-error")));
        QTest::qWait(1000);
        // The refusal must not end the client, in contrast to the exit with code 1 after a good
        // installer.
        QCOMPARE(client.state(), QProcess::Running);
        QCOMPARE(installs(), before);
        client.kill();
        client.waitForFinished();
    }

    void cleanupTestCase() { m_service.stop(); }

private:
    // Help → Check for Updates... in the login window; the update dialog with that title.
    static QString checkForUpdates(const QString& title)
    {
        const QString login = XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta"));
        if (login.isEmpty())
            return QString();
        // A busy client may miss the menu's keys, or drop a check asked for while its own
        // start-up check runs: the user asks again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTest::qWait(1000);
            // --sync returns once the window has the focus, so alt+h cannot go to another window.
            if (!XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login})
                || !XTools::xdotool({QStringLiteral("key"), QStringLiteral("alt+h")}))
                return QString();
            QTest::qWait(500);
            if (!XTools::xdotool({QStringLiteral("key"), QStringLiteral("u")}))
                return QString();
            QString offer;
            // xdotool prints one window id per line and fails when nothing matches, so only the
            // output is looked at; the first id is returned.
            if (QTest::qWaitFor(
                    [&] {
                        XTools::run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QStringLiteral("^%1$").arg(title)},
                                    &offer);
                        return !offer.isEmpty();
                    },
                    10000))
                return offer.section(QLatin1Char('\n'), 0, 0);
            // Closes a menu that may still be open, so that the next attempt starts from the plain
            // login window.
            XTools::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        }
        return QString();
    }

    // Install Update, by the keyboard.
    static bool install(const QString& offer)
    {
        // Return is sent only if the focus change worked; otherwise it would press a button in
        // some other window.
        return XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), offer})
            && XTools::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    static bool screenshot(const QString& window, const QString& name)
    {
        const QString picture = QDir(NuvvTest::screenshotFolder()).filePath(name + QStringLiteral(".png"));
        return XTools::run(QStringLiteral("import"), {QStringLiteral("-window"), window, picture})
            && QFileInfo(picture).size() > 0;
    }

    // The lines the development service's installers wrote.
    QString installs() const
    {
        // A log that does not exist yet reads as an empty text, so callers can poll before the
        // first install.
        QFile log(QDir(m_data).filePath(QStringLiteral("installs.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QProcessEnvironment ownProfile(const QString& name)
    {
        return NuvvTest::clientProfile(m_environment, m_folder.filePath(name));
    }

    // Declared before m_service and so destroyed after it: the folder outlives the service object
    // that works in it.
    QTemporaryDir m_folder;
    QString m_data;
    QProcessEnvironment m_environment;
    DevServiceProcess m_service;
};

NUVV_TEST_GUILESS_MAIN(TestRunUpdate)
#include "tst_runupdate.moc"
