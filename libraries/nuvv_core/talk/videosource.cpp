#include "talk/videosource.h"

#include "util/logging.h"

#include <QAbstractVideoSurface>
#include <QThread>

VideoSource::VideoSource(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<QAbstractVideoSurface*>("QAbstractVideoSurface*");
}

VideoSource::~VideoSource() = default;

QAbstractVideoSurface* VideoSource::videoSurface() const
{
    return m_surface;
}

void VideoSource::setVideoSurface(QAbstractVideoSurface* surface)
{
    if (surface == m_surface)
        return;
    if (m_surface && m_surface->isActive())
        m_surface->stop();
    m_surface = surface;
    emit videoSurfaceChanged();
}

void VideoSource::setFrame(const QVideoFrame& frame)
{
    if (!frame.isValid()) {
        stop();
        return;
    }
    if (frame.size() != m_frame.size())
        stop();
    m_frame = frame;
    start();
    present();
}

// A surface of another thread is served on that thread, on a later turn.
bool VideoSource::deferToSurfaceThread(void (VideoSource::*step)())
{
    if (!m_surface || m_surface->thread() == QThread::currentThread())
        return false;
    const QPointer<VideoSource> self(this);
    QMetaObject::invokeMethod(
        m_surface,
        [self, step] {
            if (self)
                (self.data()->*step)();
        },
        Qt::QueuedConnection);
    return true;
}

void VideoSource::start()
{
    if (deferToSurfaceThread(&VideoSource::start) || !m_surface || m_surface->isActive())
        return;
    if (!m_format.isValid())
        m_format = QVideoSurfaceFormat(m_frame.size(), m_frame.pixelFormat(), QAbstractVideoBuffer::NoHandle);
    // A surface that refuses is tried again with the next frame.
    m_surface->start(m_format);
}

void VideoSource::present()
{
    if (deferToSurfaceThread(&VideoSource::present) || !m_surface)
        return;
    if (!m_surface->present(m_frame))
        qCDebug(lcCore) << "Video surface refused a frame:" << m_surface->error();
}

void VideoSource::stop()
{
    if (deferToSurfaceThread(&VideoSource::stop))
        return;
    m_format = QVideoSurfaceFormat();
    if (m_surface)
        m_surface->stop();
}
