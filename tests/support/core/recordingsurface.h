#pragma once

#include "talk/videoframebuffer.h"

#include "sim/videoframe.h"

#include <QAbstractVideoSurface>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

namespace NuvvTest {

// A surface that keeps what it was told: "start WxH", "present" and "stop".
class RecordingSurface : public QAbstractVideoSurface
{
public:
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType) const override
    {
        return {QVideoFrame::Format_YUV420P};
    }

    bool start(const QVideoSurfaceFormat& format) override
    {
        events.append(QStringLiteral("start %1x%2").arg(format.frameWidth()).arg(format.frameHeight()));
        return QAbstractVideoSurface::start(format);
    }

    void stop() override
    {
        if (isActive())
            events.append(QStringLiteral("stop"));
        QAbstractVideoSurface::stop();
    }

    bool present(const QVideoFrame&) override
    {
        events.append(QStringLiteral("present"));
        return true;
    }

    int presented() const { return events.count(QStringLiteral("present")); }

    QStringList events;
};

// A frame of the engine's kind, as the call wrapper makes them.
inline QVideoFrame frameOf(const QSize& size)
{
    nuvv::sim::VideoFrame engineFrame(size.width(), size.height());
    auto* buffer = new VideoFrameBuffer(engineFrame.byteCount());
    buffer->copyFrom(&engineFrame);
    return QVideoFrame(buffer, size, QVideoFrame::Format_YUV420P);
}

} // namespace NuvvTest
