/*
 * Checks the web addresses that SessionManager builds for its pages and that opening one ends at
 * the desktop's URL handler. Tables of pages, languages and custom addresses are compared with
 * addresses written out in full or in part. Most sessions here never sign in, so their account id
 * and token are empty while the keys stay in the query. One test signs in against a local HTTPS
 * service and uses a real token to see which sites receive it. The set-up slot provides the
 * version and the certificates that the later tests rely on.
 */
#include "sessionmanager.h"
#include "testcertificates.h"
#include "testenvironment.h"
#include "testmain.h"
#include "urlcatcher.h"
#include "testservice.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

using NuvvTest::TestAnswer;
using Page = SessionManager::WebPage;

namespace {

// The space and the plus sign both need escaping in a query: "15.0 beta+1" becomes
// "15.0%20beta%2B1". A bare plus could be read back as a space.
const QString version = QStringLiteral("15.0 beta+1");
// Closes each address expected in pages(). The language follows from the "en_US" passed there.
const QString common = QStringLiteral("lang=en-US&client=desktop&rid=3df55xd&version=15.0%20beta%2B1");

} // namespace

class TestWebPageUrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_data();
    void pages();
    void languageForms_data();
    void languageForms();
    void preLiveSite();
    void tokenGoesOnlyToTheServiceSites_data();
    void tokenGoesOnlyToTheServiceSites();
    void openWebPageHandsTheLinkToTheDesktop();

private:
    // Made once in initTestCase, as the token test restarts its HTTPS service for each row with
    // the same files.
    NuvvTest::TestCertificates m_certificates;
};

void TestWebPageUrl::initTestCase()
{
    // The expected addresses end with this version, so it is set before a test builds one.
    QCoreApplication::setApplicationVersion(version);
    QString error;
    // A failure here makes Qt Test skip the test functions, so none runs without certificates.
    QVERIFY2(m_certificates.create(NuvvTest::TestEnvironment::root() + QStringLiteral("/certs"), &error),
             qPrintable(error));
}

void TestWebPageUrl::pages_data()
{
    // The page travels as an int, which needs no metatype declaration, and pages() casts it back.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("customUrl");
    QTest::addColumn<QString>("extraQuery");
    QTest::addColumn<QString>("expected");

    const QString site = QStringLiteral("https://zubbapp.example");
    const QString signedIn = QStringLiteral("?userAccountId=");
    // Puts an expected address together for a page on the main site. The query part has to begin
    // with "&" because it follows the empty account id: "cash-out" gives
    // /redirect?userAccountId=&page=account%2Fcashout&token=& and then the common tail.
    const auto sitePage = [&](const char* tag, Page page, const char* path, const char* query) {
        QTest::newRow(tag) << int(page) << QString() << QString()
                           << site + QLatin1String(path) + signedIn + QLatin1String(query) + QLatin1String("&token=&")
                + common;
    };
    sitePage("buy credit", SessionManager::BuyCredit, "/redirect", "&page=account%2Fbuy-credit");
    sitePage("cash-out", SessionManager::Cashout, "/redirect", "&page=account%2Fcashout");
    sitePage("calling rates", SessionManager::CallingRates, "/redirect", "&page=talk%2Fcalling-rates");
    sitePage("profile", SessionManager::Profile, "/redirect", "&page=account%2Fprofile");
    sitePage("earnings history", SessionManager::EarningsHistory, "/redirect", "&page=earn%2Fearnings%2Fhistory");
    sitePage("help how echo", SessionManager::HelpHowEcho, "/redirect", "&page=help-how-echo");
    sitePage("earnings statistics", SessionManager::EarningsStatistics, "/redirect",
             "&page=earn%2Fearnings%2Fstatistics");
    sitePage("invite e-mail", SessionManager::InviteEmail, "/redirect", "&page=earn%2Finvite%2Femail-a-friend");
    sitePage("invite feathers", SessionManager::InviteFeathers, "/redirect", "&page=earn%2Finvite%2Ffeathers");
    sitePage("advertise me", SessionManager::AdvertiseMe, "/redirect", "&page=earn%2Fadvertise-me");
    sitePage("change e-mail", SessionManager::ChangeEmail, "/redirect", "&page=account%2Fchange-email");
    sitePage("missed earnings", SessionManager::MissedEarnings, "/redirect", "&page=missed-earnings");
    sitePage("offerwall", SessionManager::Offerwall, "/combined-earnings", "&tab=offerwall");
    sitePage("smart slide", SessionManager::SmartSlide, "/combined-earnings", "&tab=smart-slide");
    sitePage("app and web use", SessionManager::AppAndWebUse, "/combined-earnings", "&tab=app-and-web-use");
    // A page with a path of its own needs no page or tab parameter, so the token key follows the
    // account id directly.
    sitePage("charity", SessionManager::Charity, "/account/charity", "");
    sitePage("smart web", SessionManager::SmartWeb, "/smartweb", "");
    sitePage("computer", SessionManager::Computer, "/combined-earnings", "&tab=computer");
    sitePage("redirect", SessionManager::Redirect, "/redirect", "");
    sitePage("forgot password", SessionManager::ForgotPassword, "/forgot-password", "");
    sitePage("terms", SessionManager::Terms, "/terms", "");
    sitePage("privacy policy", SessionManager::PrivacyPolicy, "/policies/privacy", "");
    sitePage("cookies policy", SessionManager::CookiesPolicy, "/policies/cookies", "");
    // A number that names no page falls back to the plain /redirect address, the same as Redirect,
    // and not to an invalid URL.
    sitePage("unknown page", Page(99), "/redirect", "");

    // These sites have their own host and no path, so the question mark comes straight after the
    // host name.
    QTest::newRow("shop") << int(SessionManager::Shop) << QString() << QString()
                          << "https://shop.zubbapp.example?userAccountId=&token=&" + common;
    QTest::newRow("games") << int(SessionManager::Games) << QString() << QString()
                           << "https://games.zubbapp.example?userAccountId=&token=&" + common;
    // Plain http and another host: the token stays home.
    QTest::newRow("support") << int(SessionManager::Support) << QString() << QString()
                             << "http://support.zubbapp.example?userAccountId=&" + common;
    QTest::newRow("custom elsewhere") << int(SessionManager::Custom) << "https://help.example.org/faq" << QString()
                                      << "https://help.example.org/faq?userAccountId=&" + common;
    // The address decides about the token, not the page kind: Custom gets the token key here but
    // not in the row before.
    QTest::newRow("custom on the site") << int(SessionManager::Custom) << "https://zubbapp.example/news" << QString()
                                        << "https://zubbapp.example/news?userAccountId=&token=&" + common;
    // The extra query arrives already escaped and goes between the page and the token unchanged.
    // Escaping it again would turn a%2Fb into a%252Fb.
    QTest::newRow("extra query") << int(SessionManager::BuyCredit) << QString() << "&ref=menu&path=a%2Fb"
                                 << "https://zubbapp.example/redirect?userAccountId=&page=account%2Fbuy-credit"
                                    "&ref=menu&path=a%2Fb&token=&"
            + common;
}

void TestWebPageUrl::pages()
{
    QFETCH(int, page);
    QFETCH(QString, customUrl);
    QFETCH(QString, extraQuery);
    QFETCH(QString, expected);

    SessionManager session(BackendServerEnvironment::LiveBackend, QString());
    const QUrl url = session.webPageUrl(Page(page), QStringLiteral("en_US"), customUrl, extraQuery);
    QVERIFY(url.isValid());
    // The encoded form is compared because toString() decodes some escapes, such as %20, and would
    // hide a wrong encoding.
    QCOMPARE(QString::fromUtf8(url.toEncoded()), expected);
}

void TestWebPageUrl::languageForms_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lang");
    QTest::newRow("with region") << "pt_BR" << "pt-BR";
    QTest::newRow("language only") << "de" << "de";
    QTest::newRow("already with a hyphen") << "en-GB" << "en-GB";
    // Two separators show that each underscore is replaced; changing just the first would give
    // "zh-Hant_TW".
    QTest::newRow("script and region") << "zh_Hant_TW" << "zh-Hant-TW";
}

void TestWebPageUrl::languageForms()
{
    QFETCH(QString, language);
    SessionManager session(BackendServerEnvironment::LiveBackend, QString());
    const QUrlQuery query(session.webPageUrl(SessionManager::Terms, language));
    // QTEST compares the value with the "lang" column of the current row.
    QTEST(query.queryItemValue(QStringLiteral("lang")), "lang");
    QCOMPARE(query.queryItemValue(QStringLiteral("client")), QStringLiteral("desktop"));
}

void TestWebPageUrl::preLiveSite()
{
    SessionManager session(BackendServerEnvironment::PreLiveBackend, QString());
    // Removing the query leaves scheme, host and path, the parts that depend on the backend.
    QCOMPARE(session.webPageUrl(SessionManager::Terms, QStringLiteral("en")).toString(QUrl::RemoveQuery),
             QStringLiteral("https://prelive-site.zubbapp.example/terms"));
    QCOMPARE(session.webPageUrl(SessionManager::Shop, QStringLiteral("en")).host(),
             QStringLiteral("prelive-shop.zubbapp.example"));
    // The support site has no pre-live twin: the address is the same as for the live backend.
    QCOMPARE(session.webPageUrl(SessionManager::Support, QStringLiteral("en")).toString(QUrl::RemoveQuery),
             QStringLiteral("http://support.zubbapp.example"));
}

void TestWebPageUrl::tokenGoesOnlyToTheServiceSites_data()
{
    QTest::addColumn<int>("page");
    // A value that starts with a slash is appended to the origin of the test service, which is
    // known only while the test runs. Other values are used as they stand.
    QTest::addColumn<QString>("customPath");
    QTest::addColumn<bool>("carriesToken");
    QTest::newRow("site page") << int(SessionManager::BuyCredit) << QString() << true;
    QTest::newRow("shop") << int(SessionManager::Shop) << QString() << true;
    QTest::newRow("games") << int(SessionManager::Games) << QString() << true;
    QTest::newRow("support") << int(SessionManager::Support) << QString() << false;
    QTest::newRow("custom on the service") << int(SessionManager::Custom) << "/own" << true;
    QTest::newRow("custom elsewhere") << int(SessionManager::Custom) << "https://example.org/x" << false;
    // Plain http rules the token out, even for an address on the local machine.
    QTest::newRow("custom over http") << int(SessionManager::Custom) << "http://127.0.0.1/x" << false;
}

void TestWebPageUrl::tokenGoesOnlyToTheServiceSites()
{
    QFETCH(int, page);
    QFETCH(QString, customPath);
    QFETCH(bool, carriesToken);

    // A real token needs a real exchange, over https as the service's sites are.
    NuvvTest::TestService service;
    QVERIFY(service.startHttps(m_certificates.serverCertificate(), m_certificates.serverKey()));
    // Both variables are in place before the session is created, so that its requests go to the
    // local service and its certificate is accepted.
    qputenv("ZUBB_SERVICE_URL", service.origin().toString().toUtf8());
    qputenv("ZUBB_SERVICE_CA", m_certificates.authorityCertificate().toUtf8());
    // The token contains "+", "/" and "=", which all have to be escaped in a query: "a+b/c="
    // becomes "a%2Bb%2Fc%3D".
    service.script("POST", QStringLiteral("/v3/authentication/signin4"),
                   {TestAnswer::withStatus(200, "{\"account\": {\"token\": \"a+b/c=\"}}")});

    SessionManager session(BackendServerEnvironment::LiveBackend, QString());
    session.setSessionState(SessionManager::Connected);
    // The spy is connected before the request starts, so the signal cannot slip by. wait() then
    // runs the event loop for at most five seconds.
    QSignalSpy refreshed(&session, &SessionManager::tokenRefreshed);
    session.refreshToken();
    QVERIFY(refreshed.wait(5000));
    QCOMPARE(session.authToken(), QStringLiteral("a+b/c="));

    const QString customUrl = customPath.startsWith(QLatin1Char('/')) ? service.origin().toString() + customPath
                                                                       : customPath;
    const QUrl url = session.webPageUrl(Page(page), QStringLiteral("en"), customUrl);
    const QString encoded = QString::fromUtf8(url.toEncoded());
    QCOMPARE(encoded.contains(QLatin1String("&token=a%2Bb%2Fc%3D&")), carriesToken);
    // The check before this one looks for the correctly escaped token. This one also catches an
    // empty or wrongly escaped token in an address that must carry none.
    QCOMPARE(encoded.contains(QLatin1String("token=")), carriesToken);
    QVERIFY(encoded.endsWith(QLatin1String("lang=en&client=desktop&rid=3df55xd&version=15.0%20beta%2B1")));

    // The environment belongs to the whole process, so the variables are dropped for the tests
    // that follow.
    qunsetenv("ZUBB_SERVICE_URL");
    qunsetenv("ZUBB_SERVICE_CA");
}

void TestWebPageUrl::openWebPageHandsTheLinkToTheDesktop()
{
    NuvvTest::UrlCatcher catcher;
    // Qt now calls the catcher's "open" slot for https addresses, so no browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    SessionManager session(BackendServerEnvironment::LiveBackend, QString());
    QVERIFY(session.openWebPage(SessionManager::Charity, QStringLiteral("fr_FR")));
    // The catcher lives on the stack, so its handler is taken off before it goes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first(), session.webPageUrl(SessionManager::Charity, QStringLiteral("fr_FR")));
}

NUVV_TEST_MAIN(TestWebPageUrl)
#include "tst_webpageurl.moc"
