/*
 * Drives a real MonitorSession through a local socket, as a client would, and checks its effect on
 * the application's proxy, the dialog's language and the dialog's visibility. Session and socket
 * share one process and thread, so a command written by send() is handled only once the event loop
 * runs; that is why the results are polled with the QTRY macros. QtTest runs init() and cleanup()
 * around every test function and data row, so no session carries over. The proxy conversion is
 * also checked on its own, without the socket, and a last case makes the start itself fail.
 */
#include "listener.h"
#include "logcapture.h"
#include "monitorsession.h"
#include "reportdialog.h"
#include "testenvironment.h"
#include "testmain.h"

#include "widgets/button.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocalSocket>
#include <QNetworkProxy>
#include <QProcess>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

IPCCommand proxyCommand(const QVariantMap& values)
{
    ProxyChangedCommand command;
    // Only the keys in the map are set, so a row can leave a value out and test how its absence is
    // read.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        command.setValue(it.key(), it.value());
    // The result is the general command type; a caller that needs the proxy command gets it back
    // with as<ProxyChangedCommand>().
    return std::move(command);
}

} // namespace

class TestMonitorSession : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_translator = std::make_unique<QTranslator>();
        // The session works with a plain pointer to the translator, which this class owns and must
        // keep alive as long as the session.
        m_session = MonitorSession::start({QStringLiteral("ZubbAppBetaMonitor"), QStringLiteral("/logs")},
                                          m_translator.get());
        QVERIFY(m_session);
        m_client = std::make_unique<QLocalSocket>();
        // The session has to be listening by now, so the connection comes after the start.
        m_client->connectToServer(IPCCommand::serverName());
        QVERIFY(m_client->waitForConnected(5000));
    }

    void cleanup()
    {
        // The client hangs up before its session goes. Both resets do nothing on an empty pointer,
        // so a test may call cleanup() itself and QtTest may call it again afterwards.
        m_client.reset();
        m_session.reset();
        // The application proxy belongs to the whole process; left in place, the one a test
        // installed would reach the next test.
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
    }

    void proxyFromTheClient_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        const QVariantMap full{{IPCValue::proxyHostname, QStringLiteral("proxy.example")},
                               {IPCValue::proxyPort, 3128},
                               {IPCValue::proxyUsername, QStringLiteral("ann")},
                               {IPCValue::proxyPassword, QStringLiteral("s3cret")}};
        // Works on a copy of the full set, so the rows do not affect each other and "no type" can
        // use the set without a type.
        auto with = [full](const QVariant& type) {
            QVariantMap values = full;
            values.insert(IPCValue::proxyType, type);
            return values;
        };
        // The numbers are those of QNetworkProxy::ProxyType, where 3 is HttpProxy. 9 and -1 lie
        // outside that enumeration and must give DefaultProxy, with host and port still taken
        // over.
        QTest::newRow("HTTP") << with(3) << int(QNetworkProxy::HttpProxy) << "proxy.example" << 3128;
        QTest::newRow("no type") << full << int(QNetworkProxy::DefaultProxy) << "proxy.example" << 3128;
        QTest::newRow("type 9") << with(9) << int(QNetworkProxy::DefaultProxy) << "proxy.example" << 3128;
        QTest::newRow("type -1") << with(-1) << int(QNetworkProxy::DefaultProxy) << "proxy.example" << 3128;
        QTest::newRow("no values") << QVariantMap() << int(QNetworkProxy::DefaultProxy) << QString() << 0;
        QVariantMap hugePort = with(3);
        // A port has 16 bits: cut down to them, 70000 would become 4464, a valid but wrong port.
        // The row expects 0 instead.
        hugePort.insert(IPCValue::proxyPort, 70000);
        QTest::newRow("port out of range") << hugePort << int(QNetworkProxy::HttpProxy) << "proxy.example" << 0;
    }

    void proxyFromTheClient()
    {
        QFETCH(QVariantMap, values);
        QFETCH(int, type);
        QFETCH(QString, host);
        QFETCH(int, port);
        const QNetworkProxy proxy = MonitorSession::proxyFrom(proxyCommand(values).as<ProxyChangedCommand>());
        QCOMPARE(int(proxy.type()), type);
        QCOMPARE(proxy.hostName(), host);
        QCOMPARE(int(proxy.port()), port);
        // A key missing from the map gives an empty string here, so the "no values" row expects an
        // empty user and password.
        QCOMPARE(proxy.user(), values.value(IPCValue::proxyUsername).toString());
        QCOMPARE(proxy.password(), values.value(IPCValue::proxyPassword).toString());
    }

    // The proxy the client reports becomes the application's, which the upload uses.
    void proxyChangeIsInstalled()
    {
        send(proxyCommand({{IPCValue::proxyType, 1},
                           {IPCValue::proxyHostname, QStringLiteral("socks.example")},
                           {IPCValue::proxyPort, 1080}}));
        // The host name shows that the command has arrived; type and port came in the same command
        // and are compared without waiting.
        QTRY_COMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("socks.example"));
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(1080));
    }

    void languageLoadsOnlySafeNames()
    {
        const QString lrelease = QLibraryInfo::location(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease");
        if (!QFileInfo::exists(lrelease))
            QSKIP("lrelease (qttools5-dev-tools) is not installed");
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
        QDir().mkpath(folder);
        // The German file is compiled from the source tree at run time, so the test needs no
        // prebuilt translation.
        QCOMPARE(QProcess::execute(lrelease, {QStringLiteral("-silent"),
                                              NuvvTest::TestEnvironment::sourceDir() + QStringLiteral("/monitor_de.ts"),
                                              QStringLiteral("-qm"), folder + QStringLiteral("/nuvv_de.qm")}),
                 0);
        // Files that the unsafe names would reach, were they used in the path.
        for (const QString& reached : {QStringLiteral("/nuvv_../x.qm"), QStringLiteral("/nuvv_a/b.qm")}) {
            // The folder is literally named "nuvv_..", which is no step up to the parent, so both
            // files stay below the translations folder.
            QDir().mkpath(QFileInfo(folder + reached).absolutePath());
            // QFile::copy() does not overwrite, so a file left by an earlier run has to go first.
            QFile::remove(folder + reached);
            QVERIFY(QFile::copy(folder + QStringLiteral("/nuvv_de.qm"), folder + reached));
        }

        auto* quit = m_session->dialog()->findChild<Button*>(QStringLiteral("quitButton"));
        sendLanguage(QStringLiteral("de"));
        QTRY_COMPARE(quit->text(), QStringLiteral("Beenden"));
        QCOMPARE(m_session->dialog()->language(), QStringLiteral("de"));
        for (const QString& unsafe : {QStringLiteral("../x"), QStringLiteral("a/b")}) {
            // German is loaded again before each unsafe name. Otherwise the button could already
            // read "Quit" and the check would pass before the command was handled.
            sendLanguage(QStringLiteral("de"));
            QTRY_COMPARE(quit->text(), QStringLiteral("Beenden"));
            sendLanguage(unsafe);
            QTRY_COMPARE(quit->text(), QStringLiteral("Quit"));
        }
        // A language without a file falls back to the source texts, after another loaded.
        sendLanguage(QStringLiteral("de"));
        QTRY_COMPARE(quit->text(), QStringLiteral("Beenden"));
        sendLanguage(QStringLiteral("fr"));
        QTRY_COMPARE(quit->text(), QStringLiteral("Quit"));
        // The dialog keeps the requested language even though no file was found for it.
        QCOMPARE(m_session->dialog()->language(), QStringLiteral("fr"));
    }

    void unfreezeAndReconnectCloseTheDialog()
    {
        ReportDialog* dialog = m_session->dialog();
        dialog->freeze(QString());
        QVERIFY(dialog->isVisible());
        send(IPCCommand(IPCCommand::UnFreeze));
        QTRY_VERIFY(!dialog->isVisible());
        // The second half shows the dialog for a crash, and this time a client's greeting closes
        // it instead of an unfreeze.
        dialog->crash(QString());
        ClientConnectedCommand hello;
        hello.setValue(IPCValue::pid, QCoreApplication::applicationPid());
        send(hello);
        QTRY_VERIFY(!dialog->isVisible());
    }

    void listenerThatCannotListenEndsTheStart()
    {
        // The running session holds the server name; it has to let go before a folder can take its
        // place.
        cleanup();
        // A folder where the socket belongs cannot be removed as a stale socket.
        QVERIFY(QDir().mkpath(IPCCommand::serverName()));
        std::unique_ptr<MonitorSession> session;
        {
            NuvvTest::LogCapture log;
            session = MonitorSession::start({QStringLiteral("ZubbAppBetaMonitor")}, m_translator.get());
            QVERIFY(!session);
            // The failure is logged exactly once, as a critical message.
            QVERIFY(log.messages().filter(QStringLiteral("critical: ")).size() == 1);
        }
        // A failed start must not leave a report dialog behind among the top-level widgets.
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<ReportDialog*>(widget));
        // Frees the name again, or the next session could not listen on it.
        QVERIFY(QDir().rmdir(IPCCommand::serverName()));
    }

private:
    void send(const IPCCommand& command)
    {
        m_client->write(command.toRawData());
        // Hands the bytes to the system without waiting for the session to read them.
        m_client->flush();
    }

    void sendLanguage(const QString& language)
    {
        LanguageChangedCommand command;
        command.setValue(IPCValue::lang, language);
        send(command);
    }

    // Members are destroyed in reverse order, so the translator declared first outlives the
    // session that uses it.
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<MonitorSession> m_session;
    std::unique_ptr<QLocalSocket> m_client;
};

NUVV_TEST_MAIN(TestMonitorSession)
#include "tst_monitorsession.moc"
