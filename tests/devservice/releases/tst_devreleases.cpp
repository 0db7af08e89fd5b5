/*
 * Starts one development service with HTTPS on a data folder of its own and points a real Updater
 * at it through two environment variables. The test functions share that process and its releases,
 * and Qt Test runs them in the order of their declaration: the first sees the service before
 * anything is published, the later ones see the version put on channel 7. Publishing goes through
 * the service's control line, while feeds and packages are fetched over the network by the Updater
 * or by get().
 */
#include "support/devservice/devserviceprocess.h"
#include "testenvironment.h"
#include "testmain.h"
#include "updatefeed.h"
#include "updater.h"
#include "util/programnames.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

// The release host of the development service, read by a real Updater.
class TestDevReleases : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Has to run before the publishing test: once 15.0.1 is on the default channel, the check here
    // would no longer end in upToDate.
    void defaultChannelOffersTheRunningVersion();
    void publishedVersionIsDownloadedVerifiedAndStarted();
    void publishRefusesBadLines_data();
    void publishRefusesBadLines();
    void onlyFeedsAndPackagesAreServed_data();
    void onlyFeedsAndPackagesAreServed();

private:
    // The body of a GET without a token, and its status.
    QByteArray get(const QString& path, int* status);

    QString m_data;
    DevServiceProcess m_service;
};

void TestDevReleases::initTestCase()
{
    QCoreApplication::setApplicationVersion(QString(Util::programVersion));
    const QString root = NuvvTest::TestEnvironment::root();
    m_data = root + QStringLiteral("/data");
    QVERIFY(m_service.start({QStringLiteral("--data"), m_data, QStringLiteral("--https"), root + QStringLiteral("/certs"),
                             QStringLiteral("--hash-iterations"), QStringLiteral("1000")}));
    // The origin and the authority are known only from the started service, so both variables are
    // set after start() and before the first Updater is made.
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    qputenv("ZUBB_SERVICE_CA", m_service.started().value(QStringLiteral("ca")).toString().toUtf8());
}

void TestDevReleases::cleanupTestCase()
{
    m_service.stop();
}

QByteArray TestDevReleases::get(const QString& path, int* status)
{
    QNetworkAccessManager network;
    // Declared after the manager, so the reply is deleted first; the other way round the manager
    // would delete its child and the pointer would delete it again.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(m_service.origin().toString() + path))));
    // On a timeout `status` is left as it was. Callers preset it to 0, which matches neither 200
    // nor 404, so their comparison fails.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return QByteArray();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->readAll();
}

void TestDevReleases::defaultChannelOffersTheRunningVersion()
{
    Updater updater;
    QSignalSpy upToDate(&updater, &Updater::upToDate);
    updater.checkFeed(Updater::defaultFeedIndex());
    QVERIFY(upToDate.wait(10000));
    QCOMPARE(updater.current().version, QString(Util::programVersion));
    QVERIFY(updater.current().url.startsWith(m_service.origin().toString() + QStringLiteral("/nuvv/releases/packages/")));

    // Every other channel offers nothing yet.
    int status = 0;
    // Channels 0 to 6 only: channel 7 is the one the default feed reads, as the publishing test
    // shows.
    for (int channel = 0; channel < 7; ++channel) {
        QCOMPARE(get(QStringLiteral("/nuvv/releases/") + UpdateFeed::feedFile(channel), &status), QByteArray("[]"));
        QCOMPARE(status, 200);
    }
}

void TestDevReleases::publishedVersionIsDownloadedVerifiedAndStarted()
{
    const QJsonObject published = m_service.control("publish 7 15.0.1", QStringLiteral("done"));
    QCOMPARE(published.value(QStringLiteral("entry")).toObject().value(QStringLiteral("version")).toString(),
             QStringLiteral("15.0.1"));

    Updater updater;
    QSignalSpy available(&updater, &Updater::availableVersions);
    QSignalSpy started(&updater, &Updater::updateStarted);
    QSignalSpy failed(&updater, &Updater::updateError);
    updater.checkFeed(Updater::defaultFeedIndex());
    QVERIFY(available.wait(10000));
    const auto versions = available.first().first().value<QList<Update::VersionInfo>>();
    // The published version and the running one, newest first, so first() is 15.0.1.
    QCOMPARE(versions.size(), 2);
    const Update::VersionInfo offered = versions.first();
    QCOMPARE(offered.version, QStringLiteral("15.0.1"));
    // A SHA-256 digest has 32 bytes, which makes 64 hexadecimal digits.
    QCOMPARE(offered.sha256.size(), 64);
    QVERIFY(offered.length > 0);

    updater.startDownload(offered);
    // Waits for either outcome, so a failed download ends the wait at once and the next comparison
    // reports it.
    QVERIFY(QTest::qWaitFor([&] { return started.count() + failed.count() > 0; }, 15000));
    QCOMPARE(started.count(), 1);
    QFile installs(m_data + QStringLiteral("/installs.log"));
    // updateStarted does not tell that the log is written yet, so the file is polled until it has
    // content.
    QTRY_VERIFY_WITH_TIMEOUT(installs.exists() && installs.size() > 0, 10000);
    QVERIFY(installs.open(QIODevice::ReadOnly));
    QCOMPARE(installs.readAll(), QByteArray("15.0.1\t/minimal\t/desktopicon=1\t/starticon=1\t/lang=en\n"));

    // The dump lists what was published, with its channel.
    const QJsonArray releases = m_service.control("dump", QStringLiteral("dump")).value(QStringLiteral("releases")).toArray();
    QCOMPARE(releases.size(), 2);
    QCOMPARE(releases.at(0).toObject().value(QStringLiteral("version")).toString(), QStringLiteral("15.0.1"));
    QCOMPARE(releases.at(0).toObject().value(QStringLiteral("channel")).toInt(), 7);
}

void TestDevReleases::publishRefusesBadLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("no version") << QByteArray("publish 7");
    QTest::newRow("channel 8") << QByteArray("publish 8 16.0");
    QTest::newRow("channel not a number") << QByteArray("publish x 16.0");
    QTest::newRow("version with a quote") << QByteArray("publish 0 1'2");
    QTest::newRow("version with a separator") << QByteArray("publish 0 ../16");
    QTest::newRow("unknown word") << QByteArray("publish 0 16.0 now");
}

void TestDevReleases::publishRefusesBadLines()
{
    QFETCH(QByteArray, line);
    const QJsonObject answer = m_service.control(line, QStringLiteral("error"));
    QVERIFY(!answer.value(QStringLiteral("error")).toString().isEmpty());
    int status = 0;
    // Still empty, because the one successful publish of this test program went to channel 7.
    QCOMPARE(get(QStringLiteral("/nuvv/releases/updates_win.json"), &status), QByteArray("[]"));
}

void TestDevReleases::onlyFeedsAndPackagesAreServed_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("unknown feed") << "/nuvv/releases/updates_mac.json";
    // %2F is an encoded slash, so the steps up reach the service inside one path segment.
    QTest::newRow("database through the packages") << "/nuvv/releases/packages/..%2F..%2Fservice.sqlite";
    QTest::newRow("feed through the packages") << "/nuvv/releases/packages/..%2Fupdates_win.json";
    QTest::newRow("unknown package") << "/nuvv/releases/packages/none.sh";
}

void TestDevReleases::onlyFeedsAndPackagesAreServed()
{
    QFETCH(QString, path);
    int status = 0;
    get(path, &status);
    QCOMPARE(status, 404);
}

NUVV_TEST_GUILESS_MAIN(TestDevReleases)
#include "tst_devreleases.moc"
