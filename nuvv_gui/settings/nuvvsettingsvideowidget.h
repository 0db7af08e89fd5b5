#pragma once

#include "talk/device.h"

#include <QImage>
#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;

namespace talk {
class MediaEngine;
class MediaStreamer;
} // namespace talk

// Camera choice and the local preview. The owner feeds it the camera list and turns its
// choice into an engine call; the preview runs through the widget's own streamer
// between startCameraPreview and stopCameraPreview. The status line says "ready" from
// the first frame after a start until the next stop.
class NuvvSettingsVideoWidget : public QWidget
{
    Q_OBJECT

public:
    explicit NuvvSettingsVideoWidget(talk::MediaEngine* mediaEngine, QWidget* parent = nullptr);
    ~NuvvSettingsVideoWidget() override;

    talk::Device currentDevice() const { return m_currentDevice; }
    bool isCameraReady() const { return !m_lastFrame.isNull(); }
    QString statusText() const;

    // For the pages that show the widget: the engine's camera lists fill the box and a
    // camera picked there becomes the engine's.
    void followDeviceList(talk::MediaEngine* mediaEngine);
    // A camera that comes or goes starts or stops the preview, while `page` is shown.
    void followMediaAvailability(bool available, const QWidget* page);

signals:
    void videoDeviceChanged(const talk::Device& device, bool userChoice);
    void mediaAvailableChanged(bool available);

public slots:
    void setVideoDevices(const QList<talk::Device>& devices, const talk::Device& currentVideoDevice);
    void setTitleVisible(bool visible);
    void startCameraPreview();
    void stopCameraPreview();

private slots:
    void handleVideoDeviceChanged(int index);
    void previewFrameReceived(const QImage& frame);
    void mediaStreamerStarted();
    void mediaStreamerStopped();

private:
    void showStatus(bool ready);
    QSize previewPixels() const;

    QLabel* m_title;
    QComboBox* m_deviceBox;
    QLabel* m_statusIcon;
    QLabel* m_statusText;
    QLabel* m_preview;
    talk::Device m_currentDevice;
    talk::MediaStreamer* m_streamer;
    QImage m_lastFrame;
};
