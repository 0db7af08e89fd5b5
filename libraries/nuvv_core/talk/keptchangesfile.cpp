/*
 * Loads and saves a list of changes as one encrypted JSON document. read() takes the raw bytes
 * through readBytes(), decrypts and parses them, falls back on the older-form callback, filters
 * with the caller's test, and copies the file aside when something was refused. write() goes the
 * other way through encoded() and swaps the result in with a rename. Both ways of setting damage
 * aside share claimAsideName(), which walks the candidate names while a callback does the
 * claiming.
 */
#include "talk/keptchangesfile.h"

#include "util/logging.h"
#include "util/streamcipherencryption.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talk {

namespace {

const QLatin1String keptChangesKey("changes");
const QLatin1String keptKindKey("kind");
const QLatin1String keptIdKey("id");
const QLatin1String keptPayloadKey("payload");
const QLatin1String keptOrderKey("order");

// Names tried for a damaged copy before giving up: far more than a user ever collects.
constexpr int maxAsideNames = 1000;

// Loops because write() may take fewer bytes than it is given. The fsync at the end makes success
// mean more than a copy in the kernel's cache.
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

// A missing or mistyped field reads as an empty value, so the fields are filled first and judged
// together at the end. An empty payload object passes, a payload of another type does not, and a
// missing order reads as 0.
bool readChange(const QJsonValue& value, KeptChange* change)
{
    const QJsonObject json = value.toObject();
    change->kind = json.value(keptKindKey).toString();
    change->id = json.value(keptIdKey).toString();
    change->payload = json.value(keptPayloadKey).toObject();
    change->order = qint64(json.value(keptOrderKey).toDouble());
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
    if (damagedFound)
        *damagedFound = false;
    if (m_path.isEmpty())
        return {};
    QByteArray bytes;
    switch (readBytes(&bytes)) {
    case Missing:
        return {};
    case Unreadable: {
        if (damagedFound)
            *damagedFound = true;
        const QString aside = moveAside();
        if (aside.isEmpty())
            qCWarning(lcCore) << "The kept changes" << m_path << "are not a file that reads, and cannot be set aside";
        else
            qCWarning(lcCore) << "The kept changes" << m_path << "are not a file that reads; it is kept as" << aside;
        return {};
    }
    case Read:
        break;
    }
    // A file of zero bytes counts as holding no changes, not as damage.
    if (bytes.isEmpty())
        return {};
    QList<KeptChange> read;
    bool damaged = false;
    const QJsonObject document = QJsonDocument::fromJson(decrypted(bytes)).object();
    // The array under its key marks the current form, even when it is empty. Bytes that do not
    // decrypt parse to an empty object and land in the other branch, where the callback gets them
    // raw, still undecrypted.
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
    // Changes of either form pass the caller's test here; one refusal marks the whole file for
    // setting aside, though the others are still returned.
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
        // Removed only once the copy exists. When some changes did read, the original stays in
        // place until the next write() replaces it.
        QFile::remove(m_path);
    } else {
        qCWarning(lcCore) << "Some changes kept in" << m_path << "do not read; the file is kept as" << aside
                          << "and the" << changes.size() << "that read go on";
    }
    return changes;
}

// Neither a link nor a pipe is followed or waited on, and no more is read than a kept file
// can hold: what stands at the path that is not such a file never reads.
KeptChangesFile::Reading KeptChangesFile::readBytes(QByteArray* bytes) const
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A link at the path fails with ELOOP because of O_NOFOLLOW, so it is Unreadable and gets
    // moved aside; only ENOENT means there is nothing to read.
    if (fd < 0)
        return errno == ENOENT ? Missing : Unreadable;
    struct stat status;
    // Checked on the open descriptor rather than the path, so the answer is about the very file
    // that is read below.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxBytes) {
        ::close(fd);
        return Unreadable;
    }
    // One byte more than the bound tells a file that grew past it meanwhile.
    bytes->resize(int(status.st_size) + 1);
    qint64 done = 0;
    while (done < bytes->size()) {
        const ssize_t got = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return Unreadable;
        }
        if (got == 0)
            break;
        done += got;
        if (done > maxBytes) {
            ::close(fd);
            return Unreadable;
        }
        // A full buffer means the file has grown since fstat(), so it doubles, up to the bound
        // plus one byte: a file first seen at 100 bytes gets 101, then 202 once all 101 are
        // filled.
        if (done == bytes->size())
            bytes->resize(int(std::min<qint64>(qint64(bytes->size()) * 2, maxBytes + 1)));
    }
    ::close(fd);
    bytes->resize(int(done));
    return Read;
}

bool KeptChangesFile::write(const QList<KeptChange>& changes) const
{
    if (m_path.isEmpty())
        return false;
    // An empty list is stored as no file at all, and a file that was already absent counts as
    // success.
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
    // flush() empties Qt's buffer into the kernel and fsync() pushes it to disk, both before the
    // rename; otherwise a crash could leave the final name on incomplete contents.
    const bool written = next.write(bytes) == bytes.size() && next.flush() && ::fsync(next.handle()) == 0;
    next.close();
    // rename() replaces a link at the path itself, never what it names.
    if (!written || std::rename(QFile::encodeName(next.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0) {
        qCWarning(lcCore) << "Cannot write the kept changes" << m_path << std::strerror(errno);
        return false;
    }
    // Until here auto-removal deletes the temporary file on a failed return; after the rename it
    // is the kept file and must stay.
    next.setAutoRemove(false);
    return true;
}

QByteArray KeptChangesFile::encoded(const QList<KeptChange>& changes)
{
    QJsonArray array;
    for (const KeptChange& change : changes) {
        QJsonObject json{{keptKindKey, change.kind}, {keptIdKey, change.id}, {keptPayloadKey, change.payload}};
        // An order of 0 is left out and reads back as 0. Others travel as doubles, exact for whole
        // numbers up to 2^53.
        if (change.order > 0)
            json.insert(keptOrderKey, double(change.order));
        array.append(json);
    }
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
    return claimAsideName([&bytes](const QByteArray& aside) {
        const int fd = ::open(aside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == EEXIST ? NameTaken : Failed;
        const bool written = writeAll(fd, bytes);
        ::close(fd);
        // A partial copy is deleted, so that it cannot pass for the whole file.
        if (!written) {
            ::unlink(aside.constData());
            return Failed;
        }
        return Claimed;
    });
}

// What stands at the path goes itself, a link or a pipe included, never over a name held.
QString KeptChangesFile::moveAside() const
{
    const QByteArray path = QFile::encodeName(m_path);
    return claimAsideName([&path](const QByteArray& aside) {
        // RENAME_NOREPLACE makes the check for a free name and the rename one step, so nothing can
        // take the name in between.
        if (::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE) == 0)
            return Claimed;
        return errno == EEXIST ? NameTaken : Failed;
    });
}

QString KeptChangesFile::claimAsideName(const std::function<Claim(const QByteArray& aside)>& claim) const
{
    // Tries ".damaged", then ".damaged-2", ".damaged-3" and so on up to 1000. A taken name leads
    // to the next, while another error ends the search at once with an empty result.
    for (int n = 1; n <= maxAsideNames; ++n) {
        QString aside = m_path + QLatin1String(".damaged");
        if (n > 1)
            aside += QStringLiteral("-%1").arg(n);
        switch (claim(QFile::encodeName(aside))) {
        case Claimed:
            return aside;
        case NameTaken:
            continue;
        case Failed:
            return QString();
        }
    }
    return QString();
}

} // namespace talk
