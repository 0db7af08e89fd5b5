#pragma once

#include <KArchive>
#include <KArchiveDirectory>
#include <KArchiveFile>

#include <QBuffer>
#include <QMap>

// Every file entry at the top of an archive held in `bytes` (KZip, K7Zip): name → content;
// empty when it does not open.
template <typename Archive>
QMap<QString, QByteArray> archiveEntries(const QByteArray& bytes)
{
    QMap<QString, QByteArray> entries;
    QBuffer buffer;
    buffer.setData(bytes);
    Archive archive(&buffer);
    if (!archive.open(QIODevice::ReadOnly))
        return entries;
    for (const QString& name : archive.directory()->entries()) {
        if (const auto* file = dynamic_cast<const KArchiveFile*>(archive.directory()->entry(name)))
            entries.insert(name, file->data());
    }
    return entries;
}
