/*
 * Fetches the feed of a channel, offers its entries through signals, then downloads, verifies and
 * starts an installer. A check goes from check() through checkReplyFinished(), which follows
 * redirects by calling check() again, to parseCheckReply(). A download goes from startDownload()
 * or the idle timer through download() and downloadReplyFinished() to a digest check on a worker
 * thread, whose end calls install(). The two share one network slot, guarded by inProgress, and
 * the quiet flag, which decides whether the outcome is signalled.
 */
#include "updater.h"

#include "updatefeed.h"

#include "util/apppath.h"
#include "util/autostartentry.h"
#include "util/detachedprocess.h"
#include "util/logging.h"
#include "util/servicehosts.h"
#include "util/serviceorigin.h"
#include "util/timing.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

namespace {

// Before Timing::scaled(), one hour between checks and five minutes of idleness before an
// unattended download.
constexpr int checkPeriodMs = 3600000;
constexpr int idleDelayMs = 300000;
// A feed that redirects more often than this is taken as a loop.
constexpr int redirectLimit = 10;

// Keeps out schemes such as file and ftp, which QNetworkAccessManager would fetch as well. QUrl
// stores the scheme in lower case, so plain comparison is enough.
bool isWebAddress(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

// Runs on a worker thread and therefore uses nothing but its arguments and a QFile of its own. The
// hash reads the file in pieces, so a large installer is not loaded whole. A file that cannot be
// opened or read gives false, just like a wrong digest.
bool hasDigest(const QString& path, const QByteArray& expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const bool read = hash.addData(&file);
    // Feeds may write the digest in either case.
    return read && hash.result().toHex() == expected.toLower();
}

} // namespace

// The timers, the file and the network manager are children of the updater and are deleted by it,
// not here.
class Updater::Private
{
public:
    explicit Private(Updater* updater)
        : updater(updater)
        , checkTimer(new QTimer(updater))
        , idleTimer(new QTimer(updater))
        , file(new QFile(updater))
    {
        checkTimer->setObjectName(QStringLiteral("checkTimer"));
        idleTimer->setObjectName(QStringLiteral("idleTimer"));
        idleTimer->setSingleShot(true);
    }

    // Made on the first download: Qt's manager loads its bearer plug-ins when it is made,
    // which the start need not wait for.
    QNetworkAccessManager* network()
    {
        if (!networkManager)
            networkManager = new QNetworkAccessManager(updater);
        return networkManager;
    }

    Updater* updater;
    // While true, checkStarted(), upToDate() and updateError() are withheld. Timed checks set it;
    // checks the user asks for and downloads clear it.
    bool quiet = true;
    // The entry the idle timer would install: the first of the last feed read on the default
    // channel, or the one last passed to startDownload().
    Update::VersionInfo current;
    // The entry being downloaded, verified and started; clear() or a new check may replace
    // `current` meanwhile.
    Update::VersionInfo installing;
    QString feedUrl = UpdateFeed::feedUrl(UpdateFeed::defaultChannel);
    QTimer* checkTimer;
    QTimer* idleTimer;
    QNetworkAccessManager* networkManager = nullptr;
    // Becomes null by itself once the reply is deleted, so stop() and the destructor can test it
    // at any time.
    QPointer<QNetworkReply> reply;
    QString language = QStringLiteral("en");
    QFutureWatcher<bool> checksumWatcher;
    // Reused for each download. Its name outlives the close and tells install() which file was
    // verified, so it must not change while checksumWatcher runs.
    QFile* file;
    QString domain = QString::fromLatin1(ServiceHosts::primaryDomain);
    // Equal to domain at first, which makes UpdateFeed::read() leave the package addresses alone.
    QString previousDomain = domain;
    // Stays on another channel while an offer from it stands: install() reads it to choose the
    // arguments, and idleTimeout() holds back until it is the default again.
    int feedIndex = UpdateFeed::defaultChannel;
    bool autoUpdate = true;
    // True for a check or a download alike, whereas downloading is true for a download only.
    bool inProgress = false;
    bool downloading = false;
    // The download comes from the backup address, so no other is left to try.
    bool fromBackup = false;
    int redirects = 0;
    // The first period after the next start(); stop() stores the unspent rest of the running
    // period here.
    int nextInterval = Timing::scaled(checkPeriodMs);
    std::function<bool()> autostartReader;
};

Updater::Updater(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    // Lets queued connections copy these types as signal arguments.
    qRegisterMetaType<Update::VersionInfo>();
    qRegisterMetaType<QList<Update::VersionInfo>>();
    ServiceOrigin::installCertificateAuthorities();
    // First receiver, before anybody else can connect.
    connect(this, &Updater::updateStarted, this, &Updater::onUpdateRestartDetected);
    connect(d->checkTimer, &QTimer::timeout, this, &Updater::checkUpdateTimeout);
    connect(d->idleTimer, &QTimer::timeout, this, &Updater::idleTimeout);
    connect(&d->checksumWatcher, &QFutureWatcher<bool>::finished, this, &Updater::install);
}

Updater::~Updater()
{
    // Cut off before the wait, so that a check ending now does not start an installer from a dying
    // updater.
    d->checksumWatcher.disconnect(this);
    d->checksumWatcher.waitForFinished();
    // The reply is deleted with the other children only after d is gone, so its signals are cut
    // here before a handler could use d.
    if (d->reply)
        d->reply->disconnect(this);
}

QStringList Updater::channelNames()
{
    return UpdateFeed::channelNames();
}

int Updater::defaultFeedIndex()
{
    return UpdateFeed::defaultChannel;
}

// An empty address begins a new check on the channel in feedIndex; a given one continues a chain
// of redirects. Does nothing while another check or a download is running.
void Updater::check(const QString& url)
{
    if (d->inProgress)
        return;
    // Only a new check resets the count; doing so on each hop would let a loop go on for ever.
    if (url.isEmpty())
        d->redirects = 0;
    if (!d->quiet)
        emit checkStarted();
    d->feedUrl = url.isEmpty() ? UpdateFeed::feedUrl(d->feedIndex) : url;
    qCDebug(lcUpdater) << "Checking for updates at" << d->feedUrl;
    d->reply = d->network()->get(QNetworkRequest(QUrl(d->feedUrl)));
    connect(d->reply, &QNetworkReply::finished, this, &Updater::checkReplyFinished);
    connect(d->reply, &QNetworkReply::sslErrors, this, &Updater::sslErrors);
    d->inProgress = true;
}

void Updater::checkFeed(int index)
{
    d->quiet = false;
    d->feedIndex = index >= 0 && index < channelNames().size() ? index : defaultFeedIndex();
    check();
}

void Updater::setBetaFeed(bool beta)
{
    // Leaves before feedIndex changes, because the answer to a running check is interpreted by the
    // channel set when it arrives.
    if (d->inProgress)
        return;
    d->quiet = false;
    // Rows of the channel table in updatefeed.cpp: 6 is the stable beta feed and 0 the public one.
    d->feedIndex = beta ? 6 : 0;
    check();
}

// Feeds read from now on have the domain before this one replaced in their package addresses. Only
// one step back is remembered.
void Updater::setDomain(const QString& domain)
{
    d->previousDomain = d->domain;
    d->domain = domain;
}

void Updater::setAutoUpdate(bool autoUpdate)
{
    d->autoUpdate = autoUpdate;
}

void Updater::setLanguage(const QString& language)
{
    d->language = language;
}

void Updater::setAutostartReader(std::function<bool()> reader)
{
    d->autostartReader = std::move(reader);
}

int Updater::feedIndex() const
{
    return d->feedIndex;
}

Update::VersionInfo Updater::current() const
{
    return d->current;
}

// Uses up the stored interval and puts the full period back for the start after this one. The
// checks it leads to are quiet.
void Updater::start(bool withCheck)
{
    d->quiet = true;
    d->checkTimer->start(d->nextInterval);
    d->nextInterval = Timing::scaled(checkPeriodMs);
    if (withCheck)
        check();
}

// Keeps the rhythm across a pause: stopped with 1200000 ms left, the next start() checks after 20
// minutes, not after an hour. A timer that is idle or already due reports nothing above 0, and the
// full period is stored.
void Updater::stop()
{
    const int remaining = d->checkTimer->remainingTime();
    d->nextInterval = remaining > 0 ? remaining : Timing::scaled(checkPeriodMs);
    d->checkTimer->stop();
    // Aborting makes the reply finish with an error, so the usual finished handler clears
    // inProgress and, for a download, removes the partial file.
    if (d->reply && !d->reply->isFinished())
        d->reply->abort();
}

void Updater::checkUpdateTimeout()
{
    // A period shortened by a resumption lasts one round.
    if (d->checkTimer->interval() != Timing::scaled(checkPeriodMs))
        d->checkTimer->setInterval(Timing::scaled(checkPeriodMs));
    d->quiet = true;
    check();
}

void Updater::checkReplyFinished()
{
    // Cleared first, because the redirect branch below calls check(), which returns at once while
    // the flag is set.
    d->inProgress = false;
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Deleted later, not here, since the reply is still emitting the signal that brought us to
    // this slot.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcUpdater).noquote() << "Error ocurred while checking for updates:" << reply->errorString();
        errorOnUpdate();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (status >= 200 && status <= 299) {
        parseCheckReply(reply->readAll());
    } else if (redirect.isValid()) {
        // The target may be relative, so it is resolved against the address that was just
        // answered.
        const QUrl target = reply->url().resolved(redirect);
        // Ten redirects are followed; the eleventh makes the count 11 and ends the check.
        if (++d->redirects > redirectLimit) {
            qCWarning(lcUpdater) << "Too many redirects while checking for updates, the last to" << target;
            errorOnUpdate();
        } else if (reply->url().scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https")) {
            qCWarning(lcUpdater) << "Refusing a redirect of the update feed away from HTTPS to" << target;
            errorOnUpdate();
        } else {
            qCDebug(lcUpdater) << "Redirecting to" << target;
            check(target.toString(QUrl::FullyEncoded));
        }
    } else {
        // Qt reports 4xx and 5xx answers as errors, which were handled above. What arrives here
        // is, for instance, a redirect without a target, and it counts as no update, not as a
        // failure.
        qCWarning(lcUpdater).noquote() << "Received unexpected status code when checking for updates:" << status;
        noUpdateFound();
    }
}

void Updater::sslErrors(const QList<QSslError>& errors)
{
    // Not ignored: the request fails and its finished handler reports it.
    for (const QSslError& error : errors)
        qCWarning(lcUpdater).noquote() << "TLS error on" << d->feedUrl << ":" << error.errorString();
}

// Ends a check in one of three ways: an offer through two signals, no update, or an error. An
// offer leaves feedIndex and quiet as they are, as the other two ways reset both.
void Updater::parseCheckReply(const QByteArray& data)
{
    qCDebug(lcUpdater) << "Reading the update feed of channel" << d->feedIndex;
    UpdateFeed::Reading reading = UpdateFeed::read(data, d->language, d->previousDomain, d->domain);
    if (reading.outcome == UpdateFeed::Reading::Missing) {
        qCWarning(lcUpdater) << "Version data is missing";
        noUpdateFound();
        return;
    }
    if (reading.outcome == UpdateFeed::Reading::Malformed) {
        qCWarning(lcUpdater) << "The update feed is neither a JSON array nor an object";
        errorOnUpdate();
        return;
    }
    QList<Update::VersionInfo>& entries = reading.entries;
    if (entries.isEmpty()) {
        qCWarning(lcUpdater) << "There's no update info";
        // Remembered before the reset, because the report depends on it: an empty list on the
        // default channel means up to date, on another channel it is an error.
        const int channel = d->feedIndex;
        d->feedIndex = defaultFeedIndex();
        if (!d->quiet && channel != defaultFeedIndex())
            emit updateError();
        else if (!d->quiet)
            emit upToDate();
        d->quiet = true;
        return;
    }
    if (d->feedIndex != defaultFeedIndex()) {
        // Only the build's own channel forces an installation.
        for (Update::VersionInfo& entry : entries)
            entry.force = false;
        // Offered without asking isNewer(), and current stays untouched, so the idle timer never
        // installs from another channel's list. The list goes out first, as UpdateDialog looks the
        // version up in the list it already has.
        emit availableVersions(entries);
        emit updateAvailable(entries.first().version, entries.first().url);
        return;
    }
    // Stored even if it equals the running version; idleTimeout() and startDownload() ask
    // isNewer() again before they download.
    d->current = entries.first();
    if (UpdateFeed::isNewer(entries.first())) {
        emit availableVersions(entries);
        emit updateAvailable(entries.first().version, entries.first().url);
    } else {
        noUpdateFound();
    }
}

// Returns to the default channel and to quiet, so that the next timed check does not inherit the
// channel the user tried. errorOnUpdate() does the same with the other signal.
void Updater::noUpdateFound()
{
    d->feedIndex = defaultFeedIndex();
    if (!d->quiet)
        emit upToDate();
    d->quiet = true;
}

void Updater::errorOnUpdate()
{
    d->feedIndex = defaultFeedIndex();
    if (!d->quiet)
        emit updateError();
    d->quiet = true;
}

void Updater::startDownload(const Update::VersionInfo& versionInfo)
{
    qCDebug(lcUpdater) << "Version chosen for installation:" << versionInfo.version;
    // The running job still needs the shared file and the installing entry, so a second choice is
    // dropped and not queued.
    if (d->downloading || d->checksumWatcher.isRunning()) {
        qCWarning(lcUpdater) << "An installer is being downloaded or verified; version" << versionInfo.version
                             << "is not taken";
        return;
    }
    d->current = versionInfo;
    if (UpdateFeed::isNewer(d->current))
        downloadCurrent();
}

void Updater::downloadCurrent()
{
    // Copied once per download; the digest, length and installer type checked later all come from
    // this copy.
    d->installing = d->current;
    // An entry may come with a backup address only.
    d->fromBackup = d->installing.url.isEmpty();
    download(d->fromBackup ? d->installing.backupUrl : d->installing.url);
}

// A forced entry is downloaded even with automatic updates off. A job already under way or an
// offer from another channel holds it back.
void Updater::idleTimeout()
{
    if (!d->autoUpdate && !d->current.force)
        return;
    if (UpdateFeed::isNewer(d->current) && d->feedIndex == defaultFeedIndex() && !d->downloading
        && !d->checksumWatcher.isRunning())
        downloadCurrent();
}

// The timer is single-shot and restarted by each idle report, so only an unbroken spell of
// idleness leads to idleTimeout().
void Updater::onIdleChanged(bool idle)
{
    if (idle)
        d->idleTimer->start(Timing::scaled(idleDelayMs));
    else
        d->idleTimer->stop();
}

// Forgets the offer only; a download already running goes on with its own copy in installing.
void Updater::clear()
{
    d->feedIndex = defaultFeedIndex();
    d->current = Update::VersionInfo();
}

// Also called by downloadReplyFinished() for the backup address, so it must find inProgress
// cleared. Each refusal below comes before the request, and nothing is written until the digest,
// the address and the folder have been accepted.
void Updater::download(const QString& path)
{
    if (d->inProgress || path.isEmpty())
        return;
    if (d->checksumWatcher.isRunning()) {
        qCWarning(lcUpdater) << "Refusing to download" << path << "while an installer is being verified";
        return;
    }
    qCDebug(lcUpdater) << "Downloading the installer from" << path;
    // Whatever happens from here on, the user hears of it.
    d->quiet = false;
    // Without a digest install() could not verify the file, so it is not even fetched.
    if (d->installing.sha256.isEmpty()) {
        qCWarning(lcUpdater) << "Refusing the installer at" << path << "because the feed gives no SHA-256 digest";
        errorOnUpdate();
        return;
    }
    // Strict parsing makes a malformed address invalid instead of repairing it, and an invalid one
    // gets an empty name from packageFileName().
    const QUrl url(path, QUrl::StrictMode);
    const QString name = UpdateFeed::packageFileName(url);
    if (name.isEmpty() || !isWebAddress(url)) {
        qCWarning(lcUpdater) << "Error extracting update filename from url:" << path;
        errorOnUpdate();
        return;
    }
    const QString folder = Util::appPath(Util::Update);
    // Without a folder the name is emptied, so the file object does not keep the path of an
    // earlier download. Opening for writing alone truncates an older installer of the same name.
    d->file->setFileName(folder.isEmpty() ? QString() : QDir(folder).filePath(name));
    if (folder.isEmpty() || !d->file->open(QIODevice::WriteOnly)) {
        qCWarning(lcUpdater) << "Error opening dest file:" << name << d->file->errorString();
        errorOnUpdate();
        return;
    }
    emit downloadStarted();
    QNetworkReply* reply = d->network()->get(QNetworkRequest(url));
    d->reply = reply;
    // An unknown total comes as -1 and is passed on as such; UpdateDownloadDialog stays busy for
    // it.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        emit downloadProgress(int(received), int(total));
    });
    // Written as it arrives, so the installer is never held in memory whole. After a short write,
    // abort() also leads to downloadReplyFinished(), which reports the failure too; the first
    // report sets quiet, so only one updateError() goes out.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        const QByteArray bytes = reply->readAll();
        if (d->file->write(bytes) == bytes.size())
            return;
        qCWarning(lcUpdater) << "Error writing dest file" << d->file->fileName() << d->file->errorString();
        reply->abort();
        d->file->close();
        d->file->remove();
        errorOnUpdate();
    });
    connect(reply, &QNetworkReply::finished, this, &Updater::downloadReplyFinished);
    d->inProgress = true;
    d->downloading = true;
}

void Updater::downloadReplyFinished()
{
    // Cleared before the answer is judged, since trying the backup address calls download() again.
    d->inProgress = false;
    d->downloading = false;
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    d->file->close();
    // The last buffered bytes meet a full disk at the close.
    if (d->file->error() != QFileDevice::NoError) {
        qCWarning(lcUpdater) << "Error writing dest file" << d->file->fileName() << d->file->errorString();
        d->file->remove();
        errorOnUpdate();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcUpdater).noquote() << "Error ocurred while checking for updates:" << reply->errorString();
        d->file->remove();
        errorOnUpdate();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        // What an unusable answer left behind is no installer.
        d->file->remove();
        if (!d->fromBackup && !d->installing.backupUrl.isEmpty()) {
            qCDebug(lcUpdater) << "The installer's address answered" << status << ", trying the backup address";
            // Set before the second attempt, so that an unusable answer from the backup ends in an
            // error instead of another round.
            d->fromBackup = true;
            download(d->installing.backupUrl);
        } else {
            qCWarning(lcUpdater) << "The installer's address answered" << status;
            errorOnUpdate();
        }
        return;
    }
    const qint64 size = d->file->size();
    // A cheap check before the digest; -1 means the feed gave no usable length, and the digest
    // alone decides.
    if (d->installing.length != -1 && size != d->installing.length) {
        qCWarning(lcUpdater) << "Error is ocurred while downloading updates: the installer has" << size
                             << "bytes instead of" << d->installing.length;
        errorOnUpdate();
        return;
    }
    qCDebug(lcUpdater) << "Verifying the installer" << d->file->fileName();
    const QString path = d->file->fileName();
    const QByteArray digest = d->installing.sha256;
    // Path and digest are captured by value, so the worker does not touch d. Hashing there keeps
    // the interface responsive, and finished() brings the result back to install() on this thread.
    d->checksumWatcher.setFuture(QtConcurrent::run([path, digest] { return hasDigest(path, digest); }));
}

// Runs when the digest check ends. Each failure goes through errorOnUpdate(); updateStarted() is
// emitted only after the installer process has been launched.
void Updater::install()
{
    const QString path = d->file->fileName();
    if (!d->checksumWatcher.result()) {
        qCCritical(lcUpdater) << "Installer's checksum is wrong!" << path;
        QFile::remove(path);
        errorOnUpdate();
        return;
    }
    if (d->installing.installerType == Update::BitRock) {
        const QStringList arguments{QStringLiteral("--mode unattended"), QStringLiteral("--unattendedmodeui minimal"),
                                    QStringLiteral("--installer-language %1").arg(d->language)};
        qCWarning(lcUpdater) << "BitRock installers are not started on this system; prepared" << path << arguments;
        errorOnUpdate();
        return;
    }
    QStringList arguments{QStringLiteral("/minimal"), QStringLiteral("/desktopicon=1"), QStringLiteral("/starticon=1"),
                          QStringLiteral("/lang=%1").arg(d->language)};
    if (d->feedIndex != defaultFeedIndex()) {
        QString extra;
        const QString beta = Util::betaSettingsDatabasePath();
        // The conditions run in order, and each needs the one before: only a first move to channel
        // 6, with no beta settings yet, creates the folder and copies the stable settings there.
        // QFile::copy() neither creates folders nor overwrites, and "-cleanup" is passed only if
        // the copy succeeded.
        if (d->feedIndex == 6 && !QFileInfo::exists(beta) && QDir().mkpath(QFileInfo(beta).absolutePath())
            && QFile::copy(Util::stableSettingsDatabasePath(), beta))
            extra += QStringLiteral("-cleanup");
        if (d->autostartReader && d->autostartReader())
            extra += QStringLiteral(" -autostart");
        // With both options the argument reads /ExtraAppParams="-cleanup -autostart"; with none
        // the quotes stay empty.
        arguments.append(QStringLiteral("/ExtraAppParams=\"%1\"").arg(extra));
    }
    QFile installer(path);
    // A file created by QFile for writing normally lacks the execute permission, which starting it
    // needs.
    if (!installer.setPermissions(installer.permissions() | QFileDevice::ExeOwner)) {
        qCWarning(lcUpdater) << "The installer cannot be made executable:" << path << installer.errorString();
        errorOnUpdate();
        return;
    }
    qCDebug(lcUpdater) << "Starting the installer" << path << arguments;
    if (!Util::startDetached(QFileInfo(path).absoluteFilePath(), arguments)) {
        qCWarning(lcUpdater) << "The installer could not be started:" << path;
        errorOnUpdate();
        return;
    }
    emit updateStarted();
}

// By now install() has asked the autostart reader and passed the answer to the installer, so
// switching this program's autostart off cannot change that argument.
void Updater::onUpdateRestartDetected()
{
    qCDebug(lcUpdater) << "Installer started on channel" << d->feedIndex;
    if (d->feedIndex != defaultFeedIndex())
        Util::setAutostart(false);
}
