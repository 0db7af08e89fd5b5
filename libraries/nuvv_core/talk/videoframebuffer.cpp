/*
 * Allocates one block at construction, fills it in copyFrom() and lends out pointers into it
 * through map(). The first accepted frame fixes strides and plane positions; until then map()
 * returns 0. A mapping lasts until unmap().
 */
#include "talk/videoframebuffer.h"

#include "nuvv/ivideoframe.h"

#include <algorithm>
#include <cstring>

namespace {

// The plane starting `offset` bytes into a buffer of `size` bytes, `rows` lines of
// `stride` bytes, fits into it.
bool planeFits(qint64 offset, int stride, int rows, qint64 size)
{
    // Widened before multiplying, so that a large stride and height do not overflow an int.
    return offset >= 0 && stride > 0 && offset + qint64(stride) * rows <= size;
}

} // namespace

VideoFrameBuffer::VideoFrameBuffer(int byteCount)
    : QAbstractPlanarVideoBuffer(NoHandle)
    , m_data(std::max(0, byteCount), '\0')
    , m_bytesPerLine(4, 0)
    , m_planes(4, nullptr)
{
    // The pointer stays good because m_data is not resized or shared afterwards.
    m_planes[0] = reinterpret_cast<uchar*>(m_data.data());
}

VideoFrameBuffer::~VideoFrameBuffer() = default;

void VideoFrameBuffer::copyFrom(const nuvv::IVideoFrame* frame)
{
    if (!frame || !frame->dataY())
        return;
    const qint64 size = m_data.size();
    const int byteCount = frame->byteCount();
    // A smaller frame is accepted; a larger one would make the copy below run past the buffer.
    if (byteCount < 0 || byteCount > size)
        return;
    // An accepted stride is above 0, so 0 here means that no layout has been taken yet.
    if (m_bytesPerLine[0] == 0) {
        const qint64 offsetU = frame->dataU() - frame->dataY();
        const qint64 offsetV = frame->dataV() - frame->dataY();
        const int lumaRows = frame->height();
        // An odd height rounds up: 7 luma rows go with 4 chroma rows.
        const int chromaRows = (lumaRows + 1) / 2;
        if (!planeFits(0, frame->strideY(), lumaRows, byteCount)
            || !planeFits(offsetU, frame->strideU(), chromaRows, byteCount)
            || !planeFits(offsetV, frame->strideV(), chromaRows, byteCount))
            return;
        m_bytesPerLine[0] = frame->strideY();
        m_bytesPerLine[1] = frame->strideU();
        m_bytesPerLine[2] = frame->strideV();
        m_planes[1] = m_planes[0] + offsetU;
        m_planes[2] = m_planes[0] + offsetV;
    }
    // Copies the padding too, which keeps the plane offsets right.
    std::memcpy(m_planes[0], frame->dataY(), std::size_t(byteCount));
}

QAbstractVideoBuffer::MapMode VideoFrameBuffer::mapMode() const
{
    return m_mapMode;
}

int VideoFrameBuffer::map(MapMode mode, int* numBytes, int bytesPerLine[4], uchar* data[4])
{
    if (m_mapMode != NotMapped || mode == NotMapped || m_bytesPerLine[0] == 0)
        return 0;
    if (numBytes)
        *numBytes = m_data.size();
    // I420 has three planes; the fourth entry of the caller's arrays is left as it was.
    for (int plane = 0; plane < 3; ++plane) {
        bytesPerLine[plane] = m_bytesPerLine[plane];
        data[plane] = m_planes[plane];
    }
    m_mapMode = mode;
    return 3;
}

void VideoFrameBuffer::unmap()
{
    m_mapMode = NotMapped;
}
