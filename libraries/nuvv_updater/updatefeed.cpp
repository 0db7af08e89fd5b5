/*
 * Maps channel numbers to feed addresses and turns a downloaded feed into entries for the updater.
 * feedUrl() gives the address to fetch and read() takes the body that came back; packageFileName()
 * and isNewer() then decide whether an entry can be stored and is worth installing. Nothing here
 * touches the network or the disk, and bad input shows up as a default, an empty name or an
 * outcome, not as an exception.
 */
#include "updatefeed.h"

#include "util/servicehosts.h"
#include "util/serviceorigin.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace UpdateFeed {

namespace {

struct Channel
{
    const char* name;
    const char* file;
};

// A row's position is its channel number, so the order must stay: defaultChannel is 7, the last
// row, and Updater::setBetaFeed() uses 6 and 0.
const Channel channels[] = {
    {"Public (stable) updates only", "updates_win.json"},
    {"Beta (technical preview) updates", "updates_beta_win.json"},
    {"RC (release candidate)  updates", "updates_rc_win.json"},
    {"DEV (unstable) updates", "updates_dev_win.json"},
    {"STABLE updates", "updates_stable_win.json"},
    {"Public (QA clone) updates", "updates_pub-qa_win.json"},
    {"Stable Beta (QA clone) updates", "updates_stable-beta_win.json"},
    {"Dev-Beta (unstable) updates", "updates_dev-beta_win.json"},
};
constexpr int channelCount = int(sizeof(channels) / sizeof(channels[0]));

// Numbers such as -1 and 8 both end at row 7.
const Channel& channel(int number)
{
    return channels[number >= 0 && number < channelCount ? number : defaultChannel];
}

// A whole number of 32 bits, or -1: sizes beyond that or with a fraction are not checked.
qint64 packageLength(const QJsonValue& value)
{
    if (!value.isDouble())
        return -1;
    // JSON numbers arrive as doubles: 1048576 is kept, while 10.5 and 3000000000, which is above
    // 2147483647, give -1.
    const double number = value.toDouble();
    if (std::floor(number) != number || number < std::numeric_limits<qint32>::min()
        || number > std::numeric_limits<qint32>::max())
        return -1;
    return qint64(number);
}

// English stands in only when the language's key is absent; a key with an empty text yields empty
// notes, which hide the notes in the dialog.
QString notesIn(const QJsonObject& notes, const QString& language)
{
    const QJsonValue value = notes.contains(language) ? notes.value(language) : notes.value(QStringLiteral("en"));
    return value.toString().trimmed();
}

// The check for an empty previous domain matters, since replacing an empty string would insert the
// new domain between all characters.
QString moved(QString url, const QString& previousDomain, const QString& domain)
{
    if (!previousDomain.isEmpty() && previousDomain.compare(domain, Qt::CaseInsensitive) != 0)
        url.replace(previousDomain, domain, Qt::CaseInsensitive);
    return url;
}

} // namespace

QStringList channelNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const Channel& row : channels)
            list.append(QString::fromLatin1(row.name));
        return list;
    }();
    return names;
}

QString feedFile(int number)
{
    return QString::fromLatin1(channel(number).file);
}

QString feedUrl(int number)
{
    return ServiceOrigin::apply(QStringLiteral("https://%1/nuvv/releases/%2")
                                    .arg(QLatin1String(ServiceHosts::releaseHost), feedFile(number)));
}

Reading read(const QByteArray& body, const QString& language, const QString& previousDomain, const QString& domain)
{
    Reading reading;
    if (body.isEmpty())
        return reading;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray() && !document.isObject()) {
        reading.outcome = Reading::Malformed;
        return reading;
    }
    reading.outcome = Reading::Read;
    // array() is empty for a document that is an object, so such a body counts as read, with no
    // entries.
    for (const QJsonValue& element : document.array()) {
        const QJsonObject object = element.toObject();
        const QJsonObject package = object.value(QStringLiteral("package")).toObject();
        // Also skips elements that are not objects, as toObject() turns those into empty ones.
        if (package.isEmpty())
            continue;
        Update::VersionInfo entry;
        entry.title = object.value(QStringLiteral("title")).toString();
        entry.force = object.value(QStringLiteral("force")).toBool();
        entry.version = object.value(QStringLiteral("version")).toString();
        entry.date = QDateTime::fromString(object.value(QStringLiteral("date")).toString(), Qt::ISODate);
        entry.notes = notesIn(object.value(QStringLiteral("notes")).toObject(), language);
        entry.url = moved(package.value(QStringLiteral("url")).toString(), previousDomain, domain);
        entry.backupUrl = moved(package.value(QStringLiteral("backup_url")).toString(), previousDomain, domain);
        entry.length = packageLength(package.value(QStringLiteral("length")));
        // Kept as hexadecimal text. A missing digest leaves it empty, and Updater::download()
        // refuses such an entry.
        entry.sha256 = package.value(QStringLiteral("sha256")).toString().toLatin1();
        entry.installerType = package.value(QStringLiteral("installer_type")).toString() == QLatin1String("bitrock")
            ? Update::BitRock
            : Update::Standard;
        // One address is enough; the updater goes straight to the backup when the main one is
        // empty.
        if (!entry.url.isEmpty() || !entry.backupUrl.isEmpty())
            reading.entries.append(entry);
    }
    return reading;
}

QString packageFileName(const QUrl& url)
{
    if (!url.isValid() || url.hasQuery() || url.hasFragment())
        return QString();
    // Taken encoded, so that an encoded separator is still seen as one once decoded.
    const QString name = QUrl::fromPercentEncoding(url.fileName(QUrl::FullyEncoded).toUtf8());
    // A last segment of "a%2Fb.exe" decodes to "a/b.exe" and is refused here.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return QString();
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.category() == QChar::Other_Control)
            return QString();
    }
    return name;
}

// Compares for difference, not order: with 2.1.0 running, an entry for 2.0.9 counts as newer too.
bool isNewer(const Update::VersionInfo& entry)
{
    return !entry.version.isEmpty() && entry.version != QCoreApplication::applicationVersion();
}

} // namespace UpdateFeed
