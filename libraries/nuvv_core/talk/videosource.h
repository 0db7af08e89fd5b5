#pragma once

#include <QObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

class QAbstractVideoSurface;

// The source of a QML video output: the output hands over its surface through the
// videoSurface property, and every frame set here is presented on it. The surface
// keeps running across frames of one size; a new size, an invalid frame or another
// surface stops it, and the next frame starts it with a new format.
class VideoSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractVideoSurface* videoSurface READ videoSurface WRITE setVideoSurface NOTIFY videoSurfaceChanged)

public:
    explicit VideoSource(QObject* parent = nullptr);
    ~VideoSource() override;

    QAbstractVideoSurface* videoSurface() const;
    void setVideoSurface(QAbstractVideoSurface* surface);

signals:
    void videoSurfaceChanged();

public slots:
    // Shares the frame's buffer; nothing is copied.
    void setFrame(const QVideoFrame& frame);

private slots:
    void start();
    void present();
    void stop();

private:
    // True when the work was handed to the surface's own thread.
    bool deferToSurfaceThread(void (VideoSource::*step)());

    QPointer<QAbstractVideoSurface> m_surface;
    QVideoSurfaceFormat m_format;
    QVideoFrame m_frame;
};
