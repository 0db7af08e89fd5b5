/*
 * Takes frames from the connected source and shows them on the surface handed in from outside.
 * setFrame wraps a valid frame into m_frame and then runs start and present, with stop before them
 * when the size has changed. These three steps each go through deferToSurfaceThread, so for a
 * surface of another thread they are queued and run there in the order they were called.
 */
#include "videofeed.h"

#include "util/logging.h"
#include "videoframebuffer.h"

#include <QAbstractVideoSurface>
#include <QThread>

VideoFeed::VideoFeed(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<QAbstractVideoSurface*>("QAbstractVideoSurface*");
}

VideoFeed::~VideoFeed() = default;

VideoSource* VideoFeed::source() const
{
    return m_source;
}

void VideoFeed::setSource(VideoSource* source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->disconnect(this);
    m_source = source;
    if (m_source)
        connect(m_source, &VideoSource::frameChanged, this, &VideoFeed::setFrame);
    emit sourceChanged();
}

QAbstractVideoSurface* VideoFeed::videoSurface() const
{
    return m_surface;
}

void VideoFeed::setVideoSurface(QAbstractVideoSurface* surface)
{
    if (surface == m_surface)
        return;
    if (m_surface && m_surface->isActive())
        m_surface->stop();
    m_surface = surface;
    emit videoSurfaceChanged();
}

void VideoFeed::setFrame(const talk::VideoFrame& frame)
{
    if (!frame.isValid()) {
        stop();
        return;
    }
    // Compared before m_frame is replaced. A stop also clears m_format, so that start builds a new
    // one: 640x480 followed by 1280x720 restarts the surface, a second 1280x720 does not.
    if (frame.size() != m_frame.size())
        stop();
    m_frame = VideoFrameBuffer::videoFrame(frame);
    start();
    present();
}

// A surface of another thread is served on that thread, on a later turn.
bool VideoFeed::deferToSurfaceThread(void (VideoFeed::*step)())
{
    // Without a surface the answer is false as well, so callers check for null themselves; stop
    // relies on this to clear the format even then.
    if (!m_surface || m_surface->thread() == QThread::currentThread())
        return false;
    // The queued step may come up after this feed is gone; the guarded pointer then turns it into
    // nothing.
    const QPointer<VideoFeed> self(this);
    QMetaObject::invokeMethod(
        m_surface,
        [self, step] {
            if (self)
                (self.data()->*step)();
        },
        Qt::QueuedConnection);
    return true;
}

void VideoFeed::start()
{
    if (deferToSurfaceThread(&VideoFeed::start) || !m_surface || m_surface->isActive())
        return;
    if (!m_format.isValid())
        m_format = QVideoSurfaceFormat(m_frame.size(), m_frame.pixelFormat(), QAbstractVideoBuffer::NoHandle);
    // A surface that refuses is tried again with the next frame.
    m_surface->start(m_format);
}

void VideoFeed::present()
{
    if (deferToSurfaceThread(&VideoFeed::present) || !m_surface)
        return;
    if (!m_surface->present(m_frame))
        qCDebug(lcCore) << "Video surface refused a frame:" << m_surface->error();
}

void VideoFeed::stop()
{
    if (deferToSurfaceThread(&VideoFeed::stop))
        return;
    m_format = QVideoSurfaceFormat();
    if (m_surface)
        m_surface->stop();
}
