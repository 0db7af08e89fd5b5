#pragma once

#include <QObject>
#include <QPixmap>
#include <QSize>

class QPaintDevice;

// A busy indicator drawn frame by frame into a pixmap. Every new frame is emitted, so whoever
// shows the indicator (a label, the tray icon, a search field) just displays what it receives.
// Frames are drawn at the application's device pixel ratio.
class AbstractPixmapAnimation : public QObject
{
    Q_OBJECT

public:
    explicit AbstractPixmapAnimation(QObject* parent = nullptr);

    // The frame size in device-independent pixels.
    virtual QSize originalSize() const;
    QPixmap pixmap() const;
    bool isRunning() const;

signals:
    void pixmapRotated(const QPixmap& rotatedPixmap);

public slots:
    // Starts again from the first frame, which is emitted at once.
    void startRotation();
    void stopRotation();
    // Takes effect at the next start.
    void setOriginalSize(const QSize& size);

protected:
    // Makes a new transparent frame pixmap of the original size.
    virtual void createPixmap();
    // Draws the frame at the current angle onto a transparent device.
    virtual void drawFrame(QPaintDevice* device) = 0;

    int angle() const;
    // The frame rectangle in device-independent pixels.
    static QRectF frameRect(const QPaintDevice* device);

    void timerEvent(QTimerEvent* event) override;

private:
    QPixmap m_pixmap;
    QSize m_originalSize{16, 16};
    int m_angle = 0;
    int m_step = 12;
    int m_timerId = -1;
};
