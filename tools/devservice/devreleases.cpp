/*
 * Keeps one JSON feed file per update channel and a folder of installer scripts, and serves both
 * over GET. addEntry() is the one place that makes an entry: open() uses it for the first entry of
 * the default channel, publish() for later ones. Feeds are read from disk for each request, so a
 * published entry shows in the next answer. m_mutex covers the feed files and the origin while
 * requests and publishing run side by side. open() sets the folder paths that the other methods
 * build on, so it has to come first.
 */
#include "devreleases.h"

#include "updatefeed.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QString releasesPath = QStringLiteral("/nuvv/releases/");
const QString packagesPath = QStringLiteral("/nuvv/releases/packages/");

// Versions and package names go into file names and the installer script.
const QRegularExpression versionPattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));

NuvvTest::TestAnswer notFound(const QString& path)
{
    NuvvTest::TestAnswer answer = NuvvTest::TestAnswer::withStatus(
        404, QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("no such release file: %1").arg(path)}})
                 .toJson(QJsonDocument::Compact));
    return answer;
}

// Makes the text one literal word for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
QString shellQuoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
}

// The new content takes the file's place at commit(), so a reader meets the old bytes or the new
// ones, not a half-written file. A short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
}

} // namespace

bool DevReleases::open(const QString& dataFolder, const QString& runningVersion, QString* error)
{
    m_folder = QDir(dataFolder).absoluteFilePath(QStringLiteral("releases"));
    m_installsLog = QDir(dataFolder).absoluteFilePath(QStringLiteral("installs.log"));
    if (!QDir().mkpath(m_folder + QStringLiteral("/packages"))) {
        *error = QStringLiteral("cannot create %1/packages").arg(m_folder);
        return false;
    }
    // Feeds that already exist are left as they are, so published entries survive a restart and a
    // new `runningVersion` adds nothing to them.
    for (int channel = 0; channel < UpdateFeed::channelNames().size(); ++channel) {
        if (QFile::exists(feedPath(channel)))
            continue;
        if (!writeFile(feedPath(channel), "[]", error))
            return false;
        // addEntry() reports a failure as an empty object and leaves the reason in `error`.
        if (channel == UpdateFeed::defaultChannel && addEntry(channel, runningVersion, false, error).isEmpty())
            return false;
    }
    return true;
}

// The handler keeps `this`, so this object must outlive the service's use of it. The observer may
// be empty; it is told before the answer goes back.
void DevReleases::install(NuvvTest::TestService& service, AnswerObserver observer)
{
    service.handle("GET", releasesPath, [this, observer](const NuvvTest::LoggedRequest& request) {
        const NuvvTest::TestAnswer given = answer(request);
        if (observer)
            observer(request, given);
        return given;
    });
}

void DevReleases::setOrigin(const QUrl& origin)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_origin = origin;
}

// A package answers with its raw bytes, a feed with JSON whose package addresses are made complete
// on the way out; other paths give 404.
NuvvTest::TestAnswer DevReleases::answer(const NuvvTest::LoggedRequest& request) const
{
    // Packages are tested first because their prefix also begins with the feeds' prefix.
    if (request.path.startsWith(packagesPath)) {
        const QString name = request.path.mid(packagesPath.size());
        QFile package(QDir(m_folder + QStringLiteral("/packages")).filePath(name));
        // The pattern allows no slash and wants a letter or digit first, so a name like "../x"
        // gets 404 before any file is opened.
        if (!versionPattern.match(name).hasMatch() || !package.open(QIODevice::ReadOnly))
            return notFound(request.path);
        NuvvTest::TestAnswer answer = NuvvTest::TestAnswer::withStatus(200, package.readAll());
        answer.contentType = "application/octet-stream";
        return answer;
    }
    const QString file = request.path.mid(releasesPath.size());
    for (int channel = 0; channel < UpdateFeed::channelNames().size(); ++channel) {
        if (UpdateFeed::feedFile(channel) != file)
            continue;
        // Held over both the file and m_origin, so that publish() and setOrigin() cannot change
        // either while the answer is put together.
        std::lock_guard<std::mutex> lock(m_mutex);
        QJsonArray feed;
        // Stored addresses are paths on this service.
        for (const QJsonValue& value : readFeed(channel)) {
            QJsonObject entry = value.toObject();
            // The nested object is a copy, so it has to be inserted into the entry again after the
            // change. The files keep the bare path, which lets the service move to another port
            // without rewriting its feeds.
            QJsonObject package = entry.value(QStringLiteral("package")).toObject();
            package.insert(QStringLiteral("url"),
                           m_origin.resolved(QUrl(package.value(QStringLiteral("url")).toString())).toString());
            entry.insert(QStringLiteral("package"), package);
            feed.append(entry);
        }
        return NuvvTest::TestAnswer::withStatus(200, QJsonDocument(feed).toJson(QJsonDocument::Compact));
    }
    return notFound(request.path);
}

QJsonObject DevReleases::publish(const QByteArray& arguments)
{
    // simplified() folds runs of white space, so extra blanks make no empty words. Empty arguments
    // still give one empty word, which fails as a channel number; value() gives an empty word
    // where one is missing.
    const QList<QByteArray> words = arguments.simplified().split(' ');
    bool channelOk = false;
    const int channel = words.value(0).toInt(&channelOk);
    const QString version = QString::fromUtf8(words.value(1));
    const bool force = words.value(2) == "force";
    QString error;
    if (!channelOk || channel < 0 || channel >= UpdateFeed::channelNames().size())
        error = QStringLiteral("publish needs a channel from 0 to %1").arg(UpdateFeed::channelNames().size() - 1);
    else if (!versionPattern.match(version).hasMatch())
        error = QStringLiteral("publish needs a version of letters, digits, '.', '_' and '-'");
    else if (words.size() > 3 || (words.size() == 3 && !force))
        error = QStringLiteral("publish takes <channel> <version> [force]");
    QJsonObject entry;
    if (error.isEmpty()) {
        // One lock spans reading the feed, adding the entry and writing it back; otherwise two
        // publishes at once could each write a feed without the other's entry.
        std::lock_guard<std::mutex> lock(m_mutex);
        entry = addEntry(channel, version, force, &error);
    }
    // An empty entry stands for refused words and for a failed write alike; `error` holds the
    // reason in both cases.
    if (entry.isEmpty())
        return {{QStringLiteral("error"), error}};
    return {{QStringLiteral("done"), QStringLiteral("publish")}, {QStringLiteral("channel"), channel},
            {QStringLiteral("entry"), entry}};
}

// Goes channel by channel, the newest entry first within each. The channel number is added to the
// copies handed out, not to the files.
QJsonArray DevReleases::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray all;
    for (int channel = 0; channel < UpdateFeed::channelNames().size(); ++channel) {
        for (const QJsonValue& value : readFeed(channel)) {
            QJsonObject entry = value.toObject();
            entry.insert(QStringLiteral("channel"), channel);
            all.append(entry);
        }
    }
    return all;
}

// Takes no lock itself: publish() already holds m_mutex, which cannot be locked twice by one
// thread. Returns the new entry, or an empty object when either file cannot be written.
QJsonObject DevReleases::addEntry(int channel, const QString& version, bool force, QString* error)
{
    // Version 1.2 on channel 0 gives zubbapp-1.2-0.sh. Publishing the same version there again
    // rewrites that file and adds another entry to the feed.
    const QString name = QStringLiteral("zubbapp-%1-%2.sh").arg(version).arg(channel);
    // Run with the arguments a and b, the script for 1.2 logs 1.2, a and b separated by tabs. The
    // three values are filled in by a single arg() call, so a "%1" inside the log's path is not
    // taken for a marker.
    const QByteArray script = QStringLiteral("#!/bin/sh\n"
                                             "# Installer of version %1 from the development service: it installs\n"
                                             "# nothing and records its arguments, tab-separated, one line per run.\n"
                                             "{ printf '%s' %2; for argument in \"$@\"; do printf '\\t%s' "
                                             "\"$argument\"; done; printf '\\n'; } >> %3\n")
                                  .arg(version, shellQuoted(version), shellQuoted(m_installsLog))
                                  .toUtf8();
    if (!writeFile(QDir(m_folder + QStringLiteral("/packages")).filePath(name), script, error))
        return QJsonObject();
    // Length and hash are taken from the very bytes just written, so they match the package a
    // client downloads.
    const QJsonObject entry{
        {QStringLiteral("title"), QStringLiteral("ZubbApp %1").arg(version)},
        {QStringLiteral("version"), version},
        {QStringLiteral("force"), force},
        {QStringLiteral("date"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral("notes"), QJsonObject{{QStringLiteral("en"), QStringLiteral("Version %1.").arg(version)}}},
        {QStringLiteral("package"),
         QJsonObject{{QStringLiteral("url"), packagesPath + name},
                     {QStringLiteral("length"), script.size()},
                     {QStringLiteral("sha256"),
                      QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex())}}}};
    // The package is already on disk here, so the feed does not name a file that has yet to be
    // written.
    QJsonArray feed = readFeed(channel);
    feed.prepend(entry);
    if (!writeFile(feedPath(channel), QJsonDocument(feed).toJson(), error))
        return QJsonObject();
    return entry;
}

QString DevReleases::feedPath(int channel) const
{
    return QDir(m_folder).filePath(UpdateFeed::feedFile(channel));
}

// A feed that cannot be opened or holds no JSON array counts as an empty list.
QJsonArray DevReleases::readFeed(int channel) const
{
    QFile file(feedPath(channel));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
}
