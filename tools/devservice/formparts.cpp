/*
 * Checks the file parts of an upload form and writes files to a folder. Apart from
 * requireFewParts(), which raises an error, the functions report failure by their return value and
 * leave the answer to the caller. keepFiles() relies on storedNames() so that files of one name do
 * not overwrite each other.
 */
#include "formparts.h"

#include "resterror.h"

#include <KZip>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>

#include <zlib.h>

namespace FormParts {

// The first part wins when a name repeats. The pointer goes into request.parts and holds only
// while that list is unchanged; null means no such part.
const NuvvTest::LoggedPart* find(const NuvvTest::LoggedRequest& request, const QByteArray& name)
{
    for (const NuvvTest::LoggedPart& part : request.parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

void requireFewParts(const NuvvTest::LoggedRequest& request)
{
    if (request.parts.size() > maxParts)
        RestError::raise(413, QStringLiteral("the form has more than %1 parts").arg(maxParts));
}

bool zipReadsBack(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    KZip zip(&buffer);
    if (!zip.open(QIODevice::ReadOnly))
        return false;
    // Read in pieces and never past what an entry claims, nor past the bound in all: a
    // small archive may claim or hold gigabytes.
    qint64 left = maxInflatedSize;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    // A work list instead of recursion, so deeply nested folders do not deepen the call stack.
    QList<const KArchiveDirectory*> folders{zip.directory()};
    while (!folders.isEmpty()) {
        const KArchiveDirectory* folder = folders.takeFirst();
        for (const QString& name : folder->entries()) {
            const KArchiveEntry* entry = folder->entry(name);
            if (entry->isDirectory()) {
                folders << static_cast<const KArchiveDirectory*>(entry);
                continue;
            }
            const auto* file = static_cast<const KZipFileEntry*>(entry);
            if (file->size() > left)
                return false;
            const std::unique_ptr<QIODevice> device(file->createDevice());
            if (!device)
                return false;
            uLong crc = ::crc32(0, nullptr, 0);
            qint64 total = 0;
            qint64 read = 0;
            // Asks for one byte more than the entry still claims, to notice one that holds more.
            // For a claim of 100 the first read asks for 101: getting 101 refuses the archive,
            // getting 100 leads to a read of 1 that must find the end.
            while ((read = device->read(piece.data(), qMin<qint64>(piece.size(), file->size() - total + 1))) > 0) {
                total += read;
                if (total > file->size())
                    return false;
                crc = ::crc32(crc, reinterpret_cast<const Bytef*>(piece.constData()), uInt(read));
            }
            if (read < 0 || total != file->size() || crc != file->crc32())
                return false;
            left -= total;
        }
    }
    return true;
}

bool safeFileName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\') && name != "." && name != "..";
}

// Keeps order and length, so results pair with the input by index. "a.zip", "a.zip", "a.zip (2)"
// become "a.zip", "a.zip (2)", "a.zip (2) (2)".
QStringList storedNames(const QStringList& names)
{
    QStringList stored;
    QSet<QString> used;
    for (const QString& wanted : names) {
        QString name = wanted;
        for (int n = 2; used.contains(name); ++n)
            name = QStringLiteral("%1 (%2)").arg(wanted).arg(n);
        used.insert(name);
        stored.append(name);
    }
    return stored;
}

// Names must already be plain file names, as nothing here checks them. A failure removes the whole
// folder with anything it held before, so each call needs a folder of its own.
bool keepFiles(const QString& folder, const QList<QPair<QString, QByteArray>>& files)
{
    QDir dir(folder);
    bool written = dir.mkpath(QStringLiteral("."));
    QStringList names;
    for (const auto& file : files)
        names.append(file.first);
    names = storedNames(names);
    for (int i = 0; i < files.size() && written; ++i) {
        QFile out(dir.filePath(names.at(i)));
        written = out.open(QIODevice::WriteOnly) && out.write(files.at(i).second) == files.at(i).second.size();
    }
    if (!written)
        dir.removeRecursively();
    return written;
}

} // namespace FormParts
