/*
 * Connects the camera widget with the media engine: loadSettings() fills it with the engine's
 * cameras and the one in use, and applySettings() hands the shown camera back. Preview calls and
 * changes of camera availability are passed on to the camera widget.
 */
#include "settings/videosettingswidget.h"

#include "settings/nuvvsettingsvideowidget.h"
#include "settings/settingssectionwidget.h"
#include "talk/mediaengine.h"
#include "util/logging.h"

#include <QVBoxLayout>

VideoSettingsWidget::VideoSettingsWidget(talk::MediaEngine* mediaEngine, QWidget* parent)
    : QWidget(parent)
    , m_camera(new NuvvSettingsVideoWidget(mediaEngine, this))
    , m_mediaEngine(mediaEngine)
{
    setObjectName(QStringLiteral("VideoSettingsWidget"));
    auto* heading = new SettingsSectionWidget(this);
    heading->setText(tr("Video"));
    m_camera->setTitleVisible(false);
    m_camera->followDeviceList(mediaEngine);
    connect(m_camera, &NuvvSettingsVideoWidget::mediaAvailableChanged, this,
            &VideoSettingsWidget::mediaStreamerAvailableChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(heading);
    layout->addWidget(m_camera);
    layout->addStretch();
}

VideoSettingsWidget::~VideoSettingsWidget()
{
    // The camera widget is a child, deleted only by the QWidget destructor after this body, so it
    // can still be called here.
    stopCameraPreview();
}

void VideoSettingsWidget::loadSettings()
{
    // The QPointer turns null once the engine is destroyed, and the page then keeps what it shows.
    if (!m_mediaEngine)
        return;
    const talk::Device camera = m_mediaEngine->videoCaptureDevice();
    qCDebug(lcGui) << "Current camera:" << camera;
    m_camera->setVideoDevices(m_mediaEngine->videoDevices(), camera);
}

void VideoSettingsWidget::applySettings()
{
    // The preview ends in every case, even when the page is disabled or the engine is gone and no
    // camera is handed over.
    m_camera->stopCameraPreview();
    if (m_mediaEngine && isEnabled())
        m_mediaEngine->updateDeviceUsage(m_camera->currentDevice(), true);
}

void VideoSettingsWidget::startCameraPreview()
{
    m_camera->startCameraPreview();
}

void VideoSettingsWidget::stopCameraPreview()
{
    m_camera->stopCameraPreview();
}

void VideoSettingsWidget::mediaStreamerAvailableChanged(bool available)
{
    m_camera->followMediaAvailability(available, this);
}
