#pragma once

#include <QAbstractPlanarVideoBuffer>
#include <QByteArray>
#include <QVector>

namespace nuvv {
class IVideoFrame;
} // namespace nuvv

// The pixels of one I420 engine frame, copied whole when it arrives, so that the
// video frame can outlive the engine's. The planes keep the engine's strides and
// distances inside the copy.
class VideoFrameBuffer : public QAbstractPlanarVideoBuffer
{
public:
    // A zero-filled buffer of the frame's total byte count.
    explicit VideoFrameBuffer(int byteCount);
    ~VideoFrameBuffer() override;

    // A frame whose planes do not lie inside its byte count, or that is larger than
    // the buffer, leaves the buffer without planes: it cannot be mapped.
    void copyFrom(const nuvv::IVideoFrame* frame);

    MapMode mapMode() const override;
    using QAbstractPlanarVideoBuffer::map;
    // Once at a time: a mapped buffer refuses until it is unmapped.
    int map(MapMode mode, int* numBytes, int bytesPerLine[4], uchar* data[4]) override;
    void unmap() override;

private:
    QByteArray m_data;
    QVector<int> m_bytesPerLine;
    QVector<uchar*> m_planes;
    MapMode m_mapMode = NotMapped;
};
