#pragma once

#include "talk/videosource.h"

#include <QObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

class QAbstractVideoSurface;

// The source of a QML video output: presents the frames of a call's video (`source`) on the
// surface the output hands over through the videoSurface property. The surface keeps
// running across frames of one size; a new size, an invalid frame or another surface stops
// it, and the next frame starts it with a new format.
class VideoFeed : public QObject
{
    Q_OBJECT
    Q_PROPERTY(VideoSource* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QAbstractVideoSurface* videoSurface READ videoSurface WRITE setVideoSurface NOTIFY videoSurfaceChanged)

public:
    explicit VideoFeed(QObject* parent = nullptr);
    ~VideoFeed() override;

    VideoSource* source() const;
    void setSource(VideoSource* source);
    QAbstractVideoSurface* videoSurface() const;
    void setVideoSurface(QAbstractVideoSurface* surface);

signals:
    void sourceChanged();
    void videoSurfaceChanged();

public slots:
    // Shares the frame's pixels; nothing is copied.
    void setFrame(const talk::VideoFrame& frame);

private slots:
    void start();
    void present();
    void stop();

private:
    // True when the work was handed to the surface's own thread.
    bool deferToSurfaceThread(void (VideoFeed::*step)());

    QPointer<VideoSource> m_source;
    QPointer<QAbstractVideoSurface> m_surface;
    QVideoSurfaceFormat m_format;
    QVideoFrame m_frame;
};
