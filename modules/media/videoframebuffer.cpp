/*
 * Wraps a picture as a three-plane buffer: videoFrame puts one into a QVideoFrame, which owns it,
 * and map hands out pointers into m_data until unmap makes the buffer mappable again.
 */
#include "videoframebuffer.h"

VideoFrameBuffer::VideoFrameBuffer(const talk::VideoFrame& frame)
    : QAbstractPlanarVideoBuffer(NoHandle)
    , m_frame(frame)
    , m_data(frame.data())
{
}

VideoFrameBuffer::~VideoFrameBuffer() = default;

QVideoFrame VideoFrameBuffer::videoFrame(const talk::VideoFrame& frame)
{
    if (!frame.isValid())
        return QVideoFrame();
    return QVideoFrame(new VideoFrameBuffer(frame), frame.size(), QVideoFrame::Format_YUV420P);
}

QAbstractVideoBuffer::MapMode VideoFrameBuffer::mapMode() const
{
    return m_mapMode;
}

int VideoFrameBuffer::map(MapMode mode, int* numBytes, int bytesPerLine[4], uchar* data[4])
{
    // The 0 means no planes; the output arguments are left as they were.
    if (m_mapMode != NotMapped || mode == NotMapped || !m_frame.isValid())
        return 0;
    // Only a writer gets pixels of its own.
    uchar* first = (mode & WriteOnly) ? reinterpret_cast<uchar*>(m_data.data())
                                      : const_cast<uchar*>(reinterpret_cast<const uchar*>(m_data.constData()));
    if (numBytes)
        *numBytes = m_data.size();
    // The planes lie in one block, so each pointer is its start plus the plane's offset. The
    // fourth slot of both arrays is not touched.
    for (int plane = 0; plane < 3; ++plane) {
        bytesPerLine[plane] = m_frame.bytesPerLine(plane);
        data[plane] = first + m_frame.planeOffset(plane);
    }
    m_mapMode = mode;
    return 3;
}

void VideoFrameBuffer::unmap()
{
    m_mapMode = NotMapped;
}
