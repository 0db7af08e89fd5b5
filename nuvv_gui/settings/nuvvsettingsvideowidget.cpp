/*
 * Lets the user choose a camera and shows its picture with a line saying whether it is ready.
 * Device lists come in through setVideoDevices, and choices go out as videoDeviceChanged with a
 * flag for the user's own pick. Frames come from the widget's own streamer: the first one after a
 * stop turns the status to ready, and the stopped signal turns it back and blacks out the picture.
 * A null m_lastFrame marks the time before that first frame.
 */
#include "settings/nuvvsettingsvideowidget.h"

#include "avatar/avatarresources.h"
#include "settings/devicelist.h"
#include "talk/mediaengine.h"
#include "talk/mediastreamer.h"
#include "util/fonts.h"
#include "util/logging.h"

#include "nuvv/types.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>

namespace {

const QSize statusIconSize(16, 16);
const QSize previewMinimum(240, 200);

} // namespace

NuvvSettingsVideoWidget::NuvvSettingsVideoWidget(talk::MediaEngine* mediaEngine, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(tr("Video"), this))
    , m_deviceBox(new QComboBox(this))
    , m_statusIcon(new QLabel(this))
    , m_statusText(new QLabel(this))
    , m_preview(new QLabel(this))
    , m_streamer(new talk::MediaStreamer(mediaEngine, this))
{
    setObjectName(QStringLiteral("NuvvSettingsVideoWidget"));
    m_title->setFont(Fonts::bold10());
    auto* prompt = new QLabel(tr("Can you see yourself?"), this);
    prompt->setFont(Fonts::normal10());
    DeviceList::setUpBox(m_deviceBox);
    m_statusIcon->setFixedSize(statusIconSize);
    m_statusText->setFont(Fonts::normal10());
    m_preview->setObjectName(QStringLiteral("cameraPreview"));
    // Frames are scaled by hand to keep their proportions; the label would stretch them to its own
    // shape.
    m_preview->setScaledContents(false);
    m_preview->setMinimumSize(previewMinimum);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 10, 20, 10);
    grid->setSpacing(10);
    grid->addWidget(m_title, 0, 0, 1, 2);
    grid->addWidget(prompt, 1, 0, 1, 2);
    grid->addWidget(m_preview, 2, 0, 1, 2);
    grid->addWidget(m_deviceBox, 3, 0, 1, 2);
    grid->addWidget(m_statusIcon, 4, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(m_statusText, 4, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    // Spare height goes to the status row, whose contents stay at the top.
    grid->setRowStretch(4, 1);

    connect(m_deviceBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &NuvvSettingsVideoWidget::handleVideoDeviceChanged);
    connect(m_streamer, &talk::MediaStreamer::previewFrameReceived, this,
            &NuvvSettingsVideoWidget::previewFrameReceived);
    connect(m_streamer, &talk::MediaStreamer::mediaAvailableChanged, this,
            &NuvvSettingsVideoWidget::mediaAvailableChanged);
    connect(m_streamer, &talk::MediaStreamer::stopped, this, &NuvvSettingsVideoWidget::mediaStreamerStopped);
    // Gives the widget its first state: not ready, with a black picture.
    mediaStreamerStopped();
}

// The streamer gives its preview request back when it goes, after this part of the
// widget is gone: it must not call back.
NuvvSettingsVideoWidget::~NuvvSettingsVideoWidget()
{
    disconnect(m_streamer, nullptr, this, nullptr);
}

QString NuvvSettingsVideoWidget::statusText() const
{
    return m_statusText->text();
}

void NuvvSettingsVideoWidget::followDeviceList(talk::MediaEngine* mediaEngine)
{
    if (!mediaEngine)
        return;
    // The engine's lists flow in and the choices flow out. Call this once for an engine: a second
    // call would add the same links again, and each change would be handled twice.
    connect(mediaEngine, &talk::MediaEngine::videoDeviceListChanged, this, &NuvvSettingsVideoWidget::setVideoDevices);
    connect(this, &NuvvSettingsVideoWidget::videoDeviceChanged, mediaEngine, &talk::MediaEngine::updateDeviceUsage);
}

void NuvvSettingsVideoWidget::followMediaAvailability(bool available, const QWidget* page)
{
    // A page that is not on screen leaves the streamer as it is. The page must not be null.
    if (!page->isVisible())
        return;
    if (available)
        startCameraPreview();
    else
        stopCameraPreview();
}

void NuvvSettingsVideoWidget::setVideoDevices(const QList<talk::Device>& devices,
                                              const talk::Device& currentVideoDevice)
{
    // Copied first, because fill may write the default device into it.
    m_currentDevice = currentVideoDevice;
    const bool valid = currentVideoDevice.isValid();
    m_statusIcon->setEnabled(valid);
    m_statusText->setEnabled(valid);
    // Filling raises no signal of the box, so handleVideoDeviceChanged stays out of it and a
    // default is reported once, with false.
    if (const auto chosen = DeviceList::fill(m_deviceBox, devices, &m_currentDevice, nuvv::MEDIA_DEVICE_CAMERA))
        emit videoDeviceChanged(*chosen, false);
}

void NuvvSettingsVideoWidget::setTitleVisible(bool visible)
{
    m_title->setVisible(visible);
}

void NuvvSettingsVideoWidget::startCameraPreview()
{
    // The status does not change here; it waits for the first frame.
    m_streamer->start();
}

void NuvvSettingsVideoWidget::stopCameraPreview()
{
    m_streamer->stop();
}

void NuvvSettingsVideoWidget::handleVideoDeviceChanged(int index)
{
    qCDebug(lcGui) << "Camera index:" << index;
    // An index of -1 holds no device, so the current one is kept and nothing is emitted.
    if (const auto device = DeviceList::itemDevice(m_deviceBox, index)) {
        m_currentDevice = *device;
        emit videoDeviceChanged(*device, true);
    }
}

void NuvvSettingsVideoWidget::previewFrameReceived(const QImage& frame)
{
    if (frame.isNull())
        return;
    // Has to be tested before the frame is stored, or the start would never be noticed.
    if (m_lastFrame.isNull())
        mediaStreamerStarted();
    m_lastFrame = frame;
    const qreal ratio = qGuiApp->devicePixelRatio();
    // Scaled to real screen pixels. At a ratio of 2 a 240x200 label gives 480x400, so a 1280x720
    // frame becomes 480x270.
    QPixmap picture = QPixmap::fromImage(
        frame.scaled(previewPixels(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Tells the label that the pixels are dense, so the 480x270 picture takes up 240x135. The
    // ratio has to match the one in previewPixels.
    picture.setDevicePixelRatio(ratio);
    m_preview->setPixmap(picture);
}

void NuvvSettingsVideoWidget::mediaStreamerStarted()
{
    showStatus(true);
}

void NuvvSettingsVideoWidget::mediaStreamerStopped()
{
    showStatus(false);
    QPixmap black(previewPixels());
    black.setDevicePixelRatio(qGuiApp->devicePixelRatio());
    // A new pixmap has undefined contents until it is filled.
    black.fill(Qt::black);
    m_preview->setPixmap(black);
    // Back to null, so the next frame counts as a first one and sets the status to ready again.
    m_lastFrame = QImage();
}

void NuvvSettingsVideoWidget::showStatus(bool ready)
{
    const QString icon = ready ? QStringLiteral("online_12px.svg") : QStringLiteral("offline_12px.svg");
    m_statusIcon->setPixmap(AvatarResources::render(AvatarResources::icon(QStringLiteral("presences"), icon),
                                                    statusIconSize));
    m_statusText->setText(ready ? tr("Your camera is ready") : tr("Your camera is not ready"));
}

QSize NuvvSettingsVideoWidget::previewPixels() const
{
    const qreal ratio = qGuiApp->devicePixelRatio();
    // Rounded because the ratio may be a fraction: 241 at 1.25 is 301.25 and becomes 301.
    return QSize(qRound(m_preview->width() * ratio), qRound(m_preview->height() * ratio));
}
