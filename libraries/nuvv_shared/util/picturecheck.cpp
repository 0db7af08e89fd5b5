#include "util/picturecheck.h"

#include "util/logging.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <zlib.h>

namespace {

// Deflate turns a bit into at most 258 bytes: a stream expands at most 1032 times.
constexpr qint64 deflateRatio = 1032;
// LZW turns a 12-bit code into at most 4096 pixels.
constexpr qint64 lzwRatio = 4096 * 8 / 12 + 1;
// Headers and the shortest streams.
constexpr qint64 slack = 4096;

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// Reads pieces of a device by offset from where it stood, and puts it back when done.
class Reader
{
public:
    explicit Reader(QIODevice* device)
        : m_device(device)
        , m_start(device->pos())
        , m_size(device->size() - m_start)
    {
    }
    ~Reader() { m_device->seek(m_start); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    qint64 size() const { return m_size; }
    // `length` bytes at `offset`; fewer when the content ends.
    QByteArray at(qint64 offset, qint64 length)
    {
        if (offset < 0 || offset >= m_size || !m_device->seek(m_start + offset))
            return QByteArray();
        return m_device->read(qMin(length, m_size - offset));
    }

private:
    QIODevice* m_device;
    qint64 m_start;
    qint64 m_size;
};

quint32 bigEndian32(const QByteArray& bytes, int offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

// The first bytes a zlib stream inflates to, at most `wanted`.
QByteArray inflateStart(const QByteArray& stream, int wanted)
{
    QByteArray out(wanted, '\0');
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return QByteArray();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(wanted);
    inflate(&z, Z_SYNC_FLUSH);
    out.truncate(int(z.total_out));
    inflateEnd(&z);
    return out;
}

int pngChannels(int colorType)
{
    switch (colorType) {
    case 0: // grey
    case 3: // palette
        return 1;
    case 4: // grey and alpha
        return 2;
    case 2: // RGB
        return 3;
    case 6: // RGBA
        return 4;
    default:
        return 0;
    }
}

bool plausiblePng(Reader& reader)
{
    qint64 offset = pngSignature.size();
    qint64 imageData = 0;
    quint32 width = 0;
    quint32 height = 0;
    int bitsPerPixel = 0;
    bool sawHeader = false;
    while (offset + 8 <= reader.size()) {
        const QByteArray head = reader.at(offset, 8);
        if (head.size() < 8)
            return false;
        const quint32 length = bigEndian32(head, 0);
        const QByteArray type = head.mid(4, 4);
        // Decoders allocate a chunk's declared length before they read it.
        if (length > 0x7fffffffu || offset + 12 + qint64(length) > reader.size()) {
            qCWarning(lcShared) << "Refusing a PNG whose" << type << "chunk declares" << length
                                << "bytes beyond its data";
            return false;
        }
        if (type == "IHDR") {
            const QByteArray header = reader.at(offset + 8, 13);
            if (length != 13 || header.size() != 13)
                return false;
            width = bigEndian32(header, 0);
            height = bigEndian32(header, 4);
            bitsPerPixel = pngChannels(header.at(9)) * quint8(header.at(8));
            sawHeader = true;
        } else if (type == "IDAT") {
            imageData += length;
        } else if (type == "iCCP" || type == "zTXt" || type == "iTXt") {
            // A profile declares its own length in its first four bytes: decoders allocate
            // it before they inflate the rest.
            if (type == "iCCP") {
                const QByteArray chunk = reader.at(offset + 8, qMin<qint64>(length, 1024));
                const int nameEnd = chunk.indexOf('\0');
                const QByteArray profile = nameEnd < 0 ? QByteArray() : inflateStart(chunk.mid(nameEnd + 2), 4);
                if (profile.size() == 4 && bigEndian32(profile, 0) > qint64(length) * deflateRatio + slack) {
                    qCWarning(lcShared) << "Refusing a PNG whose colour profile declares" << bigEndian32(profile, 0)
                                        << "bytes from" << length;
                    return false;
                }
            }
        } else if (type == "IEND") {
            break;
        }
        offset += 12 + qint64(length);
    }
    if (!sawHeader)
        return false;
    const qint64 pixelBytes = qint64(height) * ((qint64(width) * bitsPerPixel + 7) / 8);
    if (pixelBytes > imageData * deflateRatio + slack) {
        qCWarning(lcShared) << "Refusing a PNG that declares" << width << "x" << height << "pixels from" << imageData
                            << "bytes of image data";
        return false;
    }
    return true;
}

// The bytes of the sub-blocks from `offset` on; `offset` moves past their terminator.
// -1 when the blocks run past the content.
qint64 gifSubBlocks(Reader& reader, qint64& offset)
{
    qint64 total = 0;
    for (;;) {
        const QByteArray size = reader.at(offset, 1);
        if (size.isEmpty())
            return -1;
        const int length = quint8(size.at(0));
        offset += 1 + length;
        if (length == 0)
            return total;
        total += length;
    }
}

bool plausibleGif(Reader& reader)
{
    const QByteArray screen = reader.at(6, 7);
    if (screen.size() < 7)
        return false;
    const qint64 screenPixels = qint64(qFromLittleEndian<quint16>(screen.constData()))
        * qFromLittleEndian<quint16>(screen.constData() + 2);
    qint64 offset = 13;
    const quint8 flags = quint8(screen.at(4));
    if (flags & 0x80)
        offset += 3 * (qint64(1) << ((flags & 7) + 1));
    qint64 imageData = 0;
    bool sawImage = false;
    while (offset < reader.size()) {
        const QByteArray kind = reader.at(offset, 1);
        if (kind.isEmpty() || kind.at(0) == ';')
            break;
        if (kind.at(0) == '!') {
            offset += 2;
            if (gifSubBlocks(reader, offset) < 0)
                break;
            continue;
        }
        if (kind.at(0) != ',')
            break;
        const QByteArray descriptor = reader.at(offset + 1, 9);
        if (descriptor.size() < 9)
            break;
        const qint64 framePixels = qint64(qFromLittleEndian<quint16>(descriptor.constData() + 4))
            * qFromLittleEndian<quint16>(descriptor.constData() + 6);
        offset += 10;
        const quint8 frameFlags = quint8(descriptor.at(8));
        if (frameFlags & 0x80)
            offset += 3 * (qint64(1) << ((frameFlags & 7) + 1));
        offset += 1; // the LZW code size
        const qint64 data = gifSubBlocks(reader, offset);
        if (data < 0 || framePixels > data * lzwRatio + slack) {
            qCWarning(lcShared) << "Refusing a GIF frame of" << framePixels << "pixels from" << qMax<qint64>(data, 0)
                                << "bytes";
            return false;
        }
        imageData += data;
        sawImage = true;
    }
    // Decoders make a picture of the screen's size for the first frame.
    if (sawImage && screenPixels > imageData * lzwRatio + slack) {
        qCWarning(lcShared) << "Refusing a GIF whose screen of" << screenPixels << "pixels its frames cannot fill";
        return false;
    }
    return true;
}

} // namespace

bool PictureCheck::isPlausible(QIODevice* device)
{
    if (!device || !device->isOpen() || device->isSequential())
        return true;
    Reader reader(device);
    const QByteArray start = reader.at(0, 8);
    if (start == pngSignature)
        return plausiblePng(reader);
    if (start.startsWith("GIF87a") || start.startsWith("GIF89a"))
        return plausibleGif(reader);
    return true;
}

bool PictureCheck::isPlausible(const QByteArray& data)
{
    QByteArray copy(data);
    QBuffer buffer(&copy);
    return !buffer.open(QIODevice::ReadOnly) || isPlausible(&buffer);
}

bool PictureCheck::isPlausibleFile(const QString& path)
{
    QFile file(path);
    return !file.open(QIODevice::ReadOnly) || isPlausible(&file);
}
