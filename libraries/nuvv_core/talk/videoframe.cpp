/*
 * Checks that the three planes of an engine frame lie inside its byte count, then copies all its
 * bytes at once. Any failed check returns before a member is set, so the frame stays invalid.
 */
#include "talk/videoframe.h"

#include "nuvv/ivideoframe.h"

namespace {

// The plane starting `offset` bytes into a buffer of `size` bytes, `rows` lines of
// `stride` bytes, fits into it.
bool planeFits(qint64 offset, int stride, int rows, qint64 size)
{
    // The product is computed in 64 bits, as stride times rows can exceed an int.
    return offset >= 0 && stride > 0 && offset + qint64(stride) * rows <= size;
}

} // namespace

namespace talk {

VideoFrame::VideoFrame(const nuvv::IVideoFrame* frame)
{
    if (!frame || !frame->dataY() || frame->byteCount() <= 0)
        return;
    const int byteCount = frame->byteCount();
    // A plane lying before Y gets a negative offset, which planeFits() refuses.
    const qint64 offsetU = frame->dataU() - frame->dataY();
    const qint64 offsetV = frame->dataV() - frame->dataY();
    const int lumaRows = frame->height();
    // Rounded up for odd heights: 5 luma rows need 3 chroma rows.
    const int chromaRows = (lumaRows + 1) / 2;
    if (!planeFits(0, frame->strideY(), lumaRows, byteCount) || !planeFits(offsetU, frame->strideU(), chromaRows, byteCount)
        || !planeFits(offsetV, frame->strideV(), chromaRows, byteCount))
        return;
    m_size = QSize(frame->width(), frame->height());
    m_offsets = {0, int(offsetU), int(offsetV)};
    m_bytesPerLine = {frame->strideY(), frame->strideU(), frame->strideV()};
    m_data = QByteArray(reinterpret_cast<const char*>(frame->dataY()), byteCount);
}

} // namespace talk
