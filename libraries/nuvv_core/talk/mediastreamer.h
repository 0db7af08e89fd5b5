#pragma once

#include <QObject>
#include <QPointer>

class QImage;

namespace talk {

class MediaEngine;

// The camera preview for one page: while started it holds one preview request of the
// media engine and passes the preview frames on; destroyed while started, it gives
// its request back.
class MediaStreamer : public QObject
{
    Q_OBJECT

public:
    explicit MediaStreamer(MediaEngine* engine, QObject* parent = nullptr);
    ~MediaStreamer() override;

    // A camera is selected.
    bool isMediaAvailable() const;

signals:
    void mediaAvailableChanged(bool available);
    void previewFrameReceived(const QImage& frame);
    void started();
    void stopped();

public slots:
    void start();
    void stop();

private:
    QPointer<MediaEngine> m_engine;
    QMetaObject::Connection m_forwarding;
    bool m_started = false;
};

} // namespace talk
