#include "sim/partialfiles.h"

#include "sim/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace nuvv::sim {

namespace {

const QString pathKey = QStringLiteral("path");
const QString deviceKey = QStringLiteral("device");
const QString inodeKey = QStringLiteral("inode");
const QString bornKey = QStringLiteral("born");

// What tells the file a session made from any other, whatever name it has then: its
// device and inode, and its birth time where the file system keeps one (the inode of a
// removed file may come back for a new one).
struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bornNs = -1;

    bool operator==(const Identity& other) const
    {
        return device == other.device && inode == other.inode && bornNs == other.bornNs;
    }
};

// A regular file's identity, without following a symbolic link; false for anything else.
bool identify(int folder, const char* path, int flags, Identity* identity)
{
    struct statx status = {};
    if (statx(folder, path, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &status) != 0
        || !(status.stx_mask & STATX_TYPE) || !S_ISREG(status.stx_mode))
        return false;
    identity->device = makedev(status.stx_dev_major, status.stx_dev_minor);
    identity->inode = status.stx_ino;
    identity->bornNs =
        (status.stx_mask & STATX_BTIME) ? qint64(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec : -1;
    return true;
}

// One line of the journal. Lines of its older form name a path alone, percent-encoded:
// nothing tells what the file was then, so it is never taken for one made here.
struct Noted
{
    QString path;
    Identity identity;
    bool identified = false;

    static Noted fromLine(const QByteArray& line)
    {
        Noted noted;
        if (!line.startsWith('{')) {
            noted.path = QString::fromUtf8(QByteArray::fromPercentEncoding(line));
            return noted;
        }
        const QJsonObject fields = QJsonDocument::fromJson(line).object();
        bool device = false;
        bool inode = false;
        bool born = false;
        noted.path = fields.value(pathKey).toString();
        noted.identity.device = fields.value(deviceKey).toString().toULongLong(&device);
        noted.identity.inode = fields.value(inodeKey).toString().toULongLong(&inode);
        noted.identity.bornNs = fields.value(bornKey).toString().toLongLong(&born);
        noted.identified = !noted.path.isEmpty() && device && inode && born;
        return noted;
    }

    // One JSON object a line: a name holding a line break stays one entry.
    QByteArray toLine() const
    {
        const QJsonObject fields{{pathKey, path},
                                 {deviceKey, QString::number(identity.device)},
                                 {inodeKey, QString::number(identity.inode)},
                                 {bornKey, QString::number(identity.bornNs)}};
        return QJsonDocument(fields).toJson(QJsonDocument::Compact);
    }
};

QMutex journalLock;

// The temporaries of this process's live sessions, by path.
QHash<QString, Identity>& liveFiles()
{
    static QHash<QString, Identity> files;
    return files;
}

// Leftovers that could not be removed: tried again at the next start.
QHash<QString, Identity>& stuckLeftovers()
{
    static QHash<QString, Identity> files;
    return files;
}

QList<Noted> readJournal()
{
    QFile journal(PartialFiles::journalPath());
    // Only the engine's own file is its journal, never one a link points to.
    if (QFileInfo(journal).isSymLink() || !journal.open(QIODevice::ReadOnly))
        return {};
    QList<Noted> noted;
    for (const QByteArray& line : journal.readAll().split('\n')) {
        if (!line.isEmpty())
            noted.append(Noted::fromLine(line));
    }
    return noted;
}

// Called with the lock held.
void writeJournal()
{
    const QString path = PartialFiles::journalPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QMap<QString, Identity> files;
    for (const auto* noted : {&liveFiles(), &stuckLeftovers()}) {
        for (auto file = noted->cbegin(); file != noted->cend(); ++file)
            files.insert(file.key(), file.value());
    }
    QByteArrayList lines;
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        lines.append(Noted{file.key(), file.value(), true}.toLine());
    // A link in the journal's place would have its target written over.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    QSaveFile journal(path);
    if (!journal.open(QIODevice::WriteOnly) || journal.write(lines.join('\n')) < 0 || !journal.commit())
        qCWarning(lcEngine) << "Cannot note the files being received in" << path;
}

void forget(const QString& temporary)
{
    QMutexLocker locker(&journalLock);
    liveFiles().remove(temporary);
    writeJournal();
}

// Whether the path has the form of a temporary made here, "<final name>.~XXXXXX", written as
// it was made: absolute, without "." or "..". A line that copies the identity of some file
// the user keeps names no such path.
bool namesOwnTemporary(const QString& path)
{
    static const QRegularExpression temporaryName(QStringLiteral("\\.~[A-Za-z0-9]{6}$"));
    const QFileInfo file(path);
    return file.isAbsolute() && QDir::cleanPath(path) == path && temporaryName.match(file.fileName()).hasMatch();
}

// Removes what a noted line names when it is the very file a session made.
void removeLeftover(const Noted& noted)
{
    const QByteArray path = QFile::encodeName(noted.path);
    Identity found;
    if (!identify(AT_FDCWD, path.constData(), 0, &found)) {
        if (QFileInfo(noted.path).isSymLink() || QFileInfo::exists(noted.path))
            qCWarning(lcEngine) << "Left alone a noted path that is no file being received" << noted.path;
        return;
    }
    if (!noted.identified || !namesOwnTemporary(noted.path) || !(found == noted.identity)) {
        qCWarning(lcEngine) << "Left alone a noted file that is not the one being received there" << noted.path;
        return;
    }
    if (!QFile::remove(noted.path)) {
        qCWarning(lcEngine) << "Cannot remove a partly received file" << noted.path;
        stuckLeftovers().insert(noted.path, noted.identity);
    }
}

} // namespace

std::unique_ptr<QTemporaryFile> PartialFiles::create(const QString& finalPath)
{
    // A mark no ordinary extension has: the random part alone would pass for ".backup".
    auto file = std::make_unique<QTemporaryFile>(finalPath + QStringLiteral(".~XXXXXX"));
    file->setAutoRemove(false);
    if (!file->open())
        return nullptr;
    Identity identity;
    if (!identify(file->handle(), "", AT_EMPTY_PATH, &identity)) {
        file->remove();
        return nullptr;
    }
    QMutexLocker locker(&journalLock);
    liveFiles().insert(file->fileName(), identity);
    writeJournal();
    return file;
}

bool PartialFiles::keep(std::unique_ptr<QTemporaryFile> file, const QString& finalPath)
{
    const QString temporary = file->fileName();
    file->close();
    // QFile::rename refuses an existing target: a file already there stays as it is.
    const bool kept = file->rename(finalPath);
    if (kept)
        file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                             | QFileDevice::ReadOther);
    else
        QFile::remove(temporary);
    forget(temporary);
    return kept;
}

void PartialFiles::discard(std::unique_ptr<QTemporaryFile> file)
{
    const QString temporary = file->fileName();
    // Removed by name: QFile::remove() keeps a file whose closing failed, as on a full disk.
    file->close();
    QFile::remove(temporary);
    forget(temporary);
}

void PartialFiles::removeLeftovers()
{
    QMutexLocker locker(&journalLock);
    const QList<Noted> noted = readJournal();
    stuckLeftovers().clear();
    for (const Noted& leftover : noted) {
        if (!liveFiles().contains(leftover.path))
            removeLeftover(leftover);
    }
    if (!noted.isEmpty())
        writeJournal();
}

QString PartialFiles::journalPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/nuvvtalk-partial-files");
}

} // namespace nuvv::sim
