#include "formparts.h"

#include <KZip>

#include <QBuffer>

#include <zlib.h>

namespace FormParts {

const NuvvTest::LoggedPart* find(const NuvvTest::LoggedRequest& request, const QByteArray& name)
{
    for (const NuvvTest::LoggedPart& part : request.parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

bool zipReadsBack(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    KZip zip(&buffer);
    if (!zip.open(QIODevice::ReadOnly))
        return false;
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
            const QByteArray data = file->data();
            if (data.size() != file->size()
                || ::crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())) != file->crc32())
                return false;
        }
    }
    return true;
}

bool safeFileName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\') && name != "." && name != "..";
}

} // namespace FormParts
