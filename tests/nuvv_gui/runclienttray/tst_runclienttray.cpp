#include "testmain.h"

#include "support/devservice/devserviceprocess.h"
#include "support/gui/runningclient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

enum class QuitWay { InstanceMessage, TrayMenu, Shortcut };

constexpr int trayHeight = 24;

} // namespace

Q_DECLARE_METATYPE(QuitWay)

// The built client on a desktop with a tray host, as most desktops have: its icon is
// embedded there, and every way of quitting ends the program cleanly.
class TestRunClientTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(m_service.startOn(m_folder.filePath(QStringLiteral("service"))));
        m_tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                QStringLiteral("left"), QStringLiteral("--widthtype"),
                                                QStringLiteral("request"), QStringLiteral("--height"),
                                                QString::number(trayHeight), QStringLiteral("--SetDockType"),
                                                QStringLiteral("false")});
        QVERIFY2(m_tray.waitForStarted(), "trayer is missing: scripts/install-deps.sh installs it");
        QTRY_VERIFY_WITH_TIMEOUT(!trayHost().isEmpty(), 10000);
    }

    void quitEndsCleanly_data()
    {
        QTest::addColumn<QuitWay>("way");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("/quit at the login page") << QuitWay::InstanceMessage << false;
        QTest::newRow("tray's Quit at the login page") << QuitWay::TrayMenu << false;
        QTest::newRow("Ctrl+Q at the login page") << QuitWay::Shortcut << false;
        QTest::newRow("/quit signed in") << QuitWay::InstanceMessage << true;
        QTest::newRow("tray's Quit signed in") << QuitWay::TrayMenu << true;
    }

    void quitEndsCleanly()
    {
        QFETCH(QuitWay, way);
        QFETCH(bool, signedIn);
        // A profile of its own for each way; a short name, as the local socket's path is bounded.
        const QString root = m_folder.filePath(QStringLiteral("p%1").arg(++m_profiles));
        const QString log = root + QStringLiteral(".log");
        QProcess client;
        QVERIFY(RunningClient::start(client, QStringLiteral(ZUBB_CLIENT_PROGRAM), m_service, root, log));
        const auto stop = qScopeGuard([&client] { RunningClient::quit(client); });
        QString window = XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta"));
        QVERIFY(!window.isEmpty());
        if (signedIn) {
            const int balanceRequests = m_service.requestCount(QStringLiteral("/balance"));
            window = RunningClient::signIn(QStringLiteral("alice"), QStringLiteral("alice-demo"), [this] {
                return m_service.requestCount(QStringLiteral("/conectivitiycheck")) > 0;
            });
            QVERIFY2(!window.isEmpty(), "no main window");
            // Quit once the session is connected and has asked for the user's figures, not
            // in the middle of signing in (slow under a sanitizer).
            QTRY_VERIFY_WITH_TIMEOUT(m_service.requestCount(QStringLiteral("/balance")) > balanceRequests, 60000);
            QTest::qWait(2000);
        }
        // The client's icon sits in the tray host once it is embedded there.
        QTRY_VERIFY_WITH_TIMEOUT(trayWidth() >= 16, 10000);

        switch (way) {
        case QuitWay::InstanceMessage:
            QCOMPARE(RunningClient::secondStart(client, {QStringLiteral("/quit")}), 0);
            break;
        case QuitWay::TrayMenu: {
            // The icon's menu, then its last entry, "Quit".
            const QString host = trayHost();
            QVERIFY(XTools::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), host,
                                     QStringLiteral("12"), QStringLiteral("12"), QStringLiteral("click"),
                                     QStringLiteral("3")}));
            QTest::qWait(800);
            QVERIFY(XTools::keys({QStringLiteral("Up"), QStringLiteral("Return")}));
            break;
        }
        case QuitWay::Shortcut:
            QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
            QVERIFY(XTools::keys({QStringLiteral("ctrl+q")}));
            break;
        }

        QVERIFY2(client.waitForFinished(60000), "the client did not end");
        QFile output(log);
        QVERIFY(output.open(QIODevice::ReadOnly));
        const QByteArray said = output.readAll();
        QVERIFY2(client.exitStatus() == QProcess::NormalExit, said.right(4000).constData());
        QCOMPARE(client.exitCode(), 0);
        const QDir dumps(root + QStringLiteral("/data/ZubbApp/ZubbAppBeta/win_dumps"));
        QVERIFY2(dumps.entryList(QDir::Files).isEmpty(), qPrintable(dumps.entryList(QDir::Files).join(' ')));
        QVERIFY2(!said.contains("AddressSanitizer") && !said.contains("runtime error"), said.right(4000).constData());
    }

    void cleanupTestCase()
    {
        if (m_tray.state() != QProcess::NotRunning) {
            m_tray.terminate();
            if (!m_tray.waitForFinished(5000)) {
                m_tray.kill();
                m_tray.waitForFinished();
            }
        }
        m_service.stop();
    }

private:
    // The tray host's panel window (trayer's other window is a hidden helper); empty
    // until it shows.
    static QString trayHost()
    {
        QString windows;
        XTools::run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("^trayer$")},
                    &windows);
        for (const QString& window : windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (XTools::geometry(window).height() == trayHeight)
                return window;
        }
        return QString();
    }

    // The panel asks for as much room as its icons take.
    static int trayWidth()
    {
        const QString host = trayHost();
        return host.isEmpty() ? 0 : XTools::geometry(host).width();
    }

    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    QProcess m_tray;
    int m_profiles = 0;
};

NUVV_TEST_GUILESS_MAIN(TestRunClientTray)
#include "tst_runclienttray.moc"
