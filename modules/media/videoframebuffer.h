#pragma once

#include "talk/videoframe.h"

#include <QAbstractPlanarVideoBuffer>
#include <QVideoFrame>

// A call's picture as Qt Multimedia's planar buffer, sharing the picture's pixels: a
// mapping for reading copies nothing.
class VideoFrameBuffer : public QAbstractPlanarVideoBuffer
{
public:
    explicit VideoFrameBuffer(const talk::VideoFrame& frame);
    ~VideoFrameBuffer() override;

    // The picture as a YUV 4:2:0 video frame; an invalid picture gives an invalid frame.
    static QVideoFrame videoFrame(const talk::VideoFrame& frame);

    MapMode mapMode() const override;
    using QAbstractPlanarVideoBuffer::map;
    // Once at a time: a mapped buffer refuses until it is unmapped. An invalid picture
    // cannot be mapped.
    int map(MapMode mode, int* numBytes, int bytesPerLine[4], uchar* data[4]) override;
    void unmap() override;

private:
    talk::VideoFrame m_frame;
    QByteArray m_data;
    MapMode m_mapMode = NotMapped;
};
