#include "talk/keptchangesfile.h"

#include "util/logging.h"
#include "util/streamcipherencryption.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace talk {

namespace {

const QLatin1String keptChangesKey("changes");
const QLatin1String keptKindKey("kind");
const QLatin1String keptIdKey("id");
const QLatin1String keptPayloadKey("payload");

// Names tried for a damaged copy before giving up: far more than a user ever collects.
constexpr int maxAsideNames = 1000;

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return ::fsync(fd) == 0;
}

bool readChange(const QJsonValue& value, KeptChange* change)
{
    const QJsonObject json = value.toObject();
    change->kind = json.value(keptKindKey).toString();
    change->id = json.value(keptIdKey).toString();
    change->payload = json.value(keptPayloadKey).toObject();
    return !change->kind.isEmpty() && !change->id.isEmpty() && json.value(keptPayloadKey).isObject();
}

} // namespace

KeptChangesFile::KeptChangesFile(const QString& path, OlderForm olderForm)
    : m_path(path)
    , m_olderForm(std::move(olderForm))
{
}

QList<KeptChange> KeptChangesFile::read(const Accepts& accepts, bool* damagedFound) const
{
    QFile file(m_path);
    if (m_path.isEmpty() || !file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << "Cannot read the kept changes" << m_path << file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty())
        return {};
    QList<KeptChange> read;
    bool damaged = false;
    const QJsonObject document = QJsonDocument::fromJson(decrypted(bytes)).object();
    if (document.value(keptChangesKey).isArray()) {
        for (const QJsonValue& value : document.value(keptChangesKey).toArray()) {
            KeptChange change;
            if (readChange(value, &change))
                read.append(change);
            else
                damaged = true;
        }
    } else if (!m_olderForm || !m_olderForm(bytes, &read, &damaged)) {
        damaged = true;
    }
    QList<KeptChange> changes;
    for (const KeptChange& change : qAsConst(read)) {
        if (!accepts || accepts(change))
            changes.append(change);
        else
            damaged = true;
    }
    if (damagedFound)
        *damagedFound = damaged;
    if (!damaged)
        return changes;
    // The next write keeps only what reads: the whole file goes aside first.
    const QString aside = setAside(bytes);
    if (aside.isEmpty()) {
        qCWarning(lcCore) << "Some changes kept in" << m_path << "do not read, and the file cannot be set aside";
    } else if (changes.isEmpty()) {
        qCWarning(lcCore) << "The changes kept in" << m_path << "do not read; the file is kept as" << aside
                          << "and nothing of it is sent";
        QFile::remove(m_path);
    } else {
        qCWarning(lcCore) << "Some changes kept in" << m_path << "do not read; the file is kept as" << aside
                          << "and the" << changes.size() << "that read go on";
    }
    return changes;
}

bool KeptChangesFile::write(const QList<KeptChange>& changes) const
{
    if (m_path.isEmpty())
        return false;
    if (changes.isEmpty()) {
        // A link in its place goes, not what it names.
        if (!QFile::remove(m_path) && QFile::exists(m_path)) {
            qCWarning(lcCore) << "Cannot remove the kept changes" << m_path;
            return false;
        }
        return true;
    }
    const QByteArray bytes = encoded(changes);
    if (bytes.isEmpty()) {
        qCWarning(lcCore) << "Cannot encrypt the kept changes" << m_path;
        return false;
    }
    // A fresh name, made by this very open: no link nor earlier file can stand there.
    QTemporaryFile next(m_path + QLatin1String(".XXXXXX"));
    if (!next.open()) {
        qCWarning(lcCore) << "Cannot write the kept changes" << m_path << next.errorString();
        return false;
    }
    const bool written = next.write(bytes) == bytes.size() && next.flush() && ::fsync(next.handle()) == 0;
    next.close();
    // rename() replaces a link at the path itself, never what it names.
    if (!written || std::rename(QFile::encodeName(next.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0) {
        qCWarning(lcCore) << "Cannot write the kept changes" << m_path << std::strerror(errno);
        return false;
    }
    next.setAutoRemove(false);
    return true;
}

QByteArray KeptChangesFile::encoded(const QList<KeptChange>& changes)
{
    QJsonArray array;
    for (const KeptChange& change : changes)
        array.append(QJsonObject{{keptKindKey, change.kind}, {keptIdKey, change.id}, {keptPayloadKey, change.payload}});
    const QByteArray json = QJsonDocument(QJsonObject{{keptChangesKey, array}}).toJson(QJsonDocument::Compact);
    StreamCipherEncryption cipher(StreamCipherEncryption::Encrypt, StreamCipherEncryption::Aes128Cbc);
    bool encrypted = false;
    const QByteArray bytes = cipher.encrypt(json, &encrypted);
    return encrypted ? bytes : QByteArray();
}

QByteArray KeptChangesFile::decrypted(const QByteArray& bytes)
{
    StreamCipherEncryption cipher(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
    bool ok = false;
    const QByteArray json = cipher.decrypt(bytes, &ok);
    return ok ? json : QByteArray();
}

// O_EXCL takes only a name that nothing holds, a link (even a dangling one) included.
QString KeptChangesFile::setAside(const QByteArray& bytes) const
{
    for (int n = 1; n <= maxAsideNames; ++n) {
        QString aside = m_path + QLatin1String(".damaged");
        if (n > 1)
            aside += QStringLiteral("-%1").arg(n);
        const int fd = ::open(QFile::encodeName(aside).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return QString();
        const bool written = writeAll(fd, bytes);
        ::close(fd);
        if (!written) {
            QFile::remove(aside);
            return QString();
        }
        return aside;
    }
    return QString();
}

} // namespace talk
