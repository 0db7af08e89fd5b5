/*
 * Builds a grey PNG in memory chunk by chunk, and gives test tables the paths of picture files
 * kept on disk. The image data is deflated from one row buffer fed again for each line, so memory
 * grows with the compressed size and the width, not with the number of pixels.
 */
#include "declaredpicture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

namespace NuvvTest {

namespace {

// The length counts only the data, while the CRC covers the type and the data, so those two are
// joined before it is computed. The type must have four characters.
void appendChunk(QByteArray* png, const char* type, const QByteArray& data)
{
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png->append(length, 4);
    const QByteArray typed = QByteArray(type, 4) + data;
    png->append(typed);
    char crc[4];
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
                          crc);
    png->append(crc, 4);
}

} // namespace

QByteArray declaredPng(int width, int height, int shade)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // Bytes 10 to 12 stay zero: deflate compression, the standard filter set and no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 0; // grey
    appendChunk(&png, "IHDR", header);

    // Each row: filter type 0, then the samples.
    QByteArray row(width + 1, char(shade));
    row[0] = 0;
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray compressed;
    QByteArray buffer(1 << 16, '\0');
    // One pass more than there are rows: a height of 3 feeds rows at y 0 to 2, and y 3 brings no
    // input but finishes the stream.
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : uInt(row.size());
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            // A full buffer may leave output pending, so deflate is called again until it leaves
            // room and, on the last pass, reports the stream's end.
            compressed.append(buffer.constData(), buffer.size() - int(stream.avail_out));
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&stream);
    appendChunk(&png, "IDAT", compressed);
    appendChunk(&png, "IEND", QByteArray());
    return png;
}

QString pictureCorpusFile(const QString& name)
{
    return QDir(QStringLiteral(NUVV_PICTURE_CORPUS)).filePath(name);
}

QStringList pictureBombs()
{
    QStringList files;
    for (const char* name : {"gif_screen_of_no_size_frame_far_off.gif", "gif_screen_of_no_width_frame_far_right.gif",
                             "ico_png_inside_16000_square.ico", "png_20000_square_one_bit.png",
                             "png_bit_depth_beyond_any.png", "svg_4096_square_ten_million_gradients.svg",
                             "webp_animated_canvas_16383_square.webp"})
        files << pictureCorpusFile(QLatin1String(name));
    // This one is made at build time, so it lies in the seeds folder and not in the corpus.
    files << QDir(QStringLiteral(NUVV_PICTURE_SEEDS)).filePath(QStringLiteral("jpeg_4096_square_20000_empty_scans.jpg"));
    return files;
}

void addPictureBombRows()
{
    // The column must exist before a row is added, so this belongs in a test's _data function.
    QTest::addColumn<QString>("path");
    for (const QString& bomb : pictureBombs())
        QTest::newRow(qPrintable(QFileInfo(bomb).fileName())) << bomb;
}

} // namespace NuvvTest
