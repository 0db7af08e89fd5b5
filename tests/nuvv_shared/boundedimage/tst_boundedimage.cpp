/*
 * Checks that pictures are read, judged plausible, shrunk and saved within fixed bounds, whatever
 * size their data declares. The helpers build the inputs in memory: real pictures through Qt's
 * writers, and hand-made PNG, GIF and gzip bytes whose declared sizes need not match their
 * content. The tests hand these to PictureCheck and BoundedImage as an array, a device or a file,
 * then compare sizes, a few sampled pixels and the captured log. A log capture or memory measure
 * is created before the calls it judges, since it has to be there while they run.
 */
#include "declaredjpeg.h"
#include "declaredpicture.h"
#include "filesizelimit.h"
#include "logcapture.h"
#include "peakmemory.h"
#include "testmain.h"
#include "util/boundedimage.h"
#include "util/filewrite.h"
#include "util/picturecheck.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Black on the left half, white on the right half.
QImage halves(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The painter is a temporary that dies at the end of this statement, so painting has ended
    // before the image is returned.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::black);
    return image;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that needs
// the file to exist has to check for that.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pixels that no format compresses much.
QImage noise(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each run, so the size of the encoded picture and the
    // outcome of a test do not vary.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000);
    }
    return image;
}

// PNG stores its lengths, sizes and checksums in this byte order, whatever the order of the
// machine.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A PNG chunk, declaring `declared` bytes (its own length when negative).
QByteArray pngChunk(const QByteArray& type, const QByteArray& data, qint64 declared = -1)
{
    // The checksum of a PNG chunk covers its type and data but not its length. A false `declared`
    // therefore leaves the checksum right for the bytes that are there, and the length is the only
    // lie.
    const QByteArray body = type + data;
    return bigEndian(quint32(declared < 0 ? data.size() : declared)) + body
        + bigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

QByteArray zlibStream(const QByteArray& data)
{
    // qCompress puts the uncompressed length in four bytes before the zlib stream. PNG chunks hold
    // the bare stream, so those four are dropped.
    return qCompress(data, 9).mid(4);
}

QByteArray gzipped(const QByteArray& data)
{
    // The 64 spare bytes leave room for the gzip header and trailer and for text that hardly
    // shrinks, because a single deflate call has to fit everything.
    QByteArray out(data.size() + 64, '\0');
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    // Z_FINISH with all the input and enough output completes the stream in one call; total_out
    // then tells how much of the buffer is real.
    deflate(&stream, Z_FINISH);
    out.truncate(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Builds signature, IHDR, the extra chunks, IDAT and IEND. `pixelData` is the raw row data before
// compression: for each row a filter byte and then four bytes per pixel, so a 1 by 1 picture needs
// 5 bytes. Nothing here compares it with `width` and `height`, which lets a row declare more than
// it holds.
QByteArray pngOf(quint32 width, quint32 height, const QByteArray& chunks, const QByteArray& pixelData)
{
    QByteArray header = bigEndian(width) + bigEndian(height);
    header += QByteArray::fromHex("0806000000"); // 8-bit RGBA, not interlaced
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", header) + chunks
        + pngChunk("IDAT", zlibStream(pixelData)) + pngChunk("IEND", QByteArray());
}

// Builds a GIF of one frame, with screen and frame both square and the offset used for left and
// top alike. Neither has a colour table. The image data goes into a single sub-block whose length
// is one byte, so it may be at most 255 bytes long.
QByteArray gifOf(quint16 screenSide, quint16 frameSide, const QByteArray& imageData, quint16 frameOffset = 0)
{
    QByteArray gif("GIF89a");
    const auto side = [](quint16 value) {
        QByteArray bytes(2, '\0');
        // GIF stores its 16-bit sizes low byte first, the reverse of PNG.
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    gif += side(screenSide) + side(screenSide) + QByteArray(3, '\0');
    gif += ',' + side(frameOffset) + side(frameOffset) + side(frameSide) + side(frameSide) + QByteArray(1, '\0');
    // The zero byte after the data is the empty sub-block that ends the frame, and the semicolon
    // ends the file.
    gif += '\x02' + QByteArray(1, char(imageData.size())) + imageData + QByteArray(1, '\0') + ';';
    return gif;
}

QByteArray progressiveJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    // QImage::save has no switch for progressive scans, hence the separate writer here instead of
    // encoded().
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

int grey(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row. Pictures, folders and captures are local to
// each test, so the order of the tests does not matter.
class TestBoundedImage : public QObject
{
    Q_OBJECT

private slots:
    void saneSize_data()
    {
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<QSize>("sane");
        QTest::newRow("within") << QSize(480, 270) << QSize(480, 270);
        // An invalid size, -1 by -1 in Qt, has to come back as it is, while the partly negative
        // size of the next row is raised to zero.
        QTest::newRow("no size stays") << QSize() << QSize();
        QTest::newRow("negative") << QSize(-5, 0) << QSize(0, 0);
        QTest::newRow("a billion square") << QSize(1000000000, 1000000000) << QSize(4096, 4096);
        // Scaling by 4096 / 1000000000 would leave a height far below one pixel; it is held at 1
        // so that the picture does not vanish.
        QTest::newRow("a billion by one") << QSize(1000000000, 1) << QSize(4096, 1);
        // The longer side decides the scale: 8192 halves to 4096, so 300 becomes 150.
        QTest::newRow("twice high") << QSize(300, 8192) << QSize(150, 4096);
    }
    void saneSize()
    {
        QFETCH(QSize, declared);
        QFETCH(QSize, sane);
        QCOMPARE(BoundedImage::saneSize(declared), sane);
    }

    // Beyond the bound a PNG is averaged into the target row by row: the halves stay
    // apart and the seam is their mean.
    void largePngIsAveragedWhileRead()
    {
        // The scale is 4096 / 8200, so a height of 10 becomes 4.995 and is cut to 4, not rounded
        // to 5.
        const QImage image = BoundedImage::fromData(encoded(halves(QSize(8200, 10)), "PNG"));
        QCOMPARE(image.size(), QSize(4096, 4));
        QCOMPARE(grey(image, 0, 0), 0);
        // The source changes colour at column 4100, which falls on target column 2048. Columns
        // 2000 and 2100 lie close to the seam on either side, so a shift of the halves by some 50
        // columns would show.
        QCOMPARE(grey(image, 2000, 3), 0);
        QCOMPARE(grey(image, 2100, 1), 255);
        QCOMPARE(grey(image, 4095, 3), 255);
        QCOMPARE(qAlpha(image.pixel(4095, 3)), 255);
    }

    // A mean over transparent pixels has to keep colour and alpha apart. The left half is fully
    // transparent and the right half is blue at alpha 128, and each half becomes one pixel of the
    // result.
    void largePngWithTransparencyKeepsItsColour()
    {
        QImage image(QSize(5000, 4), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Source mode writes the colour and its alpha straight into the pixels instead of blending
        // them with what is there.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(2500, 0, 2500, 4, QColor(0, 0, 255, 128));
        painter.end();
        const QImage read = BoundedImage::fromData(encoded(image, "PNG"), QSize(2, 2));
        // The height would be 4 * 2 / 5000, far below one pixel, and is again held at 1.
        QCOMPARE(read.size(), QSize(2, 1));
        QCOMPARE(qAlpha(read.pixel(0, 0)), 0);
        const QColor right = read.pixelColor(1, 0);
        // Pixel 1 averages columns 2500 to 4999, which are all alike, so the colour must come back
        // unchanged but for rounding by one. Blue near 128 would mean that the colour was weighted
        // by alpha and not divided by it again.
        QVERIFY2(qAbs(right.alpha() - 128) <= 1 && right.blue() >= 254 && right.red() == 0,
                 qPrintable(right.name(QColor::HexArgb)));
    }

    void withinTheBoundReadsAsBefore_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("fit");
        QTest::addColumn<QSize>("size");
        QTest::newRow("png") << QByteArray("PNG") << QSize(4096, 4096) << QSize(64, 32);
        QTest::newRow("jpeg") << QByteArray("JPEG") << QSize(4096, 4096) << QSize(64, 32);
        QTest::newRow("bmp") << QByteArray("BMP") << QSize(4096, 4096) << QSize(64, 32);
        // A fit smaller than the picture scales it down and keeps its shape: 64 by 32 into 16 by
        // 16 gives 16 by 8.
        QTest::newRow("png drawn small") << QByteArray("PNG") << QSize(16, 16) << QSize(16, 8);
        QTest::newRow("jpeg drawn small") << QByteArray("JPEG") << QSize(16, 16) << QSize(16, 8);
    }
    void withinTheBoundReadsAsBefore()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, fit);
        QFETCH(QSize, size);
        const QImage image = BoundedImage::fromData(encoded(halves(QSize(64, 32)), format.constData()), fit);
        QCOMPARE(image.size(), size);
        // The samples sit one pixel in from the left and right edges, away from the seam. The
        // margins of 16 and 240 allow for JPEG loss and for smoothing while scaling.
        QVERIFY(grey(image, 1, size.height() / 2) < 16);
        QVERIFY(grey(image, size.width() - 2, size.height() / 2) > 240);
    }

    // Qt's other readers decode the whole picture first: beyond the bound they are refused.
    void largePictureOfAnotherFormatIsRefused_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("jpeg") << QByteArray("JPEG");
        QTest::newRow("bmp") << QByteArray("BMP");
    }
    void largePictureOfAnotherFormatIsRefused()
    {
        QFETCH(QByteArray, format);
        // 4100 is just past the bound of 4096, so the bound causes the refusal and not some far
        // larger limit.
        const QByteArray bytes = encoded(halves(QSize(4100, 8)), format.constData());
        NuvvTest::LogCapture log;
        QVERIFY(BoundedImage::fromData(bytes).isNull());
        // Exactly one warning is expected: a refusal must not be silent, nor be reported twice.
        QCOMPARE(log.messages().filter(QStringLiteral("warning: ")).size(), 1);
    }

    void damagedOrNoPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray png = encoded(halves(QSize(5000, 4)), "PNG");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("no picture at all");
        QTest::newRow("large png cut short") << png.left(png.size() / 2);
        // 33 bytes are the signature (8) and the whole IHDR chunk (4 length, 4 type, 13 data, 4
        // checksum). The size is known, but no pixel data follows.
        QTest::newRow("large png, header only") << png.left(33);
    }
    void damagedOrNoPicture()
    {
        QFETCH(QByteArray, bytes);
        NuvvTest::LogCapture log;
        QVERIFY(BoundedImage::fromData(bytes).isNull());
    }

    // Pictures whose data cannot be what they declare: decoders would allocate what they
    // declare (libpng 1.7 GB for the text chunk), so they are refused before any decoder.
    void picturesBeyondTheirDataAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("plausible");
        // One row of a picture one pixel wide: the filter byte and four bytes of RGBA. The rows
        // that use it have sound pixels, so only the extra chunk can be the reason for a refusal.
        const QByteArray pixel = QByteArray::fromHex("00ff000080");
        // The text literal ends at its first zero byte, so the chunk holds the 7 bytes of
        // "Comment". Signature and IHDR take 33 bytes and this chunk 4 + 4 + 7 + 4 = 19, so the
        // cut at 52 falls exactly behind it.
        QTest::newRow("text chunk beyond its data")
            << pngOf(1, 1, pngChunk("tEXt", "Comment\0abc", 1700000000), pixel).left(52) << false;
        QTest::newRow("text chunk cut short") << pngOf(1, 1, pngChunk("tEXt", "Comment\0abc", 4096), pixel) << false;
        // Builds 132 bytes: the first four claim a profile of 1700000000 bytes, and "acsp" stands
        // at offset 36, where an ICC header has its signature. The lie shows only once the chunk
        // is inflated.
        QByteArray profileHead = bigEndian(1700000000) + QByteArray(32, '\0') + "acsp" + QByteArray(92, '\0');
        // The explicit length of 5 keeps the two zero bytes, the end of the profile's name and its
        // compression method, which a plain literal would lose.
        QTest::newRow("profile declaring more than it holds")
            << pngOf(1, 1, pngChunk("iCCP", QByteArray("icc\0\0", 5) + zlibStream(profileHead)), pixel) << false;
        // The declared picture needs 4096 rows of 1 + 4 * 4096 bytes, about 67 MB, while the
        // stream inflates to 16 bytes.
        QTest::newRow("pixels beyond their data") << pngOf(4096, 4096, QByteArray(), QByteArray(16, '\0')) << false;
        QTest::newRow("gif frame beyond its data") << gifOf(4000, 4000, QByteArray::fromHex("4401")) << false;
        // The frame itself is a single pixel and fits its data; the screen of 16 million pixels
        // around it is what cannot be filled.
        QTest::newRow("gif screen its frame cannot fill") << gifOf(4000, 1, QByteArray::fromHex("4401")) << false;
        // A screen of no size is as large as the frame's far edge, and filled.
        QTest::newRow("gif frame far off a screen of no size") << gifOf(0, 1, QByteArray::fromHex("4401"), 8000) << false;
        // The far edge is 20 + 1, so the screen becomes 21 by 21, small enough to pass. With the
        // offset of 8000 above it would be 8001 by 8001.
        QTest::newRow("gif frame near a screen of no size") << gifOf(0, 1, QByteArray::fromHex("4401"), 20) << true;
        // A screen that gives its own size keeps it: the frame lies wholly outside, and the
        // picture remains one pixel however far off the frame is.
        QTest::newRow("gif frame far off a screen of one pixel") << gifOf(1, 1, QByteArray::fromHex("4401"), 8000) << true;
        // Both sides are the largest 32-bit value and the depth is 255. Multiplied out with four
        // channels this exceeds 64 bits, so a size worked out before the depth is checked could
        // wrap to something small.
        QByteArray deepHeader = bigEndian(0xffffffff) + bigEndian(0xffffffff) + QByteArray::fromHex("ff06000000");
        QTest::newRow("png of a bit depth no png has")
            << QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", deepHeader) + pngChunk("IEND", QByteArray())
            << false;
        QTest::newRow("png") << encoded(halves(QSize(300, 200)), "PNG") << true;
        QTest::newRow("png of one colour") << encoded(QImage(QSize(2000, 2000), QImage::Format_RGB32), "PNG") << true;
        QTest::newRow("small gif") << gifOf(1, 1, QByteArray::fromHex("4401")) << true;
        QTest::newRow("jpeg") << encoded(noise(QSize(40, 30)), "JPEG") << true;
        QTest::newRow("icon") << encoded(halves(QSize(32, 32)), "ICO") << true;
        const QByteArray bmp = encoded(halves(QSize(64, 32)), "BMP");
        QTest::newRow("bmp") << bmp << true;
        QTest::newRow("bmp pixels beyond their data") << bmp.left(bmp.size() / 2) << false;
        QByteArray wideBmp = bmp;
        // Offset 18 is the width in a BMP: 14 bytes of file header, then the 4-byte size of the
        // info header. The height and the pixel bytes stay those of the picture 64 wide. Writing
        // through data() detaches the copy, so the rows made from `bmp` keep their bytes.
        qToLittleEndian<qint32>(20000, wideBmp.data() + 18);
        QTest::newRow("bmp 20000 wide") << wideBmp << false;
        QTest::newRow("no picture") << QByteArray("no picture at all") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void picturesBeyondTheirDataAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, plausible);
        NuvvTest::LogCapture log;
        NuvvTest::PeakMemory memory;
        QCOMPARE(PictureCheck::isPlausible(bytes), plausible);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QVERIFY(buffer.seek(0));
        QCOMPARE(PictureCheck::isPlausible(&buffer), plausible);
        // The check reads from the device but has to put it back where it was, because the caller
        // goes on to decode from the same device.
        QCOMPARE(buffer.pos(), qint64(0));
        // Rows that pass are judged by the check alone; decoding and memory are measured only for
        // the refused ones.
        if (plausible)
            return;
        QVERIFY(BoundedImage::fromData(bytes).isNull());
        QTemporaryDir folder;
        // The name has no suffix, so only the content can tell the format.
        const QString path = folder.filePath(QStringLiteral("picture"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closing writes out what QFile still buffers; without it the readers below could meet an
        // empty or partial file.
        file.close();
        QVERIFY(BoundedImage::fromFile(path).isNull());
        QVERIFY(!BoundedImage::shrinkFile(path));
        // The measure spans the checks and all three refusals. 16 MiB lies far below the 67 MB or
        // 1.7 GB that some rows declare, so a decoder that allocated by declaration would be
        // noticed.
        QVERIFY2(memory.rise() < 16 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes").arg(memory.rise())));
    }

    // Only the formats the check walks are decoded, told by content: a drawing renders for as
    // long as it likes (an SVG of 200 KB took over a minute), and the others are not walked.
    // Each of these is a picture Qt's readers decode, so only the allow-list refuses it.
    void formatsTheCheckDoesNotWalkAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"32\">"
                               "<rect width=\"32\" height=\"32\" fill=\"black\"/></svg>";
        QTest::newRow("svg named as a jpeg") << svg << "me.jpg";
        // The XML declaration comes first, so this drawing does not begin with its svg tag like
        // the one above.
        QTest::newRow("svg named as a png") << QByteArray("<?xml version=\"1.0\"?>\n") + svg << "me.png";
        QTest::newRow("compressed svg") << gzipped(svg) << "me.svgz";
        QTest::newRow("ppm named as a gif") << encoded(halves(QSize(64, 32)), "PPM") << "me.gif";
        QTest::newRow("xpm") << encoded(halves(QSize(64, 32)), "XPM") << "me.xpm";
    }
    void formatsTheCheckDoesNotWalkAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        // Proves the precondition of the test: Qt itself can decode these bytes. Without it a
        // missing image plugin would make the refusals below pass for the wrong reason.
        QVERIFY(!QImage::fromData(bytes).isNull());
        NuvvTest::LogCapture log;
        QVERIFY(!PictureCheck::isPlausible(bytes));
        QVERIFY(BoundedImage::fromData(bytes).isNull());
        // Asking for a small fit must not open a way round the check.
        QVERIFY(BoundedImage::fromData(bytes, QSize(16, 16)).isNull());
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QVERIFY(!PictureCheck::isPlausibleFile(path));
        QVERIFY(BoundedImage::fromFile(path).isNull());
        QVERIFY(!BoundedImage::shrinkFile(path));
        QCOMPARE(fileBytes(path), bytes);
        QVERIFY(!log.messages().filter(QStringLiteral("not checked")).isEmpty());
    }

    // The reader that decodes is the one of the format the check walked: a PNG named as a
    // JPEG reads as a PNG, and a file that is no longer what was checked is not read by another.
    void picturesReadByTheirCheckedFormat()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("me.jpg"));
        // The explicit format wins over the suffix, so this writes PNG bytes under a .jpg name.
        QVERIFY(halves(QSize(64, 32)).save(path, "PNG"));
        QCOMPARE(BoundedImage::fromFile(path).size(), QSize(64, 32));
        QVERIFY(BoundedImage::shrinkFile(path));

        const QByteArray png = encoded(halves(QSize(64, 32)), "PNG");
        QBuffer buffer;
        buffer.setData(png);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // The format comes back in lower case, as QImageReader names it, and the device is left at
        // its start so that read() below can use it directly.
        QCOMPARE(PictureCheck::plausibleFormat(&buffer), QByteArray("png"));
        QCOMPARE(buffer.pos(), qint64(0));
        QCOMPARE(BoundedImage::read(&buffer).size(), QSize(64, 32));
    }

    // A JPEG decoder passes over every block a scan names, data or not: the scans and the
    // size are held against what a decoder may be asked before it sees the picture.
    void jpegBombs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("plausible");
        const QByteArray progressive = progressiveJpeg(noise(QSize(300, 200)));
        QTest::newRow("20000 empty scans over 4096 square") << NuvvFuzz::declaredJpeg(4096, 4096, 20000) << false;
        // 300 scans over 64 by 64 cover only about 1.2 million pixels, less than one scan over
        // 4096 square. The row is still refused, so the number of scans counts by itself and not
        // just the area they pass over.
        QTest::newRow("300 empty scans over a small picture") << NuvvFuzz::declaredJpeg(64, 64, 300) << false;
        // 100 scans over 16.8 million pixels make about 1.7 billion pixels of work. Ten scans over
        // the same size, near the end of the table, pass.
        QTest::newRow("100 empty scans over 4096 square") << NuvvFuzz::declaredJpeg(4096, 4096, 100) << false;
        QTest::newRow("65535 square") << NuvvFuzz::declaredJpeg(65535, 65535, 1) << false;
        QTest::newRow("40000 wide") << NuvvFuzz::declaredJpeg(40000, 8, 1) << false;
        QTest::newRow("no height") << NuvvFuzz::declaredJpeg(64, 0, 1) << false;
        QTest::newRow("frame only") << NuvvFuzz::declaredJpeg(64, 64, 0) << false;
        QTest::newRow("progressive cut in its scans") << progressive.left(progressive.size() / 2) << false;
        QTest::newRow("cut inside a segment") << progressive.left(30) << false;
        QTest::newRow("scan before its frame") << QByteArray::fromHex("ffd8ffda0008010100000000ffd9") << false;
        QTest::newRow("ordinary progressive") << progressive << true;
        const QByteArray baseline = encoded(noise(QSize(300, 200)), "JPEG");
        QTest::newRow("ordinary baseline") << baseline << true;
        // Five filler bytes go in behind the two-byte start marker. Such padding between segments
        // is tolerated, so the check may not demand a marker right after the one before.
        QTest::newRow("padding between segments")
            << baseline.left(2) + QByteArray(3, '\0') + QByteArray(2, '\xff') + baseline.mid(2) << true;
        QTest::newRow("few empty scans over 4096 square") << NuvvFuzz::declaredJpeg(4096, 4096, 10) << true;
        // 6000 is beyond the 4096 that reading allows, yet the check passes it: plausibility and
        // the reading bound are separate questions.
        QTest::newRow("camera photo size") << NuvvFuzz::declaredJpeg(6000, 4000, 1) << true;
    }
    void jpegBombs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, plausible);
        NuvvTest::LogCapture log;
        QCOMPARE(PictureCheck::isPlausible(bytes), plausible);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(PictureCheck::isPlausible(&buffer), plausible);
        QCOMPARE(buffer.pos(), qint64(0));
        if (!plausible) {
            QVERIFY(BoundedImage::fromData(bytes).isNull());
            // Each of the three refusals says why.
            QCOMPARE(log.messages().filter(QStringLiteral("Refusing a JPEG")).size(), 3);
        }
    }

    // The table above only checks that a progressive JPEG is plausible; this one decodes it and
    // looks at both halves.
    void ordinaryProgressiveJpegReads()
    {
        const QImage image = BoundedImage::fromData(progressiveJpeg(halves(QSize(64, 32))));
        QCOMPARE(image.size(), QSize(64, 32));
        QVERIFY(grey(image, 4, 16) < 16);
        QVERIFY(grey(image, 60, 16) > 240);
    }

    // The bombs of the fuzz corpus, each once a gigabyte or seconds of work: refused by
    // what they declare, before a decoder sees them, and within a few megabytes.
    void bombsAreRefusedBeforeDecoding_data()
    {
        NuvvTest::addPictureBombRows();
    }
    void bombsAreRefusedBeforeDecoding()
    {
        QFETCH(QString, path);
        const QByteArray bytes = fileBytes(path);
        // A corpus file that is missing would read as empty, and empty bytes are refused too, so
        // without this line the test could pass without any bomb.
        QVERIFY(!bytes.isEmpty());
        NuvvTest::LogCapture log;
        NuvvTest::PeakMemory memory;
        QVERIFY(!PictureCheck::isPlausible(bytes));
        QVERIFY(BoundedImage::fromData(bytes).isNull());
        QVERIFY(BoundedImage::fromData(bytes, QSize(32, 32)).isNull());
        // This works on the corpus file itself and not on a copy, so the refusal also has to leave
        // that file alone.
        QVERIFY(!BoundedImage::shrinkFile(path));
        QVERIFY2(memory.rise() < 16 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes").arg(memory.rise())));
    }

    // Within the bounds the same forms read: a small animated WebP, a PNG at the row
    // reader's bound.
    void formsWithinTheBoundsPass()
    {
        QVERIFY(PictureCheck::isPlausible(fileBytes(NuvvTest::pictureCorpusFile(QStringLiteral("webp_animated_small.webp")))));
        // Each target pixel is the mean of 128 by 128 equal pixels, so the grey must come out as
        // exactly 0x40. One column more, at the end of this test, is refused.
        const QImage image = BoundedImage::fromData(NuvvTest::declaredPng(8192, 8192, 0x40), QSize(64, 64));
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(grey(image, 32, 32), 0x40);
        NuvvTest::LogCapture log;
        QVERIFY(BoundedImage::fromData(NuvvTest::declaredPng(8193, 8192, 0x40), QSize(64, 64)).isNull());
    }

    void shrinkFile()
    {
        QTemporaryDir folder;
        const QString large = folder.filePath(QStringLiteral("large.png"));
        QVERIFY(halves(QSize(8200, 10)).save(large, "PNG"));
        QVERIFY(BoundedImage::shrinkFile(large));
        // QImageReader takes size and format from the file's content, which shows that the file on
        // disk was replaced by a smaller PNG.
        QCOMPARE(QImageReader(large).size(), QSize(4096, 4));
        QCOMPARE(QImageReader(large).format(), QByteArray("png"));

        // Within the bound, or no picture: left as it is.
        const QString small = folder.filePath(QStringLiteral("small.png"));
        QVERIFY(halves(QSize(64, 32)).save(small, "PNG"));
        const QByteArray smallBytes = fileBytes(small);
        QVERIFY(BoundedImage::shrinkFile(small));
        // Comparing bytes and not pixels shows that the file was not written again: success here
        // means that there was nothing to do.
        QCOMPARE(fileBytes(small), smallBytes);

        // A large picture that cannot be read within the bound fails and stays.
        const QString jpeg = folder.filePath(QStringLiteral("large.jpg"));
        QVERIFY(halves(QSize(4100, 8)).save(jpeg, "JPEG"));
        NuvvTest::LogCapture log;
        QVERIFY(!BoundedImage::shrinkFile(jpeg));
        QCOMPARE(QImageReader(jpeg).size(), QSize(4100, 8));
    }

    // A picture saved onto a full device, or where no folder is, leaves what was there and
    // nothing beside it.
    void savingAPictureWholeOrNothing()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("picture.png"));
        QCOMPARE(Util::saveImageWhole(halves(QSize(64, 32)), path), Util::WriteFailure::None);
        const QByteArray before = fileBytes(path);
        QCOMPARE(QImage::fromData(before).size(), QSize(64, 32));
        NuvvTest::LogCapture log;
        {
            // The limit lasts as long as this object, so the inner block ends it before the later
            // saves. The noise has 256 * 256 * 3 = 196608 bytes of colour and hardly compresses,
            // so it cannot fit in 4096.
            const NuvvTest::FileSizeLimit full{4096};
            QCOMPARE(Util::saveImageWhole(noise(QSize(256, 256)), path), Util::WriteFailure::NoSpace);
        }
        QCOMPARE(fileBytes(path), before);
        // Hidden files are listed as well, since a temporary file left behind could have a name
        // starting with a dot.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("picture.png")});
        // The folder "none" does not exist, which must be told apart from a full device.
        QCOMPARE(Util::saveImageWhole(halves(QSize(8, 8)), folder.filePath(QStringLiteral("none/picture.png"))),
                 Util::WriteFailure::Other);
        QCOMPARE(Util::writeFailureText(Util::WriteFailure::NoSpace), QStringLiteral("Not enough disk space"));
        QCOMPARE(Util::writeFailureText(Util::WriteFailure::None), QString());
    }
};

// The include below brings in the meta-object code for the class above. It has to follow the
// class, because Q_OBJECT is used here in a .cpp file and not in a header.
NUVV_TEST_MAIN(TestBoundedImage)
#include "tst_boundedimage.moc"
