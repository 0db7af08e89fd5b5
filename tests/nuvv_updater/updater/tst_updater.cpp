/*
 * Runs an Updater against a scripted local HTTPS service and follows it from the feed check
 * through the download and digest check to the start of the installer. A test usually scripts the
 * feed and package answers, creates the updater and then a SignalLog on it, checks a channel and
 * passes an entry from the log to startDownload(). The installers are small shell scripts that
 * leave files in a case folder, so the disk shows whether one ran and with which arguments. The
 * service, the update folder and the environment are shared by the tests; init() resets the feeds
 * and the request log, cleanup() removes files and the time scale.
 */
#include "logcapture.h"
#include "testcertificates.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testservice.h"
#include "updatefeed.h"
#include "updater.h"

#include "util/apppath.h"
#include "util/autostartentry.h"
#include "util/commandline.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QSemaphore>
#include <QTimer>

#include <memory>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;
using Update::VersionInfo;

namespace {

const QString runningVersion = QStringLiteral("15.0.0");

// The path under which the service is scripted and its requests are counted. It takes the file
// name from UpdateFeed, so an index outside the table yields the default channel's path.
QString feedPath(int channel)
{
    return QStringLiteral("/nuvv/releases/") + UpdateFeed::feedFile(channel);
}

QByteArray json(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Gives 64 lower-case hex digits, the form that entry() writes into the feed.
QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Every signal of an updater, by name, in the order emitted.
class SignalLog : public QObject
{
public:
    // Signals emitted before the log exists are lost, so create it before the first call on the
    // updater. Tests declare it after the updater, and so it is destroyed first; with `this` as
    // context its connections go with it.
    explicit SignalLog(Updater* updater)
    {
        connect(updater, &Updater::checkStarted, this, [this] { names << QStringLiteral("checkStarted"); });
        connect(updater, &Updater::upToDate, this, [this] { names << QStringLiteral("upToDate"); });
        connect(updater, &Updater::updateError, this, [this] { names << QStringLiteral("updateError"); });
        connect(updater, &Updater::downloadStarted, this, [this] { names << QStringLiteral("downloadStarted"); });
        connect(updater, &Updater::updateStarted, this, [this] { names << QStringLiteral("updateStarted"); });
        connect(updater, &Updater::updateAvailable, this, [this] { names << QStringLiteral("updateAvailable"); });
        connect(updater, &Updater::availableVersions, this, [this](const QList<VersionInfo>& entries) {
            names << QStringLiteral("availableVersions");
            // Replaced by each offer and left alone when a test clears the names, so an entry can
            // still be taken from it afterwards.
            versions = entries;
        });
    }

    // Whether one of the signals that end a check or a download came.
    bool ended() const
    {
        // Searches the whole list and not just its last name. A test that waits twice therefore
        // has to clear the names in between, or the second wait succeeds on the first one's
        // signal.
        for (const QString& name : names) {
            if (name == QLatin1String("upToDate") || name == QLatin1String("updateError")
                || name == QLatin1String("updateStarted") || name == QLatin1String("availableVersions"))
                return true;
        }
        return false;
    }

    QStringList names;
    QList<VersionInfo> versions;
};

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void quietCheckShowsNothingAndExplicitCheckIsUpToDate();
    void checkOutcomes_data();
    void checkOutcomes();
    void failedCheckReturnsToTheDefaultChannel();
    void channelOutsideTheTableReadsTheDefaultFeed_data();
    void channelOutsideTheTableReadsTheDefaultFeed();
    void otherChannelsNeverForce();
    void redirectIsReadAgain();
    void redirects_data();
    void redirects();
    void tlsErrorFailsTheCheck();
    void tlsErrorFailsTheDownload();
    void stopKeepsTheRemainingTime();

    void verification_data();
    void verification();
    void upperCaseDigestVerifies();
    void argumentLists_data();
    void argumentLists();
    void bitRockIsPreparedButNotStarted();
    void fileThatCannotRunFails();
    void backupAddressIsTriedOnce_data();
    void backupAddressIsTriedOnce();
    void unsafePackageAddresses_data();
    void unsafePackageAddresses();
    void sameVersionDownloadsNothing();
    void downloadIsRefusedWhileVerifying();
    void idleInstallationChecksTheDigest();
    void idleUserGetsTheUpdate();
    void clearDuringDownloadKeepsItsEntry();
    void packageAddressesFollowTheDomain();
    void callDuringDownloadAbortsIt();

private:
    // A fresh folder for one case's installer to write into.
    QString caseFolder();
    // A shell script that writes its arguments, one a line, then a marker file.
    static QByteArray recordingInstaller(const QString& folder);
    // A feed entry for `installer` served at `path` of the service, with its length and digest.
    QJsonObject entry(const QString& version, const QString& path, const QByteArray& installer) const;
    // Serves `installer` at `path` and offers it as the first entry of `channel`'s feed.
    QJsonObject publish(int channel, const QString& path, const QByteArray& installer,
                        const QString& version = QStringLiteral("16.0.0"));
    // Checks `channel` explicitly and chooses its first entry; true once the download ended.
    bool checkAndInstall(Updater& updater, SignalLog& log, int channel);
    // Offers `installer` on the default channel and chooses it; its download then waits after
    // a few bytes until the service's stalled answers are released.
    bool startStalledDownload(Updater& updater, SignalLog& log, const QString& path, const QByteArray& installer);
    static bool waitForEnd(const SignalLog& log);
    static bool hasUpdateFile(const QString& name);

    NuvvTest::TestCertificates m_certificates;
    TestService m_service;
    // Counts up for the whole run and is never reset, so each data row gets a folder and, where
    // the name uses it, an installer of its own.
    int m_cases = 0;
};

void TestUpdater::initTestCase()
{
    // This is the version that the updater compares entries with, so it is set before any test
    // creates one.
    QCoreApplication::setApplicationVersion(runningVersion);
    QString error;
    QVERIFY2(m_certificates.create(NuvvTest::TestEnvironment::root() + QStringLiteral("/certs"), &error),
             qPrintable(error));
    // The service has to be running before its origin is put into the variable below.
    QVERIFY(m_service.startHttps(m_certificates.serverCertificate(), m_certificates.serverKey()));
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    // Makes the updater accept the service's certificate, which this authority signed. The
    // self-signed certificate used by the TLS tests stays outside it and is refused.
    qputenv("ZUBB_SERVICE_CA", m_certificates.authorityCertificate().toUtf8());
}

void TestUpdater::init()
{
    // Request counts start again from zero for each test and data row, so the tests can expect
    // exact numbers.
    m_service.clearLog();
    // Gives each of the eight channels an empty feed. A test that scripts the same path later
    // replaces this answer for itself.
    for (int channel = 0; channel < 8; ++channel)
        m_service.script("GET", feedPath(channel), {TestAnswer::withStatus(200, "[]")});
}

void TestUpdater::cleanup()
{
    // A leftover installer would spoil the next test, since several of them check that a file is
    // missing or that the folder is empty.
    QDir(Util::appPath(Util::Update)).removeRecursively();
    // Both settings files go, because argumentLists() expects each row to begin without them and
    // writes the ones it needs.
    QFile::remove(Util::betaSettingsDatabasePath());
    QFile::remove(Util::stableSettingsDatabasePath());
    Util::setAutostart(false);
    // Left in place, the scale would shorten the hourly and idle timers of later tests and bring
    // in checks they do not expect.
    qunsetenv("ZUBB_TIME_SCALE");
}

QString TestUpdater::caseFolder()
{
    // The counter goes up before it is used, so the first folder is cases/1. Callers that put
    // m_cases into a file name have to call this first to get the matching number.
    const QString folder = NuvvTest::TestEnvironment::root() + QStringLiteral("/cases/%1").arg(++m_cases);
    QDir().mkpath(folder);
    return folder;
}

QByteArray TestUpdater::recordingInstaller(const QString& folder)
{
    // The marker is touched last, so once it exists the shell has finished writing the arguments
    // file. The folder stands in single quotes, so its path must not contain one.
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + folder.toUtf8() + "/arguments'\ntouch '" + folder.toUtf8()
        + "/marker'\n";
}

QJsonObject TestUpdater::entry(const QString& version, const QString& path, const QByteArray& installer) const
{
    // Length and digest come from `installer`, so the entry is consistent by default; a test that
    // wants a mismatch changes the package object afterwards. `path` is appended to the origin as
    // it is and must begin with a slash.
    return QJsonObject{
        {QStringLiteral("version"), version},
        {QStringLiteral("package"),
         QJsonObject{{QStringLiteral("url"), m_service.origin().toString() + path},
                     {QStringLiteral("length"), installer.size()},
                     {QStringLiteral("sha256"), QString::fromLatin1(digestOf(installer))}}}};
}

QJsonObject TestUpdater::publish(int channel, const QString& path, const QByteArray& installer, const QString& version)
{
    m_service.script("GET", path, {TestAnswer::withStatus(200, installer)});
    const QJsonObject offered = entry(version, path, installer);
    // Replaces the empty feed from init(). The entry is returned so that a test can change it and
    // script the feed again.
    m_service.script("GET", feedPath(channel), {TestAnswer::withStatus(200, json({offered}))});
    return offered;
}

bool TestUpdater::waitForEnd(const SignalLog& log)
{
    // Keeps the event loop running while it waits, which the updater's network replies need. It
    // returns at once if an ending signal is already in the log, and false after 15 seconds
    // without one.
    return QTest::qWaitFor([&] { return log.ended(); }, 15000);
}

bool TestUpdater::checkAndInstall(Updater& updater, SignalLog& log, int channel)
{
    updater.checkFeed(channel);
    // A check can also end with upToDate or updateError; then there is no entry to choose, and
    // first() on the empty list would be invalid.
    if (!waitForEnd(log) || log.versions.isEmpty())
        return false;
    // Without this the availableVersions from the check would end the second wait at once, before
    // the download had done anything. It also leaves the log with the download's signals alone.
    log.names.clear();
    updater.startDownload(log.versions.first());
    return waitForEnd(log);
}

bool TestUpdater::startStalledDownload(Updater& updater, SignalLog& log, const QString& path,
                                       const QByteArray& installer)
{
    // Used for the feed entry; the complete answer it scripts for the installer is replaced by the
    // stalled one a few lines below.
    publish(7, path, installer);
    TestAnswer stalled = TestAnswer::withStatus(200, installer);
    // The entry still states the full length and digest, so these 4 bytes cannot pass for a
    // finished installer.
    stalled.stallAfter = 4;
    m_service.script("GET", path, {stalled});
    updater.checkFeed(7);
    if (!waitForEnd(log) || log.versions.isEmpty())
        return false;
    log.names.clear();
    updater.startDownload(log.versions.first());
    // Once the request has arrived the download is under way, and the caller can interrupt it
    // knowing that the rest is held back.
    return QTest::qWaitFor([&] { return m_service.requestCount(path) == 1; }, 10000);
}

bool TestUpdater::hasUpdateFile(const QString& name)
{
    return QFileInfo::exists(QDir(Util::appPath(Util::Update)).filePath(name));
}

void TestUpdater::quietCheckShowsNothingAndExplicitCheckIsUpToDate()
{
    // On the default channel the first entry decides. It carries the running version, so the check
    // ends as up to date although 99 stands behind it.
    m_service.script("GET", feedPath(7),
                     {TestAnswer::withStatus(200, json({entry(runningVersion, QStringLiteral("/a.sh"), "a"),
                                                        entry(QStringLiteral("99"), QStringLiteral("/b.sh"), "b")}))});
    Updater updater;
    SignalLog log(&updater);
    // With true the updater checks straight away, without waiting for the hourly timer.
    updater.start(true);
    QTRY_COMPARE(m_service.requestCount(feedPath(7)), 1);
    // The count above shows that the request arrived, not that the answer was handled. The pause
    // leaves time for a signal that should not come; a quiet check does not even emit
    // checkStarted.
    QTest::qWait(100);
    QVERIFY2(log.names.isEmpty(), qPrintable(log.names.join(QLatin1Char(' '))));

    updater.checkFeed(Updater::defaultFeedIndex());
    QVERIFY(waitForEnd(log));
    QCOMPARE(log.names, (QStringList{QStringLiteral("checkStarted"), QStringLiteral("upToDate")}));
    // The first entry is kept as the current one even when it offers nothing new.
    QCOMPARE(updater.current().version, runningVersion);
}

void TestUpdater::checkOutcomes_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    // The channel selected after the check. A check of another channel that yields no entries goes
    // back to 7, while one that offers something stays selected.
    QTest::addColumn<int>("feedIndexAfter");

    // Builds a feed of one entry. These rows stop at the check and fetch no package, so the
    // address need not lead anywhere.
    const auto offer = [](const QString& version) {
        return json({QJsonObject{{QStringLiteral("version"), version},
                                 {QStringLiteral("package"), QJsonObject{{QStringLiteral("url"), "https://h/a.sh"}}}}});
    };
    QTest::newRow("304") << 7 << 304 << QByteArray() << "upToDate" << 7;
    // No content counts as up to date even on channel 0, yet the selection still goes back to 7.
    QTest::newRow("204") << 0 << 204 << QByteArray() << "upToDate" << 7;
    QTest::newRow("500") << 0 << 500 << QByteArray() << "updateError" << 7;
    QTest::newRow("404") << 7 << 404 << QByteArray() << "updateError" << 7;
    QTest::newRow("empty body") << 7 << 200 << QByteArray() << "upToDate" << 7;
    QTest::newRow("not JSON") << 7 << 200 << QByteArray("<html></html>") << "updateError" << 7;
    QTest::newRow("object on 7") << 7 << 200 << QByteArray(R"({"version": "16"})") << "upToDate" << 7;
    // An empty list is an error on a channel the user picked, whereas the default channel treats a
    // feed without entries as up to date.
    QTest::newRow("no entries on 0") << 0 << 200 << QByteArray("[]") << "updateError" << 7;
    QTest::newRow("running version on 7") << 7 << 200 << offer(runningVersion) << "upToDate" << 7;
    QTest::newRow("empty version on 7") << 7 << 200 << offer(QString()) << "upToDate" << 7;
    // 14.0 is lower than the running 15.0.0 and still offered, since any other version text counts
    // as newer.
    QTest::newRow("other version on 7") << 7 << 200 << offer(QStringLiteral("14.0")) << "availableVersions" << 7;
    // Channel 4 offers the running version too, so the user can install from that channel without
    // a version change. The same feed on channel 7 is up to date.
    QTest::newRow("running version on 4") << 4 << 200 << offer(runningVersion) << "availableVersions" << 4;
}

void TestUpdater::checkOutcomes()
{
    QFETCH(int, channel);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    QFETCH(int, feedIndexAfter);

    m_service.script("GET", feedPath(channel), {TestAnswer::withStatus(status, body)});
    Updater updater;
    SignalLog log(&updater);
    updater.checkFeed(channel);
    QVERIFY(waitForEnd(log));
    // Position 0 holds checkStarted, so the outcome is the second name. value() returns an empty
    // string if the list is shorter, which fails the comparison and not the process.
    QCOMPARE(log.names.value(1), outcome);
    QCOMPARE(updater.feedIndex(), feedIndexAfter);
}

void TestUpdater::failedCheckReturnsToTheDefaultChannel()
{
    m_service.script("GET", feedPath(0), {TestAnswer::withStatus(503)});
    Updater updater;
    SignalLog log(&updater);
    updater.checkFeed(0);
    QVERIFY(waitForEnd(log));
    QCOMPARE(log.names.last(), QStringLiteral("updateError"));
    QCOMPARE(updater.feedIndex(), 7);

    // The hourly check reads the default channel again, quietly.
    log.names.clear();
    // Calls the timer's slot by name, so the test need not wait for the hour to pass.
    QMetaObject::invokeMethod(&updater, "checkUpdateTimeout");
    QTRY_COMPARE(m_service.requestCount(feedPath(7)), 1);
    QTest::qWait(100);
    // Even checkStarted is missing from the log, which tells this quiet check from an explicit
    // one.
    QVERIFY(log.names.isEmpty());
}

void TestUpdater::channelOutsideTheTableReadsTheDefaultFeed_data()
{
    QTest::addColumn<int>("channel");
    QTest::newRow("8") << 8;
    QTest::newRow("-1") << -1;
}

void TestUpdater::channelOutsideTheTableReadsTheDefaultFeed()
{
    QFETCH(int, channel);
    publish(7, QStringLiteral("/a.sh"), "a");
    Updater updater;
    SignalLog log(&updater);
    updater.checkFeed(channel);
    QVERIFY(waitForEnd(log));
    QVERIFY(log.names.contains(QStringLiteral("availableVersions")));
    QCOMPARE(m_service.requestCount(feedPath(7)), 1);
    // Together with the line above: the default feed was the one address asked for, with no
    // attempt at another file first.
    QCOMPARE(m_service.requests().size(), 1);
    // It is the default channel, with no channel switches for the installer.
    QCOMPARE(updater.feedIndex(), 7);
}

void TestUpdater::otherChannelsNeverForce()
{
    QJsonObject forced = entry(QStringLiteral("16.0.0"), QStringLiteral("/a.sh"), "a");
    forced.insert(QStringLiteral("force"), true);
    // The forced entry is listed twice to show that the flag is cleared on the later entries as
    // well as on the first.
    m_service.script("GET", feedPath(0), {TestAnswer::withStatus(200, json({forced, forced}))});
    Updater updater;
    SignalLog log(&updater);
    QSignalSpy available(&updater, &Updater::updateAvailable);
    updater.checkFeed(0);
    QVERIFY(waitForEnd(log));
    QCOMPARE(log.versions.size(), 2);
    QVERIFY(!log.versions.at(0).force && !log.versions.at(1).force);
    // Two entries give one updateAvailable, and it carries the address of the first. The spy is
    // there for the arguments, which SignalLog does not keep.
    QCOMPARE(available.count(), 1);
    QCOMPARE(available.first().at(1).toString(), m_service.origin().toString() + QStringLiteral("/a.sh"));
    // The chosen channel stays while it offers entries.
    QCOMPARE(updater.feedIndex(), 0);
}

void TestUpdater::redirectIsReadAgain()
{
    // The location is a bare path, so it has to be resolved against the address of the feed.
    m_service.script("GET", feedPath(7), {TestAnswer::withStatus(301).header("Location", "/moved/feed.json")});
    m_service.script("GET", QStringLiteral("/moved/feed.json"), {TestAnswer::withStatus(200, "[]")});
    Updater updater;
    SignalLog log(&updater);
    updater.checkFeed(7);
    QVERIFY(waitForEnd(log));
    // checkStarted comes once for each request, so one redirect gives two of them before the
    // result.
    QCOMPARE(log.names, (QStringList{QStringLiteral("checkStarted"), QStringLiteral("checkStarted"),
                                     QStringLiteral("upToDate")}));
    QCOMPARE(m_service.requestCount(QStringLiteral("/moved/feed.json")), 1);
}

void TestUpdater::redirects_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("requests");

    // The feed itself: the eleventh answer ends it.
    QTest::newRow("loop") << feedPath(7).toUtf8() << 11;
    // The single request is the one for the feed itself. The plain HTTP target is refused and the
    // check fails.
    QTest::newRow("away from HTTPS") << QByteArray("http://127.0.0.1:1/feed.json") << 1;
}

void TestUpdater::redirects()
{
    QFETCH(QByteArray, location);
    QFETCH(int, requests);

    // The one scripted answer is given to every request for the path. In the loop row that means
    // the first request and ten followed redirects, 11 in all, before the updater gives up.
    m_service.script("GET", feedPath(7), {TestAnswer::withStatus(302).header("Location", location)});
    Updater updater;
    SignalLog log(&updater);
    NuvvTest::LogCapture capture;
    updater.checkFeed(7);
    QVERIFY(waitForEnd(log));
    QCOMPARE(log.names.last(), QStringLiteral("updateError"));
    QCOMPARE(m_service.requests().size(), requests);
    QCOMPARE(updater.feedIndex(), 7);
}

void TestUpdater::tlsErrorFailsTheCheck()
{
    // A second service whose certificate signs itself, so the authority in ZUBB_SERVICE_CA does
    // not vouch for it.
    TestService untrusted;
    QVERIFY(untrusted.startHttps(m_certificates.selfSignedCertificate(), m_certificates.selfSignedKey()));
    untrusted.script("GET", feedPath(0), {TestAnswer::withStatus(200, "[]")});
    qputenv("ZUBB_SERVICE_URL", untrusted.origin().toString().toUtf8());
    Updater updater;
    SignalLog log(&updater);
    NuvvTest::LogCapture capture;
    updater.checkFeed(0);
    // Kept in a variable and checked after the address is restored. A QVERIFY here would return
    // early on failure and leave later tests pointed at a service that no longer exists, as
    // cleanup() does not set this variable.
    const bool ended = waitForEnd(log);
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    QVERIFY(ended);
    QCOMPARE(log.names.last(), QStringLiteral("updateError"));
    // The handshake fails before any HTTP request is sent, so the service has nothing to count.
    QCOMPARE(untrusted.requestCount(feedPath(0)), 0);
    QCOMPARE(updater.feedIndex(), 7);
    QVERIFY(capture.messages().join(QLatin1Char('\n')).contains(QLatin1String("TLS error")));
}

void TestUpdater::tlsErrorFailsTheDownload()
{
    TestService untrusted;
    QVERIFY(untrusted.startHttps(m_certificates.selfSignedCertificate(), m_certificates.selfSignedKey()));
    const QString folder = caseFolder();
    const QByteArray installer = recordingInstaller(folder);
    untrusted.script("GET", QStringLiteral("/setup.sh"), {TestAnswer::withStatus(200, installer)});
    // Length and digest match the installer and the feed comes from the accepted service, which
    // leaves the certificate as the reason for the failure.
    QJsonObject offered = entry(QStringLiteral("16.0.0"), QStringLiteral("/setup.sh"), installer);
    QJsonObject package = offered.value(QStringLiteral("package")).toObject();
    package.insert(QStringLiteral("url"), untrusted.origin().toString() + QStringLiteral("/setup.sh"));
    offered.insert(QStringLiteral("package"), package);
    m_service.script("GET", feedPath(7), {TestAnswer::withStatus(200, json({offered}))});

    Updater updater;
    SignalLog log(&updater);
    QVERIFY(checkAndInstall(updater, log, 7));
    // downloadStarted is emitted when the request is made, so it precedes the TLS failure.
    QCOMPARE(log.names, (QStringList{QStringLiteral("downloadStarted"), QStringLiteral("updateError")}));
    QCOMPARE(untrusted.requestCount(QStringLiteral("/setup.sh")), 0);
    QVERIFY(!QFile::exists(folder + QStringLiteral("/marker")));
}

void TestUpdater::stopKeepsTheRemainingTime()
{
    // The hour becomes 3600 ms.
    qputenv("ZUBB_TIME_SCALE", "1000");
    Updater updater;
    // Found by its object name; renaming the timer in the updater breaks this lookup.
    auto* checkTimer = updater.findChild<QTimer*>(QStringLiteral("checkTimer"));
    QVERIFY(checkTimer);
    // With false there is no check at once, which the request count of 0 further down relies on.
    updater.start(false);
    QCOMPARE(checkTimer->interval(), 3600);
    QTest::qWait(3000);
    // Has to be read before stop(), because a stopped QTimer reports -1 as its remaining time.
    const int left = checkTimer->remainingTime();
    updater.stop();
    QVERIFY(!checkTimer->isActive());

    // What was left (about 600 "seconds" of 3600) is the next wait, not a full hour.
    updater.start(false);
    // After 3000 of 3600 ms about 600 should be left. The bound of 1200 shows that the timer
    // really ran down before it was stopped.
    QVERIFY2(left > 0 && left < 1200, qPrintable(QString::number(left)));
    // A little time passes between reading the remainder and stopping, so the new interval may be
    // up to 100 ms shorter than `left`, but not longer.
    QVERIFY2(checkTimer->interval() <= left && checkTimer->interval() > left - 100,
             qPrintable(QStringLiteral("%1 of %2").arg(checkTimer->interval()).arg(left)));
    QCOMPARE(m_service.requestCount(feedPath(7)), 0);
    // The 2 seconds allowed are more than the 600 ms left and less than a full 3600 ms, so a timer
    // that started over would fail here.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.requestCount(feedPath(7)), 1, 2000);
    // After that round the hour is back.
    QCOMPARE(checkTimer->interval(), 3600);
}

void TestUpdater::verification_data()
{
    // A keyword that verification() turns into one change to the package or to the bytes served;
    // the reason is a piece of the log message expected for it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("fileKept");

    QTest::newRow("flipped byte") << "flip" << "checksum is wrong" << false;
    QTest::newRow("no digest") << "nodigest" << "no SHA-256 digest" << false;
    QTest::newRow("empty digest") << "emptydigest" << "no SHA-256 digest" << false;
    // The one row in which the file stays on disk. It is kept without the right to execute it,
    // which verification() checks as well.
    QTest::newRow("wrong length") << "length" << "instead of" << true;
}

void TestUpdater::verification()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    QFETCH(bool, fileKept);

    const QString folder = caseFolder();
    const QByteArray installer = recordingInstaller(folder);
    const QString name = QStringLiteral("setup-%1.sh").arg(m_cases);
    QJsonObject offered = entry(QStringLiteral("16.0.0"), QLatin1Char('/') + name, installer);
    // toObject() returns a copy, so the changed package has to be put back into the entry before
    // the feed is scripted.
    QJsonObject package = offered.value(QStringLiteral("package")).toObject();
    QByteArray served = installer;
    // The script ends in a quote and a line feed, so the second byte from the end is the quote: 39
    // becomes 38, an ampersand. The size stays the same, so the length check passes and the digest
    // has to catch the change.
    if (change == QLatin1String("flip"))
        served[served.size() - 2] = served.at(served.size() - 2) ^ 1;
    else if (change == QLatin1String("nodigest"))
        package.remove(QStringLiteral("sha256"));
    else if (change == QLatin1String("emptydigest"))
        package.insert(QStringLiteral("sha256"), QString());
    else if (change == QLatin1String("length"))
        package.insert(QStringLiteral("length"), installer.size() + 1);
    offered.insert(QStringLiteral("package"), package);
    m_service.script("GET", QLatin1Char('/') + name, {TestAnswer::withStatus(200, served)});
    m_service.script("GET", feedPath(7), {TestAnswer::withStatus(200, json({offered}))});

    Updater updater;
    SignalLog log(&updater);
    // The signals say that the update failed but not why. The log text shows that the failure came
    // from the check the row is about.
    NuvvTest::LogCapture capture;
    QVERIFY(checkAndInstall(updater, log, 7));
    QCOMPARE(log.names.last(), QStringLiteral("updateError"));
    QVERIFY2(capture.messages().join(QLatin1Char('\n')).contains(reason), qPrintable(capture.messages().join('\n')));
    // Neither the signal nor the marker may appear: the first would mean that the updater went on
    // to start the file, the second that the script ran.
    QVERIFY(!log.names.contains(QStringLiteral("updateStarted")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/marker")));
    QCOMPARE(hasUpdateFile(name), fileKept);
    if (fileKept)
        QVERIFY(!(QFile::permissions(QDir(Util::appPath(Util::Update)).filePath(name)) & QFileDevice::ExeOwner));
    QCOMPARE(updater.feedIndex(), 7);
}

void TestUpdater::upperCaseDigestVerifies()
{
    const QString folder = caseFolder();
    const QByteArray installer = recordingInstaller(folder);
    const QString name = QStringLiteral("setup-%1.sh").arg(m_cases);
    // The bytes served are right and the digest differs from digestOf() in letter case alone, so
    // the test passes just when the comparison ignores case.
    QJsonObject offered = entry(QStringLiteral("16.0.0"), QLatin1Char('/') + name, installer);
    QJsonObject package = offered.value(QStringLiteral("package")).toObject();
    package.insert(QStringLiteral("sha256"), QString::fromLatin1(digestOf(installer).toUpper()));
    offered.insert(QStringLiteral("package"), package);
    m_service.script("GET", QLatin1Char('/') + name, {TestAnswer::withStatus(200, installer)});
    m_service.script("GET", feedPath(7), {TestAnswer::withStatus(200, json({offered}))});

    Updater updater;
    SignalLog log(&updater);
    QVERIFY(checkAndInstall(updater, log, 7));
    QCOMPARE(log.names.last(), QStringLiteral("updateStarted"));
    // The installer is a process of its own and may still be working when updateStarted arrives,
    // so the marker is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + QStringLiteral("/marker")), 10000);
}

void TestUpdater::argumentLists_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("autostart");
    QTest::addColumn<bool>("stableSettings");
    QTest::addColumn<bool>("betaSettings");
    QTest::addColumn<QStringList>("arguments");

    // Common to every channel. The default channel passes these four and nothing else, even with
    // autostart on and stable settings present.
    const QStringList standard{QStringLiteral("/minimal"), QStringLiteral("/desktopicon=1"),
                               QStringLiteral("/starticon=1"), QStringLiteral("/lang=en")};
    QTest::newRow("channel 7") << 7 << true << true << false << standard;
    // The quotes and the space before -autostart are part of the argument. The space follows the
    // place where -cleanup would stand, which is empty here.
    QTest::newRow("channel 0 with autostart")
        << 0 << true << false << false << (standard + QStringList{QStringLiteral("/ExtraAppParams=\" -autostart\"")});
    // Stable settings exist and beta ones do not, so channel 6 copies them and adds -cleanup. The
    // next row has beta settings already: nothing is copied and -cleanup is left out.
    QTest::newRow("channel 6 with the copy")
        << 6 << true << true << false
        << (standard + QStringList{QStringLiteral("/ExtraAppParams=\"-cleanup -autostart\"")});
    QTest::newRow("channel 6 beta settings exist")
        << 6 << true << true << true << (standard + QStringList{QStringLiteral("/ExtraAppParams=\" -autostart\"")});
    QTest::newRow("channel 6 nothing to copy")
        << 6 << false << false << false << (standard + QStringList{QStringLiteral("/ExtraAppParams=\"\"")});
    // Other channels pass /ExtraAppParams even when it holds nothing, so the installer gets five
    // arguments here and four on channel 7.
    QTest::newRow("channel 4 without autostart")
        << 4 << false << false << false << (standard + QStringList{QStringLiteral("/ExtraAppParams=\"\"")});
}

void TestUpdater::argumentLists()
{
    QFETCH(int, channel);
    QFETCH(bool, autostart);
    QFETCH(bool, stableSettings);
    QFETCH(bool, betaSettings);
    QFETCH(QStringList, arguments);

    // Creates the folder first, since opening a file for writing does not, and reports a short
    // write as a failure.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // The two files get different contents, so the end of the test can tell a copied file from one
    // that was left alone.
    if (stableSettings)
        QVERIFY(write(Util::stableSettingsDatabasePath(), "stable settings"));
    if (betaSettings)
        QVERIFY(write(Util::betaSettingsDatabasePath(), "beta settings"));
    // The desktop session's autostart entry, which only the default channel keeps. Written
    // here directly: a client of a development service, as this one is, adds none itself.
    AutostartEntry::system().install(Util::executableFilePath());
    const QString autostartFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/ZubbApp.desktop");
    QVERIFY(QFile::exists(autostartFile));

    const QString folder = caseFolder();
    publish(channel, QStringLiteral("/setup-%1.sh").arg(m_cases), recordingInstaller(folder));
    Updater updater;
    // The row decides what the updater takes for the autostart setting, independently of the
    // desktop entry installed above.
    updater.setAutostartReader([autostart] { return autostart; });
    SignalLog log(&updater);
    QSignalSpy started(&updater, &Updater::updateStarted);
    QVERIFY(checkAndInstall(updater, log, channel));
    QCOMPARE(log.names, (QStringList{QStringLiteral("downloadStarted"), QStringLiteral("updateStarted")}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + QStringLiteral("/marker")), 10000);

    QFile recorded(folder + QStringLiteral("/arguments"));
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // Each argument was written on a line of its own; skipping empty parts drops the piece after
    // the last line feed.
    QCOMPARE(QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), arguments);
    QCOMPARE(QFile::exists(autostartFile), channel == 7);
    // The beta edition's settings start from the stable ones only where it had none.
    QFile beta(Util::betaSettingsDatabasePath());
    // An empty value stands for "no file". Existing beta settings stay as they were, whatever the
    // channel; a copy of the stable ones is expected on channel 6 alone, and just when they exist.
    const QByteArray betaExpected = betaSettings                     ? QByteArray("beta settings")
                                    : channel == 6 && stableSettings ? QByteArray("stable settings")
                                                                     : QByteArray();
    QCOMPARE(beta.exists(), !betaExpected.isEmpty());
    if (beta.exists()) {
        QVERIFY(beta.open(QIODevice::ReadOnly));
        QCOMPARE(beta.readAll(), betaExpected);
    }
}

void TestUpdater::bitRockIsPreparedButNotStarted()
{
    const QString folder = caseFolder();
    const QString path = QStringLiteral("/bitrock-%1.run").arg(m_cases);
    QJsonObject offered = entry(QStringLiteral("16.0.0"), path, recordingInstaller(folder));
    QJsonObject package = offered.value(QStringLiteral("package")).toObject();
    package.insert(QStringLiteral("installer_type"), QStringLiteral("bitrock"));
    offered.insert(QStringLiteral("package"), package);
    m_service.script("GET", path, {TestAnswer::withStatus(200, recordingInstaller(folder))});
    m_service.script("GET", feedPath(7), {TestAnswer::withStatus(200, json({offered}))});

    Updater updater;
    // Set to something other than English so that the language in the prepared command line can be
    // seen to come from here.
    updater.setLanguage(QStringLiteral("de"));
    SignalLog log(&updater);
    NuvvTest::LogCapture capture;
    QVERIFY(checkAndInstall(updater, log, 7));
    // The download and the digest are fine, yet the update ends as an error because this installer
    // type is not launched.
    QCOMPARE(log.names.last(), QStringLiteral("updateError"));
    const QString messages = capture.messages().join(QLatin1Char('\n'));
    // As no process is started, the log is the place where the prepared arguments can be seen.
    QVERIFY2(messages.contains(QLatin1String("--installer-language de")), qPrintable(messages));
    // A script started by mistake would need a moment to leave its marker, so its absence is
    // checked after a short wait.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(folder + QStringLiteral("/marker")));
}

void TestUpdater::fileThatCannotRunFails()
{
    // The literal is split because E is a hex digit and would otherwise be read as part of the \x
    // escape. Length and digest match these bytes, so the failure comes from starting the file and
    // not from verifying it.
    publish(7, QStringLiteral("/setup.bin"), QByteArray("\x7f" "ELF but nothing a kernel would load"));
    Updater updater;
    SignalLog log(&updater);
    QVERIFY(checkAndInstall(updater, log, 7));
    // updateStarted has to be missing: it may be emitted once the process has started, not when
    // the attempt is made.
    QCOMPARE(log.names, (QStringList{QStringLiteral("downloadStarted"), QStringLiteral("updateError")}));
    // It was verified and made executable; the start failed.
    QVERIFY(QFile::permissions(QDir(Util::appPath(Util::Update)).filePath(QStringLiteral("setup.bin")))
            & QFileDevice::ExeOwner);
}

void TestUpdater::backupAddressIsTriedOnce_data()
{
    QTest::addColumn<bool>("withUrl");
    QTest::addColumn<int>("backupStatus");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("backup answers") << true << 200 << "updateStarted";
    // The backup address gets no backup of its own, so a redirect there ends the update.
    QTest::newRow("backup redirects too") << true << 302 << "updateError";
    QTest::newRow("only a backup address") << false << 200 << "updateStarted";
    QTest::newRow("only a backup address, redirecting") << false << 302 << "updateError";
}

void TestUpdater::backupAddressIsTriedOnce()
{
    QFETCH(bool, withUrl);
    QFETCH(int, backupStatus);
    QFETCH(QString, outcome);

    const QString folder = caseFolder();
    const QByteArray installer = recordingInstaller(folder);
    const QString name = QStringLiteral("setup-%1.sh").arg(m_cases);
    // The two addresses end in different names, so the update folder shows which answer was stored
    // as an installer.
    const QString firstName = QStringLiteral("first-") + name;
    QJsonObject offered = entry(QStringLiteral("16.0.0"), QStringLiteral("/first/") + firstName, installer);
    QJsonObject package = offered.value(QStringLiteral("package")).toObject();
    package.insert(QStringLiteral("backup_url"), m_service.origin().toString() + QStringLiteral("/backup/") + name);
    if (!withUrl)
        package.remove(QStringLiteral("url"));
    offered.insert(QStringLiteral("package"), package);
    m_service.script("GET", feedPath(7), {TestAnswer::withStatus(200, json({offered}))});
    // The redirect carries a body on purpose. It must not be saved under the first name, which
    // hasUpdateFile(firstName) checks below.
    m_service.script("GET", QStringLiteral("/first/") + firstName,
                     {TestAnswer::withStatus(302, "moved, not an installer").header("Location", "/elsewhere")});
    m_service.script("GET", QStringLiteral("/backup/") + name,
                     {TestAnswer::withStatus(backupStatus, backupStatus == 200 ? installer : QByteArray())
                          .header("Location", "/elsewhere")});

    Updater updater;
    SignalLog log(&updater);
    QVERIFY(checkAndInstall(updater, log, 7));
    QCOMPARE(log.names.last(), outcome);
    QCOMPARE(m_service.requestCount(QStringLiteral("/first/") + firstName), withUrl ? 1 : 0);
    QVERIFY(!hasUpdateFile(firstName));
    QCOMPARE(hasUpdateFile(name), backupStatus == 200);
    // Asked exactly once in every row, whether it follows a failed first address or is the sole
    // address given.
    QCOMPARE(m_service.requestCount(QStringLiteral("/backup/") + name), 1);
    // Unlike the feed, a package address is not followed through redirects: the updater moves to
    // the backup or fails.
    QCOMPARE(m_service.requestCount(QStringLiteral("/elsewhere")), 0);
}

void TestUpdater::unsafePackageAddresses_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("ends in /") << "/pkg/";
    QTest::newRow("ends in ..") << "/pkg/..";
    // %2F decodes to a slash, so the last segment would become ../../evil.sh and lead out of the
    // update folder. The name therefore has to be judged in its decoded form.
    QTest::newRow("encoded separator") << "/pkg/..%2F..%2Fevil.sh";
    QTest::newRow("a%2Fb") << "/pkg/a%2Fb";
    QTest::newRow("encoded backslash") << "/pkg/a%5Cb";
    QTest::newRow("encoded NUL") << "/pkg/x%00y";
    QTest::newRow("line feed") << "/pkg/x%0Ay";
    // The path alone ends in an ordinary file name, but an address with this query is refused as
    // well.
    QTest::newRow("query") << "/pkg/setup.sh?name=../../evil.sh";
}

void TestUpdater::unsafePackageAddresses()
{
    QFETCH(QString, path);

    const QString folder = caseFolder();
    const QByteArray installer = recordingInstaller(folder);
    QJsonObject offered = entry(QStringLiteral("16.0.0"), path, installer);
    m_service.script("GET", feedPath(7), {TestAnswer::withStatus(200, json({offered}))});

    Updater updater;
    SignalLog log(&updater);
    NuvvTest::LogCapture capture;
    QVERIFY(checkAndInstall(updater, log, 7));
    // No downloadStarted: the address is turned down before a request is made. The single request
    // counted below is the one for the feed.
    QCOMPARE(log.names, QStringList{QStringLiteral("updateError")});
    QVERIFY(capture.messages().join(QLatin1Char('\n')).contains(QLatin1String("Error extracting update filename")));
    QCOMPARE(m_service.requests().size(), 1);
    // Hidden files are listed too, so a partial or temporary file would also show up.
    QCOMPARE(QDir(Util::appPath(Util::Update)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    QVERIFY(!QFile::exists(QDir(Util::appPath(Util::DataRoot)).filePath(QStringLiteral("evil.sh"))));
}

void TestUpdater::sameVersionDownloadsNothing()
{
    Updater updater;
    SignalLog log(&updater);
    // Built by hand, because a check of the default channel would not offer the running version.
    // Address and digest are filled in, which leaves the equal version as the reason to do
    // nothing.
    VersionInfo same;
    same.version = runningVersion;
    same.url = m_service.origin().toString() + QStringLiteral("/same.sh");
    same.sha256 = digestOf("x");
    updater.startDownload(same);
    QTest::qWait(100);
    // The call is ignored without a word; it is not reported as an updateError.
    QVERIFY(log.names.isEmpty());
    QCOMPARE(m_service.requests().size(), 0);
}

void TestUpdater::downloadIsRefusedWhileVerifying()
{
    const QString folder = caseFolder();
    publish(7, QStringLiteral("/verified.sh"), recordingInstaller(folder));
    const QString other = caseFolder();
    m_service.script("GET", QStringLiteral("/other.sh"), {TestAnswer::withStatus(200, recordingInstaller(other))});

    // The pool's only thread is taken, so the digest waits until released.
    QThreadPool* pool = QThreadPool::globalInstance();
    // The pool is shared by the whole process, so its limit is remembered and put back further
    // down.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    // Starts with nothing available, so the task below blocks in acquire() until release() is
    // called. It lives on the stack and must outlast that task, which waitForDone() sees to.
    QSemaphore held;
    pool->start([&held] { held.acquire(); });

    Updater updater;
    SignalLog log(&updater);
    updater.checkFeed(7);
    QVERIFY(waitForEnd(log));
    const VersionInfo first = log.versions.first();
    log.names.clear();
    NuvvTest::LogCapture capture;
    updater.startDownload(first);
    // Stored and checked later. Returning from a failed QVERIFY here would destroy the semaphore
    // while the pool's thread still waits on it and leave the pool at one thread.
    const bool verifying = QTest::qWaitFor(
        [&] { return capture.messages().join(QLatin1Char('\n')).contains(QLatin1String("Verifying the installer")); },
        10000);

    VersionInfo second = first;
    second.version = QStringLiteral("17.0.0");
    second.url = m_service.origin().toString() + QStringLiteral("/other.sh");
    // Three ways into a download are tried while the digest waits: the public call, the slot that
    // takes an address and the idle timer. Each has to leave the running update alone.
    updater.startDownload(second);
    QMetaObject::invokeMethod(&updater, "download", Q_ARG(QString, second.url));
    QMetaObject::invokeMethod(&updater, "idleTimeout");
    // Read before the thread is released, so the number belongs to the time of verification. The
    // count is checked again after the installer has started.
    const int otherRequests = m_service.requestCount(QStringLiteral("/other.sh"));
    held.release();
    pool->waitForDone(10000);
    pool->setMaxThreadCount(threads);

    QVERIFY(verifying);
    QCOMPARE(otherRequests, 0);
    QVERIFY(waitForEnd(log));
    QCOMPARE(log.names.last(), QStringLiteral("updateStarted"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + QStringLiteral("/marker")), 10000);
    QCOMPARE(m_service.requestCount(QStringLiteral("/other.sh")), 0);
    QVERIFY(!QFile::exists(other + QStringLiteral("/marker")));
}

void TestUpdater::idleInstallationChecksTheDigest()
{
    const QString folder = caseFolder();
    // Publishes a good installer; the feed is scripted again below with the digest taken out and
    // the entry forced.
    QJsonObject offered = publish(7, QStringLiteral("/idle.sh"), recordingInstaller(folder));
    QJsonObject package = offered.value(QStringLiteral("package")).toObject();
    package.remove(QStringLiteral("sha256"));
    offered.insert(QStringLiteral("package"), package);
    offered.insert(QStringLiteral("force"), true);
    m_service.script("GET", feedPath(7), {TestAnswer::withStatus(200, json({offered}))});

    Updater updater;
    // With automatic updates off, the force flag is the one reason left for an idle installation.
    updater.setAutoUpdate(false);
    SignalLog log(&updater);
    updater.start(true);
    // The quiet check fills in the current entry, and the idle timer acts on that entry, so it has
    // to be there first.
    QTRY_VERIFY(updater.current().force);
    log.names.clear();

    // Forced, but without a digest nothing is fetched or started.
    QMetaObject::invokeMethod(&updater, "idleTimeout");
    // Compared without waiting, as the refusal comes within the call itself.
    QCOMPARE(log.names, QStringList{QStringLiteral("updateError")});
    QCOMPARE(m_service.requestCount(QStringLiteral("/idle.sh")), 0);

    // Neither automatic nor forced: the idle user gets nothing.
    updater.clear();
    log.names.clear();
    offered.insert(QStringLiteral("force"), false);
    m_service.script("GET", feedPath(7), {TestAnswer::withStatus(200, json({offered}))});
    QMetaObject::invokeMethod(&updater, "checkUpdateTimeout");
    // clear() emptied the current entry, so seeing 16.0.0 again means that the second check has
    // been handled.
    QTRY_COMPARE(updater.current().version, QStringLiteral("16.0.0"));
    log.names.clear();
    QMetaObject::invokeMethod(&updater, "idleTimeout");
    QTest::qWait(100);
    // The entry still lacks its digest, so an attempt to install it would have logged updateError
    // as above. Silence means that no attempt was made.
    QVERIFY(log.names.isEmpty());
    QVERIFY(!QFile::exists(folder + QStringLiteral("/marker")));
}

void TestUpdater::callDuringDownloadAbortsIt()
{
    const QString folder = caseFolder();
    Updater updater;
    SignalLog log(&updater);
    QVERIFY(startStalledDownload(updater, log, QStringLiteral("/slow.sh"), recordingInstaller(folder)));
    // stop() aborts the running transfer as well as halting the timer, and the log gets an
    // updateError for it.
    updater.stop();
    QVERIFY(waitForEnd(log));
    // Comes after the end was seen, so the remaining bytes cannot have completed the download; it
    // frees the answer the service still holds.
    m_service.releaseStalled();
    QCOMPARE(log.names, (QStringList{QStringLiteral("downloadStarted"), QStringLiteral("updateError")}));
    QTest::qWait(200);
    QVERIFY(!QFile::exists(folder + QStringLiteral("/marker")));
}

void TestUpdater::idleUserGetsTheUpdate()
{
    // Five idle minutes become 300 ms.
    qputenv("ZUBB_TIME_SCALE", "1000");
    const QString folder = caseFolder();
    publish(7, QStringLiteral("/idle-%1.sh").arg(m_cases), recordingInstaller(folder));
    Updater updater;
    SignalLog log(&updater);
    updater.start(true);
    // A quiet check does report a version that is new, so the wait ends with availableVersions.
    QVERIFY(waitForEnd(log));
    log.names.clear();

    // Back before the delay: nothing.
    updater.onIdleChanged(true);
    updater.onIdleChanged(false);
    // Twice the scaled delay of 300 ms, so a timer that was not cancelled would have fired by now.
    QTest::qWait(600);
    QVERIFY(log.names.isEmpty());

    // The entry is not forced and setAutoUpdate() is not called, so this also relies on automatic
    // updates being on by default.
    updater.onIdleChanged(true);
    QVERIFY(waitForEnd(log));
    QCOMPARE(log.names, (QStringList{QStringLiteral("downloadStarted"), QStringLiteral("updateStarted")}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + QStringLiteral("/marker")), 10000);
}

void TestUpdater::clearDuringDownloadKeepsItsEntry()
{
    const QString folder = caseFolder();
    Updater updater;
    SignalLog log(&updater);
    QVERIFY(startStalledDownload(updater, log, QStringLiteral("/cleared.sh"), recordingInstaller(folder)));
    // The user dismisses the update dialog while the download runs.
    updater.clear();
    // The current entry is gone at once, while the transfer goes on. The download must therefore
    // keep its own copy of the length and digest it has to check.
    QCOMPARE(updater.current().version, QString());
    m_service.releaseStalled();
    QVERIFY(waitForEnd(log));
    // The digest check and the start worked from the kept entry, so dismissing the dialog does not
    // cancel an update that is already loading.
    QCOMPARE(log.names.last(), QStringLiteral("updateStarted"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + QStringLiteral("/marker")), 10000);
}

void TestUpdater::packageAddressesFollowTheDomain()
{
    // Written out by hand because entry() would use the service's origin, which does not contain
    // the domain to be replaced.
    const QJsonArray feed{QJsonObject{
        {QStringLiteral("version"), QStringLiteral("16.0.0")},
        {QStringLiteral("package"), QJsonObject{{QStringLiteral("url"), "https://dl.ZubbApp.Example/a.sh"}}}}};
    m_service.script("GET", feedPath(7), {TestAnswer::withStatus(200, json(feed))});
    Updater updater;
    QSignalSpy available(&updater, &Updater::updateAvailable);
    updater.checkFeed(7);
    QVERIFY(available.wait(10000));
    // Until a domain is set the address arrives as the feed wrote it, capital letters included.
    QCOMPARE(available.last().at(1).toString(), QStringLiteral("https://dl.ZubbApp.Example/a.sh"));

    // Takes effect when the feed is read again. The feed itself still comes from the local
    // service, as the second answer shows; only the package address changes.
    updater.setDomain(QStringLiteral("zubbapp-backup.example"));
    updater.checkFeed(7);
    QVERIFY(available.wait(10000));
    QCOMPARE(available.last().at(1).toString(), QStringLiteral("https://dl.zubbapp-backup.example/a.sh"));
}

NUVV_TEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
