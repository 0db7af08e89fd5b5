/*
 * Checks the dialog that asks for a proxy's user name and password: how it names the proxy, and
 * what it reports when confirmed or cancelled. Each test builds its own dialog on the stack and
 * shares no state with the others. Keys are typed into the two line edits, and the outcome is read
 * from the dialog's result and from a spy on proxyChanged.
 */
#include "testmain.h"

#include "screenshots.h"

#include "shell/proxycredentialsdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>


namespace {

// Looks the field up by its object name and returns null if no such line edit exists, so renaming
// a field in the dialog breaks these tests.
QLineEdit* field(const ProxyCredentialsDialog& dialog, const char* name)
{
    return dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
}

} // namespace

class TestProxyCredentialsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariants, which needs the metatype of
        // QNetworkProxy to be registered.
        qRegisterMetaType<QNetworkProxy>();
    }

    void typeNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("default") << int(QNetworkProxy::DefaultProxy) << "DefaultProxy";
        QTest::newRow("socks5") << int(QNetworkProxy::Socks5Proxy) << "Socks5Proxy";
        QTest::newRow("none") << int(QNetworkProxy::NoProxy) << "NoProxy";
        QTest::newRow("http") << int(QNetworkProxy::HttpProxy) << "HttpProxy";
        // The caching types have no names of their own here: this one shares "HttpProxy" with the
        // plain HTTP type, and FTP caching becomes "FtpProxy".
        QTest::newRow("http caching") << int(QNetworkProxy::HttpCachingProxy) << "HttpProxy";
        QTest::newRow("ftp caching") << int(QNetworkProxy::FtpCachingProxy) << "FtpProxy";
        // 42 is outside the enum, and such a value must come out as "NoProxy".
        QTest::newRow("unknown") << 42 << "NoProxy";
    }

    void typeNames()
    {
        QFETCH(int, type);
        // QTEST compares the result with the current row's "name" column, so that column needs no
        // QFETCH.
        QTEST(ProxyCredentialsDialog::proxyTypeName(QNetworkProxy::ProxyType(type)), "name");
    }

    void namesTheProxy()
    {
        ProxyCredentialsDialog dialog(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128));
        // The label puts the type name on its first line, and host and port joined by a colon on
        // the second.
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("proxyLabel"))->text(),
                 QStringLiteral("Authentication for HttpProxy proxy\nproxy.example:3128"));
        QCOMPARE(dialog.width(), 320);
        QVERIFY(dialog.height() >= 200);
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(field(dialog, "passwordField")->echoMode(), QLineEdit::Password);
        QVERIFY(field(dialog, "userField")->text().isEmpty());
    }

    // Return confirms with what was typed; the password is never shown.
    void returnConfirms_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("typed") << "ann" << "s3cret";
        QTest::newRow("empty") << "" << "";
    }

    void returnConfirms()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        // Kept beside the dialog so that the proxy it reports can be compared with the one it was
        // given.
        const QNetworkProxy asked(QNetworkProxy::Socks5Proxy, QStringLiteral("10.0.0.1"), 1080);
        ProxyCredentialsDialog dialog(asked);
        QSignalSpy changed(&dialog, &ProxyCredentialsDialog::proxyChanged);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(field(dialog, "userField"), user);
        QTest::keyClicks(field(dialog, "passwordField"), password);
        // With an empty password the displayed text is empty too and equals it, so the masking
        // check makes sense only for the filled row.
        if (!password.isEmpty()) {
            QVERIFY(!NuvvTest::saveScreenshot(&dialog, QStringLiteral("proxy-credentials-dialog")).isEmpty());
            QVERIFY(field(dialog, "passwordField")->displayText() != password);
        }
        QTest::keyClick(field(dialog, "passwordField"), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Exactly one signal is expected, even for empty credentials: Return alone confirms.
        QCOMPARE(changed.count(), 1);
        // First emission, first argument. The reported proxy must carry the typed user and
        // password and keep the host, port and type it was asked about.
        const auto proxy = changed.at(0).at(0).value<QNetworkProxy>();
        QCOMPARE(proxy.user(), user);
        QCOMPARE(proxy.password(), password);
        QCOMPARE(proxy.hostName(), asked.hostName());
        QCOMPARE(proxy.port(), asked.port());
        QCOMPARE(proxy.type(), asked.type());
    }

    void escapeCancelsSilently()
    {
        ProxyCredentialsDialog dialog(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("p"), 8080));
        QSignalSpy changed(&dialog, &ProxyCredentialsDialog::proxyChanged);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Something is typed first, so the test shows that entered text is dropped on cancelling
        // and not reported.
        QTest::keyClicks(field(dialog, "userField"), QStringLiteral("ann"));
        QTest::keyClick(field(dialog, "userField"), Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Rejected is also a QDialog's result before it finishes, so the hidden window is what
        // proves that Escape closed it.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(changed.count(), 0);
    }
};

NUVV_TEST_MAIN(TestProxyCredentialsDialog)
#include "tst_proxycredentialsdialog.moc"
