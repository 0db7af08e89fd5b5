#include "sim/partialfiles.h"

#include "sim/logging.h"

#include <QDir>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

namespace nuvv::sim {

namespace {

QMutex journalLock;

// The temporaries of this process's live sessions.
QSet<QString>& liveFiles()
{
    static QSet<QString> files;
    return files;
}

// One path a line, percent-encoded: a name holding a line break stays one entry.
QStringList readJournal()
{
    QFile journal(PartialFiles::journalPath());
    if (!journal.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QByteArray& line : journal.readAll().split('\n')) {
        if (!line.isEmpty())
            paths.append(QString::fromUtf8(QByteArray::fromPercentEncoding(line)));
    }
    return paths;
}

// The journal lies in a folder others may write: a line is trusted only when it names
// what a session of this engine makes, a regular file under a temporary name
// ("<name>.XXXXXX") inside the download folder.
bool isOwnTemporary(const QString& path)
{
    static const QRegularExpression temporaryName(QStringLiteral("^.+\\.[A-Za-z0-9]{6}$"));
    const QFileInfo info(path);
    if (!info.isAbsolute() || QDir::cleanPath(path) != path || info.isSymLink() || !info.isFile()
        || !temporaryName.match(info.fileName()).hasMatch())
        return false;
    const QString downloads = QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                                  .canonicalFilePath();
    const QString folder = info.dir().canonicalPath();
    return !downloads.isEmpty() && !folder.isEmpty()
        && (folder == downloads || folder.startsWith(downloads + QLatin1Char('/')));
}

// Called with the lock held.
void writeJournal()
{
    const QString path = PartialFiles::journalPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile journal(path);
    QStringList paths(liveFiles().cbegin(), liveFiles().cend());
    paths.sort();
    QByteArrayList lines;
    for (const QString& file : qAsConst(paths))
        lines.append(file.toUtf8().toPercentEncoding("/"));
    if (!journal.open(QIODevice::WriteOnly) || journal.write(lines.join('\n')) < 0 || !journal.commit())
        qCWarning(lcEngine) << "Cannot note the files being received in" << path;
}

void forget(const QString& temporary)
{
    QMutexLocker locker(&journalLock);
    liveFiles().remove(temporary);
    writeJournal();
}

} // namespace

std::unique_ptr<QTemporaryFile> PartialFiles::create(const QString& finalPath)
{
    auto file = std::make_unique<QTemporaryFile>(finalPath + QStringLiteral(".XXXXXX"));
    file->setAutoRemove(false);
    if (!file->open())
        return nullptr;
    QMutexLocker locker(&journalLock);
    liveFiles().insert(file->fileName());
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
    const QStringList noted = readJournal();
    for (const QString& temporary : noted) {
        if (liveFiles().contains(temporary) || !QFileInfo::exists(temporary))
            continue;
        if (!isOwnTemporary(temporary))
            qCWarning(lcEngine) << "Left alone a noted file that is no file being received" << temporary;
        else if (!QFile::remove(temporary))
            qCWarning(lcEngine) << "Cannot remove a partly received file" << temporary;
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
