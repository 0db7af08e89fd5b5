#include "sim/partialfiles.h"

#include "sim/logging.h"

#include <QDir>
#include <QMutex>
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

QStringList readJournal()
{
    QFile journal(PartialFiles::journalPath());
    if (!journal.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(journal.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Called with the lock held.
void writeJournal()
{
    const QString path = PartialFiles::journalPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile journal(path);
    QStringList lines(liveFiles().cbegin(), liveFiles().cend());
    lines.sort();
    if (!journal.open(QIODevice::WriteOnly) || journal.write(lines.join(QLatin1Char('\n')).toUtf8()) < 0
        || !journal.commit())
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
        if (!liveFiles().contains(temporary) && QFile::exists(temporary) && !QFile::remove(temporary))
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
