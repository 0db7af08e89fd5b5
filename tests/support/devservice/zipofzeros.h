#pragma once

#include <KZip>

#include <QBuffer>
#include <QByteArray>
#include <QString>

// A whole ZIP of one entry of `mebibytes` MiB of zeros: a few hundred kilobytes that take
// the service a while to check. Written in pieces, so the test never holds it inflated.
inline QByteArray zipOfZeros(const QString& name, int mebibytes)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    KZip zip(&buffer);
    if (!zip.open(QIODevice::WriteOnly))
        return {};
    const QByteArray zeros(1024 * 1024, '\0');
    const qint64 size = mebibytes * qint64(zeros.size());
    if (!zip.prepareWriting(name, QString(), QString(), size))
        return {};
    for (int i = 0; i < mebibytes; ++i)
        zip.writeData(zeros.constData(), zeros.size());
    zip.finishWriting(size);
    zip.close();
    return bytes;
}
