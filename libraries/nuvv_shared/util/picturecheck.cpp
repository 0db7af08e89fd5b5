#include "util/picturecheck.h"

#include "util/boundedimage.h"
#include "util/logging.h"
#include "util/scaledpngreader.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QVector>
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

// Qt's GIF and WebP readers make a picture of the whole screen or canvas before the first
// frame is decoded (the WebP reader already when asked for the size).
bool withinBound(qint64 width, qint64 height)
{
    return width <= BoundedImage::maxSide && height <= BoundedImage::maxSide;
}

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
    // The `length` bytes at `offset` of `outer`, as content of their own.
    Reader(Reader& outer, qint64 offset, qint64 length)
        : m_device(outer.m_device)
        , m_start(outer.m_start + offset)
        , m_size(qBound<qint64>(0, qMin(length, outer.m_size - offset), outer.m_size))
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

quint32 littleEndian24(const QByteArray& bytes, int offset)
{
    return quint32(quint8(bytes.at(offset))) | quint32(quint8(bytes.at(offset + 1))) << 8
        | quint32(quint8(bytes.at(offset + 2))) << 16;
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

// The sides a PNG may declare: Qt's reader decodes it whole, the row-by-row reader beyond
// the bound.
struct PngBound
{
    qint64 side;
    qint64 pixels;
};

const PngBound wholePng{BoundedImage::maxSide, qint64(BoundedImage::maxSide) * BoundedImage::maxSide};
const PngBound rowByRowPng{ScaledPngReader::maxSide, ScaledPngReader::maxPixels};

bool plausiblePng(Reader& reader, const PngBound& bound)
{
    if (reader.at(0, 8) != pngSignature)
        return false;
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
            const int depth = quint8(header.at(8));
            bitsPerPixel = pngChannels(header.at(9)) * depth;
            if (bitsPerPixel == 0 || depth > 16 || (depth & (depth - 1)) != 0) {
                qCWarning(lcShared) << "Refusing a PNG of" << depth << "bits of colour type" << int(header.at(9));
                return false;
            }
            if (width > bound.side || height > bound.side || qint64(width) * height > bound.pixels) {
                qCWarning(lcShared) << "Refusing a PNG that declares" << width << "x" << height << "pixels";
                return false;
            }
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
    // A side the screen leaves at 0 is taken from the frames' far edge, offset included: a
    // frame of one pixel far off the corner made a picture of hundreds of megabytes.
    const qint64 declaredWidth = qFromLittleEndian<quint16>(screen.constData());
    const qint64 declaredHeight = qFromLittleEndian<quint16>(screen.constData() + 2);
    qint64 screenWidth = declaredWidth;
    qint64 screenHeight = declaredHeight;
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
        const qint64 left = qFromLittleEndian<quint16>(descriptor.constData());
        const qint64 top = qFromLittleEndian<quint16>(descriptor.constData() + 2);
        const qint64 frameWidth = qFromLittleEndian<quint16>(descriptor.constData() + 4);
        const qint64 frameHeight = qFromLittleEndian<quint16>(descriptor.constData() + 6);
        if (declaredWidth == 0)
            screenWidth = qMax(screenWidth, left + frameWidth);
        if (declaredHeight == 0)
            screenHeight = qMax(screenHeight, top + frameHeight);
        offset += 10;
        const quint8 frameFlags = quint8(descriptor.at(8));
        if (frameFlags & 0x80)
            offset += 3 * (qint64(1) << ((frameFlags & 7) + 1));
        offset += 1; // the LZW code size
        const qint64 data = gifSubBlocks(reader, offset);
        const qint64 framePixels = frameWidth * frameHeight;
        if (data < 0 || framePixels > data * lzwRatio + slack) {
            qCWarning(lcShared) << "Refusing a GIF frame of" << framePixels << "pixels from" << qMax<qint64>(data, 0)
                                << "bytes";
            return false;
        }
        imageData += data;
        sawImage = true;
    }
    if (!withinBound(screenWidth, screenHeight)) {
        qCWarning(lcShared) << "Refusing a GIF of a screen of" << screenWidth << "x" << screenHeight << "pixels";
        return false;
    }
    // Decoders make a picture of the screen's size for the first frame.
    if (sawImage && screenWidth * screenHeight > imageData * lzwRatio + slack) {
        qCWarning(lcShared) << "Refusing a GIF whose screen of" << screenWidth * screenHeight
                            << "pixels its frames cannot fill";
        return false;
    }
    return true;
}

// The sides a WebP chunk declares, {0, 0} for a chunk that declares none; {-1, -1} for an
// image chunk too short to declare its sides.
struct WebpSides
{
    qint64 width = 0;
    qint64 height = 0;
};

WebpSides webpSides(const QByteArray& type, const QByteArray& data)
{
    if (type == "VP8X" || type == "ANMF") {
        const int at = type == "VP8X" ? 4 : 6;
        if (data.size() < at + 6)
            return {-1, -1};
        return {qint64(littleEndian24(data, at)) + 1, qint64(littleEndian24(data, at + 3)) + 1};
    }
    if (type == "VP8 ") {
        if (data.size() < 10)
            return {-1, -1};
        return {qFromLittleEndian<quint16>(data.constData() + 6) & 0x3fff,
                qFromLittleEndian<quint16>(data.constData() + 8) & 0x3fff};
    }
    if (type == "VP8L") {
        if (data.size() < 5)
            return {-1, -1};
        const quint32 bits = qFromLittleEndian<quint32>(data.constData() + 1);
        return {qint64(bits & 0x3fff) + 1, qint64((bits >> 14) & 0x3fff) + 1};
    }
    return {};
}

// Walks the chunks from `offset` to `end`, a frame's inside as the whole file: every side
// declared within the bound, every frame within the canvas.
bool plausibleWebpChunks(Reader& reader, qint64 offset, qint64 end, WebpSides& canvas)
{
    while (offset + 8 <= end) {
        const QByteArray head = reader.at(offset, 8);
        if (head.size() < 8)
            return false;
        const QByteArray type = head.left(4);
        const qint64 length = qFromLittleEndian<quint32>(head.constData() + 4);
        if (offset + 8 + length > end) {
            qCWarning(lcShared) << "Refusing a WebP whose" << type << "chunk declares" << length
                                << "bytes beyond its data";
            return false;
        }
        const WebpSides sides = webpSides(type, reader.at(offset + 8, qMin<qint64>(length, 16)));
        if (sides.width < 0 || !withinBound(sides.width, sides.height)) {
            qCWarning(lcShared) << "Refusing a WebP whose" << type << "chunk declares" << sides.width << "x"
                                << sides.height << "pixels";
            return false;
        }
        if (type == "VP8X") {
            canvas = sides;
        } else if (type == "ANMF") {
            const QByteArray frame = reader.at(offset + 8, 6);
            const qint64 right = qint64(littleEndian24(frame, 0)) * 2 + sides.width;
            const qint64 bottom = qint64(littleEndian24(frame, 3)) * 2 + sides.height;
            if (right > canvas.width || bottom > canvas.height) {
                qCWarning(lcShared) << "Refusing a WebP frame reaching" << right << "x" << bottom
                                    << "beyond its canvas";
                return false;
            }
            if (!plausibleWebpChunks(reader, offset + 8 + 16, offset + 8 + length, canvas))
                return false;
        }
        // Chunks are padded to an even length.
        offset += 8 + length + (length & 1);
    }
    return true;
}

// Qt's icon reader decodes a PNG inside an icon whole, and makes a picture of the size a
// bitmap's header declares when its entry leaves the size open.
bool plausibleIcon(Reader& reader)
{
    const QByteArray count = reader.at(4, 2);
    if (count.size() < 2)
        return false;
    const int entries = qFromLittleEndian<quint16>(count.constData());
    for (int i = 0; i < entries; ++i) {
        const QByteArray entry = reader.at(6 + 16 * qint64(i), 16);
        if (entry.size() < 16)
            return false;
        const qint64 length = qFromLittleEndian<quint32>(entry.constData() + 8);
        const qint64 offset = qFromLittleEndian<quint32>(entry.constData() + 12);
        // Qt reads on from where it stood when it cannot go where the entry says.
        if (offset >= reader.size()) {
            qCWarning(lcShared) << "Refusing an icon whose image lies at" << offset << "beyond its data";
            return false;
        }
        Reader image(reader, offset, length);
        const QByteArray start = image.at(0, 16);
        if (start.startsWith(pngSignature)) {
            if (!plausiblePng(image, wholePng))
                return false;
            continue;
        }
        if (start.size() < 12)
            continue;
        const qint64 width = quint8(entry.at(0)) ? 0 : qint64(qFromLittleEndian<qint32>(start.constData() + 4));
        const qint64 height = quint8(entry.at(1)) ? 0 : qint64(qFromLittleEndian<qint32>(start.constData() + 8)) / 2;
        if (!withinBound(qAbs(width), qAbs(height))) {
            qCWarning(lcShared) << "Refusing an icon whose bitmap declares" << width << "x" << height << "pixels";
            return false;
        }
    }
    return true;
}

// A JPEG decoder passes over every block of the components a scan names, once per scan,
// whether the scan holds data or not: 20000 empty scans over 4096 × 4096 took half a
// minute. Encoders write a handful of scans (ten for a progressive colour picture), so a
// few dozen passes over the largest picture the bound allows is generous.
constexpr int maxJpegScans = 256;
constexpr qint64 maxJpegBlockPasses = qint64(16) * 1024 * 1024;
constexpr int maxJpegComponents = 4;

struct JpegComponent
{
    int id = 0;
    qint64 blocks = 0;
};

bool isJpegFrame(quint8 marker)
{
    // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// The frame's components with the blocks each covers; empty for a frame that declares no
// picture or one beyond the bound.
QVector<JpegComponent> jpegComponents(const QByteArray& frame)
{
    if (frame.size() < 6)
        return {};
    const qint64 height = qFromBigEndian<quint16>(frame.constData() + 1);
    const qint64 width = qFromBigEndian<quint16>(frame.constData() + 3);
    const int count = quint8(frame.at(5));
    if (width == 0 || height == 0 || width > ScaledPngReader::maxSide || height > ScaledPngReader::maxSide
        || width * height > ScaledPngReader::maxPixels) {
        qCWarning(lcShared) << "Refusing a JPEG that declares" << width << "x" << height << "pixels";
        return {};
    }
    if (count < 1 || count > maxJpegComponents || frame.size() < 6 + 3 * count) {
        qCWarning(lcShared) << "Refusing a JPEG of" << count << "components";
        return {};
    }
    int maxH = 1;
    int maxV = 1;
    for (int i = 0; i < count; ++i) {
        const quint8 sampling = quint8(frame.at(6 + 3 * i + 1));
        maxH = qMax(maxH, sampling >> 4);
        maxV = qMax(maxV, sampling & 15);
    }
    QVector<JpegComponent> components;
    for (int i = 0; i < count; ++i) {
        const quint8 sampling = quint8(frame.at(6 + 3 * i + 1));
        const qint64 columns = (width * qMax(1, sampling >> 4) + maxH - 1) / maxH;
        const qint64 rows = (height * qMax(1, sampling & 15) + maxV - 1) / maxV;
        components.append({quint8(frame.at(6 + 3 * i)), ((columns + 7) / 8) * ((rows + 7) / 8)});
    }
    return components;
}

// Where the entropy-coded data from `offset` on ends: the next marker that is neither a
// stuffed zero nor a restart. -1 when the data runs to the end.
qint64 jpegScanEnd(Reader& reader, qint64 offset)
{
    constexpr qint64 piece = 64 * 1024;
    while (offset < reader.size()) {
        const QByteArray bytes = reader.at(offset, piece + 1);
        int at = 0;
        while ((at = bytes.indexOf('\xff', at)) >= 0 && at + 1 < bytes.size()) {
            const quint8 next = quint8(bytes.at(at + 1));
            if (next != 0 && next != 0xff && (next < 0xd0 || next > 0xd7))
                return offset + at;
            ++at;
        }
        if (bytes.size() <= piece)
            return -1;
        offset += piece;
    }
    return -1;
}

bool plausibleJpeg(Reader& reader)
{
    qint64 offset = 2;
    QVector<JpegComponent> components;
    int scans = 0;
    qint64 passes = 0;
    for (;;) {
        QByteArray marker = reader.at(offset, 2);
        // Decoders pass over bytes between segments as over the fill bytes before a marker.
        if (!marker.isEmpty() && (quint8(marker.at(0)) != 0xff || marker == "\xff\xff")) {
            offset = jpegScanEnd(reader, offset);
            marker = reader.at(offset, 2);
        }
        if (offset < 0 || marker.size() < 2) {
            qCWarning(lcShared) << "Refusing a JPEG that ends or breaks off before its end marker at" << offset;
            return false;
        }
        const quint8 code = quint8(marker.at(1));
        if (code == 0xd9) {
            if (components.isEmpty() || scans == 0)
                qCWarning(lcShared) << "Refusing a JPEG of no frame or no scan";
            return !components.isEmpty() && scans > 0;
        }
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd7)) {
            offset += 2;
            continue;
        }
        const QByteArray lengthBytes = reader.at(offset + 2, 2);
        const qint64 length = lengthBytes.size() == 2 ? qFromBigEndian<quint16>(lengthBytes.constData()) : 0;
        if (code == 0xd8 || length < 2 || offset + 2 + length > reader.size()) {
            qCWarning(lcShared) << "Refusing a JPEG whose marker" << Qt::hex << code << "declares" << Qt::dec << length
                                << "bytes beyond its data";
            return false;
        }
        const QByteArray segment = reader.at(offset + 4, qMin<qint64>(length - 2, 64));
        offset += 2 + length;
        if (isJpegFrame(code)) {
            if (!components.isEmpty()) {
                qCWarning(lcShared) << "Refusing a JPEG of a second frame";
                return false;
            }
            components = jpegComponents(segment);
            if (components.isEmpty())
                return false;
        } else if (code == 0xda) {
            if (components.isEmpty() || segment.isEmpty()) {
                qCWarning(lcShared) << "Refusing a JPEG scan before its frame";
                return false;
            }
            const int named = quint8(segment.at(0));
            for (int i = 0; i < named && 1 + 2 * i < segment.size(); ++i) {
                const int id = quint8(segment.at(1 + 2 * i));
                for (const JpegComponent& component : qAsConst(components)) {
                    if (component.id == id)
                        passes += component.blocks;
                }
            }
            if (++scans > maxJpegScans || passes > maxJpegBlockPasses) {
                qCWarning(lcShared) << "Refusing a JPEG of more than" << scans << "scans and" << passes
                                    << "block passes";
                return false;
            }
            offset = jpegScanEnd(reader, offset);
            if (offset < 0) {
                qCWarning(lcShared) << "Refusing a JPEG whose scan runs to the end of its data";
                return false;
            }
        }
    }
}

// Qt's BMP reader makes the picture its header declares before it reads the pixels.
bool plausibleBmp(Reader& reader)
{
    const QByteArray header = reader.at(0, 34);
    if (header.size() < 26)
        return false;
    const qint64 dataOffset = qFromLittleEndian<quint32>(header.constData() + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(header.constData() + 14);
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (headerSize == 12) {
        width = qFromLittleEndian<quint16>(header.constData() + 18);
        height = qFromLittleEndian<quint16>(header.constData() + 20);
        bits = qFromLittleEndian<quint16>(header.constData() + 24);
    } else if (headerSize >= 40 && header.size() >= 34) {
        width = qFromLittleEndian<qint32>(header.constData() + 18);
        height = qAbs(qint64(qFromLittleEndian<qint32>(header.constData() + 22)));
        bits = qFromLittleEndian<quint16>(header.constData() + 28);
        compression = qFromLittleEndian<quint32>(header.constData() + 30);
    } else {
        qCWarning(lcShared) << "Refusing a BMP of a header of" << headerSize << "bytes";
        return false;
    }
    if (width <= 0 || height <= 0 || !withinBound(width, height) || !QVector<int>{1, 4, 8, 16, 24, 32}.contains(bits)) {
        qCWarning(lcShared) << "Refusing a BMP that declares" << width << "x" << height << "pixels of" << bits
                            << "bits";
        return false;
    }
    // Rows of whole 32-bit words; compressed rows can be anything shorter.
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    if ((compression == 0 || compression == 3) && dataOffset + rowBytes * height > reader.size()) {
        qCWarning(lcShared) << "Refusing a BMP that declares" << width << "x" << height << "pixels beyond its data";
        return false;
    }
    return true;
}

bool plausibleWebp(Reader& reader)
{
    WebpSides canvas;
    return plausibleWebpChunks(reader, 12, reader.size(), canvas);
}

} // namespace

QByteArray PictureCheck::plausibleFormat(QIODevice* device)
{
    if (!device || !device->isOpen() || device->isSequential())
        return QByteArray();
    Reader reader(device);
    const QByteArray start = reader.at(0, 8);
    if (start == pngSignature)
        return plausiblePng(reader, rowByRowPng) ? QByteArrayLiteral("png") : QByteArray();
    if (start.startsWith("GIF87a") || start.startsWith("GIF89a"))
        return plausibleGif(reader) ? QByteArrayLiteral("gif") : QByteArray();
    // As the JPEG reader claims its content: by the start-of-image marker alone.
    if (start.startsWith("\xff\xd8"))
        return plausibleJpeg(reader) ? QByteArrayLiteral("jpeg") : QByteArray();
    if (start.startsWith("RIFF") && reader.at(8, 4) == "WEBP")
        return plausibleWebp(reader) ? QByteArrayLiteral("webp") : QByteArray();
    if (start.startsWith(QByteArray("\0\0\1\0", 4)) || start.startsWith(QByteArray("\0\0\2\0", 4)))
        return plausibleIcon(reader) ? QByteArrayLiteral("ico") : QByteArray();
    if (start.startsWith("BM"))
        return plausibleBmp(reader) ? QByteArrayLiteral("bmp") : QByteArray();
    // A drawing renders for as long as it likes whatever size it declares, and other
    // formats are not walked: only the formats above are decoded.
    qCWarning(lcShared) << "Refusing a picture of a format that is not checked, starting" << start.left(4).toHex();
    return QByteArray();
}

bool PictureCheck::isPlausible(QIODevice* device)
{
    return !plausibleFormat(device).isEmpty();
}

bool PictureCheck::isPlausible(const QByteArray& data)
{
    QByteArray copy(data);
    QBuffer buffer(&copy);
    return buffer.open(QIODevice::ReadOnly) && isPlausible(&buffer);
}

bool PictureCheck::isPlausibleFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && isPlausible(&file);
}
