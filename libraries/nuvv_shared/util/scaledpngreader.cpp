/*
 * Shrinks a PNG while decoding it, holding one source row and one row of sums instead of the
 * full-size picture. After the structure check, read hands libpng the device and its callbacks,
 * and decode averages each box of source pixels into one target pixel. A libpng error leaves
 * through fail and lands at the setjmp in decode, so the buffers live in a ReadState owned by
 * read, which frees them normally.
 */
#include "util/scaledpngreader.h"

#include "util/logging.h"
#include "util/picturecheck.h"

#include <QIODevice>

#include <png.h>

#include <csetjmp>
#include <vector>

namespace {

// Everything that outlives a libpng error: nothing between setjmp and a longjmp owns memory.
struct ReadState
{
    QIODevice* device = nullptr;
    QSize size;
    std::vector<png_byte> row;
    // The target column of each source column, and how many source columns each has.
    std::vector<quint32> columnOf;
    std::vector<quint32> columnWidth;
    // Premultiplied sums of the source pixels of one target row, four per target pixel.
    std::vector<quint64> sums;
    QImage image;
};

// A short read must end the decoding: png_error does not return, so libpng never goes on with a
// half-filled buffer.
void readData(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (state->device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "truncated");
}

void warn(png_structp, png_const_charp) {}

void fail(png_structp png, png_const_charp message)
{
    qCDebug(lcShared) << "PNG:" << message;
    png_longjmp(png, 1);
}

// The first source index that belongs to target index `i` of `target` over `source`.
quint32 boxStart(quint32 i, quint32 source, quint32 target)
{
    // The product is taken in 64 bits, as it can exceed 32. For 10 source rows and 4 target rows
    // the boxes start at 0, 2, 5 and 7, and index 4 gives the end, 10.
    return quint32(quint64(i) * source / target);
}

bool decode(png_structp png, png_infop info, ReadState* state)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    // Interlaced rows arrive in several passes over the picture, so they cannot be summed in one
    // sweep from top to bottom.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        qCWarning(lcShared) << "Refusing an interlaced PNG larger than it may be drawn";
        return false;
    }
    // Every kind of PNG as 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Pictures without alpha get an opaque fourth byte, so every pixel is four bytes wide.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Makes the row size below reflect the conversions asked for above.
    png_read_update_info(png, info);
    const quint32 width = png_get_image_width(png, info);
    const quint32 height = png_get_image_height(png, info);
    const quint32 targetWidth = quint32(state->size.width());
    const quint32 targetHeight = quint32(state->size.height());
    // Enlarging is refused: with at least as many source as target pixels each way, no box is
    // empty and no divisor below is zero.
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4 || width < targetWidth || height < targetHeight)
        return false;

    state->row.resize(png_size_t(width) * 4);
    state->columnOf.resize(width);
    state->columnWidth.assign(targetWidth, 0);
    for (quint32 x = 0; x < width; ++x) {
        // Ten columns onto four map as 0 0 0 1 1 2 2 2 3 3, giving widths 3, 2, 3 and 2.
        state->columnOf[x] = quint32(quint64(x) * targetWidth / width);
        ++state->columnWidth[state->columnOf[x]];
    }
    state->sums.assign(std::size_t(targetWidth) * 4, 0);
    state->image = QImage(state->size, QImage::Format_ARGB32_Premultiplied);
    if (state->image.isNull())
        return false;
    quint32 targetRow = 0;
    quint32 rowEnd = boxStart(1, height, targetHeight);
    for (quint32 y = 0; y < height; ++y) {
        png_read_row(png, state->row.data(), nullptr);
        const png_byte* pixel = state->row.data();
        const quint32* column = state->columnOf.data();
        quint64* sums = state->sums.data();
        for (quint32 x = 0; x < width; ++x, pixel += 4) {
            quint64* sum = sums + std::size_t(column[x]) * 4;
            const quint32 alpha = pixel[3];
            // Weighting by alpha keeps the hidden colour of transparent pixels out of the average.
            sum[0] += quint32(pixel[0]) * alpha;
            sum[1] += quint32(pixel[1]) * alpha;
            sum[2] += quint32(pixel[2]) * alpha;
            // Scaled by 255 so that alpha shares the colours' divisor.
            sum[3] += alpha * 255;
        }
        // The box of source rows is not complete yet.
        if (y + 1 < rowEnd)
            continue;
        const quint64 rows = rowEnd - boxStart(targetRow, height, targetHeight);
        auto* out = reinterpret_cast<QRgb*>(state->image.scanLine(int(targetRow)));
        for (quint32 x = 0; x < targetWidth; ++x) {
            // One opaque red and one transparent pixel sum to 65025 in red and alpha; divided by 2
            // * 255 both give 127, a half-transparent premultiplied red.
            const quint64 count = rows * state->columnWidth[x] * 255;
            const quint64* sum = &state->sums[std::size_t(x) * 4];
            out[x] = qRgba(int(sum[0] / count), int(sum[1] / count), int(sum[2] / count), int(sum[3] / count));
        }
        std::fill(state->sums.begin(), state->sums.end(), 0);
        ++targetRow;
        rowEnd = boxStart(targetRow + 1, height, targetHeight);
    }
    return true;
}

} // namespace

QImage ScaledPngReader::read(QIODevice* device, const QSize& size)
{
    // libpng allocates what a chunk declares before reading it.
    if (!device || size.isEmpty() || !PictureCheck::isPlausible(device))
        return QImage();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, warn);
    if (!png)
        return QImage();
    png_infop info = png_create_info_struct(png);
    ReadState state;
    state.device = device;
    state.size = size;
    png_set_read_fn(png, &state, readData);
    const bool decoded = info && decode(png, info, &state);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    // After an error the image may be partly filled, so it is not handed out.
    return decoded ? state.image : QImage();
}
