#pragma once

#include "talk/videoframe.h"
#include "talk/videosource.h"
#include "videofeed.h"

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

// A recording surface that shows a call's video through a feed of its own, as a QML video
// output does.
class WatchedSurface : public RecordingSurface
{
public:
    explicit WatchedSurface(VideoSource* source)
    {
        m_feed.setVideoSurface(this);
        m_feed.setSource(source);
    }

private:
    VideoFeed m_feed;
};

// A frame of the engine's kind, as the call wrapper makes them.
inline talk::VideoFrame frameOf(const QSize& size)
{
    const nuvv::sim::VideoFrame engineFrame(size.width(), size.height());
    return talk::VideoFrame(&engineFrame);
}

} // namespace NuvvTest
