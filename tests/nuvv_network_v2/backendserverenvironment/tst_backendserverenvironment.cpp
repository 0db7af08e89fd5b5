/*
 * Checks how a backend type and a domain become the addresses the client talks to: the public
 * sites, the bare chat host and the table of service URLs. A test builds an environment, hands it
 * a domain with setDomain() and compares what the getters return, with expected values taken from
 * the data rows or written inline. The ZUBB_SERVICE_URL variable can replace the built-in hosts by
 * a single origin. It is read while the domain is being set, so a test that wants the override
 * puts it in the process environment first.
 */
#include "backendserverenvironment.h"
#include "testmain.h"

#include <QTest>

using Env = BackendServerEnvironment;

class TestBackendServerEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void sites_data();
    void sites();
    void serviceTable_data();
    void serviceTable();
    void sameDomainChangesNothing();
    void newDomainMovesEveryEntry();
    void originOverride_data();
    void originOverride();
};

void TestBackendServerEnvironment::cleanup()
{
    // The variable belongs to the whole process. Qt Test calls cleanup() after each data row, also
    // after a failed one, so an origin set by one row cannot reach the environment built by the
    // next.
    qunsetenv("ZUBB_SERVICE_URL");
}

void TestBackendServerEnvironment::sites_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("games");
    QTest::addColumn<QString>("support");

    // The chat column holds a host without a scheme, while the other columns hold full URLs. The
    // support address is plain http here and has no pre-live variant, so the row below expects the
    // same value.
    QTest::newRow("live") << int(Env::LiveBackend) << "https://zubb.test" << "chat.zubb.test"
                          << "https://shop.zubb.test" << "https://games.zubb.test" << "http://support.zubb.test";
    // The prefix is joined to the host name with a hyphen: chat.zubb.test becomes
    // prelive-chat.zubb.test. The main site has no host label of its own, so it becomes
    // prelive-site.zubb.test.
    QTest::newRow("pre-live") << int(Env::PreLiveBackend) << "https://prelive-site.zubb.test"
                              << "prelive-chat.zubb.test" << "https://prelive-shop.zubb.test"
                              << "https://prelive-games.zubb.test" << "http://support.zubb.test";
}

void TestBackendServerEnvironment::sites()
{
    QFETCH(int, type);
    Env environment{Env::BackendType(type)};
    // Until a domain is set there are no addresses. A lookup gives an empty string and not a URL
    // with a gap where the host belongs.
    QCOMPARE(environment.domain(), QString());
    QCOMPARE(environment.serviceUrl(Env::Talk), QString());

    environment.setDomain(QStringLiteral("zubb.test"));
    QCOMPARE(environment.domain(), QStringLiteral("zubb.test"));
    // Setting a domain must leave the backend type as the constructor got it.
    QCOMPARE(environment.backendType(), Env::BackendType(type));
    QTEST(environment.site(), "site");
    QTEST(environment.chat(), "chat");
    QTEST(environment.shop(), "shop");
    QTEST(environment.games(), "games");
    QTEST(environment.support(), "support");
}

void TestBackendServerEnvironment::serviceTable_data()
{
    QTest::addColumn<int>("service");
    QTest::addColumn<QString>("live");
    QTest::addColumn<QString>("preLive");

    const auto row = [](Env::Services service, const char* path) {
        QTest::newRow(path) << int(service) << QStringLiteral("https://api.zubb.test") + QLatin1String(path)
                            << QStringLiteral("https://prelive-api.zubb.test") + QLatin1String(path);
    };
    row(Env::Analytics, "/v3/info");
    row(Env::Talk, "/v3/talk");
    row(Env::OldTalk, "/v1/talk");
    row(Env::Registration, "/v1/registration");
    row(Env::Wallet, "/v1/wallet");
    row(Env::ProjectTrackerIntegration, "/v1/feedback");
    row(Env::JabberIntegration, "/jabber");
    row(Env::AccountNotifications, "/notifications");
    row(Env::MediaShare, "/mediashare");
    row(Env::KycProfile, "/kyc");
    row(Env::AntiSpam, "/v3/spam-report/report");
    row(Env::Account, "/v3/account");
    row(Env::Authentication, "/v3/authentication");
    row(Env::Avatar, "/v3/avatar");
    row(Env::UserLog, "/v3/user-log");
    row(Env::FiveTabs, "/v3/fivetabs");
    row(Env::DoGood, "/v3/do-good");
    row(Env::Feedback, "/v3/feedback");
    row(Env::Advertising, "/v3/ads");
    row(Env::Consent, "/v3/gdpr/confirm");
    row(Env::Network, "/v3/network");
    row(Env::RemoteSearch, "/v3/accounts");
    // The connectivity check keeps plain http and the live host on both backends.
    QTest::newRow("web ping") << int(Env::WebPing) << "http://api.zubb.test/conectivitiycheck"
                              << "http://api.zubb.test/conectivitiycheck";
    // This service lies outside the configured domain, so neither the domain nor the backend type
    // shows up in its address.
    QTest::newRow("gif service") << int(Env::Giphy) << "https://api.gifs.example/v1/gifs"
                                 << "https://api.gifs.example/v1/gifs";
    QTest::newRow("none") << int(Env::None) << QString() << QString();
    // The lookup takes a plain int, so a caller can pass a number that has no entry. It must
    // answer with an empty string, just as it does for None.
    QTest::newRow("unknown") << 99 << QString() << QString();
}

void TestBackendServerEnvironment::serviceTable()
{
    QFETCH(int, service);
    // Each row is checked against two separate environments, so an entry that is right for one
    // backend and wrong for the other still fails.
    Env live(Env::LiveBackend);
    live.setDomain(QStringLiteral("zubb.test"));
    QTEST(live.serviceUrl(service), "live");
    Env preLive(Env::PreLiveBackend);
    preLive.setDomain(QStringLiteral("zubb.test"));
    QTEST(preLive.serviceUrl(service), "preLive");
}

void TestBackendServerEnvironment::sameDomainChangesNothing()
{
    Env environment(Env::LiveBackend);
    environment.setDomain(QStringLiteral("zubb.test"));
    // The origin is read when the domain changes; the same domain must not rebuild.
    qputenv("ZUBB_SERVICE_URL", "http://127.0.0.1:4711");
    environment.setDomain(QStringLiteral("zubb.test"));
    QCOMPARE(environment.site(), QStringLiteral("https://zubb.test"));
    QCOMPARE(environment.serviceUrl(Env::Talk), QStringLiteral("https://api.zubb.test/v3/talk"));
}

void TestBackendServerEnvironment::newDomainMovesEveryEntry()
{
    Env environment(Env::LiveBackend);
    environment.setDomain(QStringLiteral("zubb.test"));
    // The second domain has to replace what the first one built. The checks take one address of
    // each kind: the bare site, the chat host without a scheme, the http support site, the http
    // connectivity check and an https service.
    environment.setDomain(QStringLiteral("backup.test"));
    QCOMPARE(environment.site(), QStringLiteral("https://backup.test"));
    QCOMPARE(environment.chat(), QStringLiteral("chat.backup.test"));
    QCOMPARE(environment.support(), QStringLiteral("http://support.backup.test"));
    QCOMPARE(environment.serviceUrl(Env::WebPing), QStringLiteral("http://api.backup.test/conectivitiycheck"));
    QCOMPARE(environment.serviceUrl(Env::Consent), QStringLiteral("https://api.backup.test/v3/gdpr/confirm"));
}

void TestBackendServerEnvironment::originOverride_data()
{
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("support");
    QTest::addColumn<QString>("talk");
    QTest::addColumn<QString>("ping");
    QTest::addColumn<QString>("gifs");

    // Each URL keeps its path and changes only its origin, even the gif service that normally sits
    // on a foreign host. The chat entry is a host alone, so the port 4711 is dropped from it.
    QTest::newRow("http loopback") << QByteArray("http://127.0.0.1:4711") << "http://127.0.0.1:4711" << "127.0.0.1"
                                   << "http://127.0.0.1:4711" << "http://127.0.0.1:4711/v3/talk"
                                   << "http://127.0.0.1:4711/conectivitiycheck" << "http://127.0.0.1:4711/v1/gifs";
    // Only scheme, host and port of the variable count. The path /ignored/path must not turn up in
    // front of /v3/talk.
    QTest::newRow("https localhost") << QByteArray("https://localhost:8443/ignored/path")
                                     << "https://localhost:8443" << "localhost" << "https://localhost:8443"
                                     << "https://localhost:8443/v3/talk" << "https://localhost:8443/conectivitiycheck"
                                     << "https://localhost:8443/v1/gifs";
    // Plain http to another host is refused: the fixed addresses stay.
    QTest::newRow("http elsewhere") << QByteArray("http://10.1.2.3:80") << "https://zubb.test" << "chat.zubb.test"
                                    << "http://support.zubb.test" << "https://api.zubb.test/v3/talk"
                                    << "http://api.zubb.test/conectivitiycheck" << "https://api.gifs.example/v1/gifs";
}

void TestBackendServerEnvironment::originOverride()
{
    QFETCH(QByteArray, origin);
    qputenv("ZUBB_SERVICE_URL", origin);
    // Under an origin the pre-live addresses land on the same origin as the live ones.
    const bool overridden = QLatin1String(QTest::currentDataTag()) != QLatin1String("http elsewhere");
    const QList<Env::BackendType> types = overridden ? QList<Env::BackendType>{Env::LiveBackend, Env::PreLiveBackend}
                                                     : QList<Env::BackendType>{Env::LiveBackend};
    for (Env::BackendType type : types) {
        Env environment(type);
        environment.setDomain(QStringLiteral("zubb.test"));
        QTEST(environment.site(), "site");
        QTEST(environment.chat(), "chat");
        QTEST(environment.support(), "support");
        QTEST(environment.serviceUrl(Env::Talk), "talk");
        QTEST(environment.serviceUrl(Env::WebPing), "ping");
        QTEST(environment.serviceUrl(Env::Giphy), "gifs");
    }
}

NUVV_TEST_GUILESS_MAIN(TestBackendServerEnvironment)
#include "tst_backendserverenvironment.moc"
