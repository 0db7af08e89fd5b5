#pragma once

#include <QPointer>
#include <QWidget>

class NuvvSettingsVideoWidget;

namespace talk {
class MediaEngine;
} // namespace talk

// The Video page of the settings dialog: the camera under its heading. The dialog runs
// the preview while the page is current; a camera that comes or goes while the page is
// shown starts or stops it. Save confirms the shown camera.
class VideoSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VideoSettingsWidget(talk::MediaEngine* mediaEngine, QWidget* parent = nullptr);
    ~VideoSettingsWidget() override;

public slots:
    void loadSettings();
    void applySettings();
    void startCameraPreview();
    void stopCameraPreview();
    void mediaStreamerAvailableChanged(bool available);

private:
    NuvvSettingsVideoWidget* m_camera;
    QPointer<talk::MediaEngine> m_mediaEngine;
};
