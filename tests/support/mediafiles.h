#pragma once

#include "storage/privatesessionevent.h"

#include "sim/datetime.h"
#include "sim/jid.h"
#include "sim/privatesessionnotification.h"

#include <QByteArray>
#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

namespace NuvvTest {

// A picture of random noise: it barely compresses, so its encoded size follows its area.
inline QImage noiseImage(int width, int height, quint32 seed = 1)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

inline QByteArray encodedImage(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Bytes of a fixed pattern that does not repeat within a short distance.
inline QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Lower-case hexadecimal, as cloud checksums are written.
inline QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A two-frame GIF, red then blue, made by ImageMagick; false when it cannot be made.
inline bool writeTwoFrameGif(const QString& path, int width, int height)
{
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    return QProcess::execute(QStringLiteral("convert"),
                             {QStringLiteral("-size"), size, QStringLiteral("xc:red"), QStringLiteral("-size"), size,
                              QStringLiteral("xc:blue"), path})
        == 0;
}

// The private session of the conversation with `peer` as the engine reports it while
// it runs and keeps the conversation's media apart (mode 14), or with another `mode`.
inline EventStorage::PrivateSessionEvent runningPrivateSession(const QString& peer, const QString& me, int mode = 14)
{
    nuvv::sim::PrivateSessionNotification notification;
    notification.setId("media-session");
    notification.setConversation(nuvv::sim::jid(peer).get());
    notification.setAuthor(nuvv::sim::jid(me + QStringLiteral("/desktop")).get());
    notification.setRecipient(nuvv::sim::jid(peer + QStringLiteral("/phone")).get());
    notification.setTime(nuvv::sim::time(QDateTime(QDate(2026, 5, 31), QTime(9, 30), Qt::UTC)).get());
    notification.setState(EventStorage::PrivateSessionEvent::Accepted);
    notification.setMode(mode);
    return EventStorage::PrivateSessionEvent(&notification);
}

} // namespace NuvvTest
