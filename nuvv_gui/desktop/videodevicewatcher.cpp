#include "desktop/videodevicewatcher.h"

#include "util/linux/drmadapters.h"
#include "util/timing.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

VideoDeviceWatcher::VideoDeviceWatcher(IVideoDeviceWatcherAction* action, QObject* parent)
    : QObject(parent)
    , m_action(action)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(Timing::scaled(2000));
    connect(m_timer, &QTimer::timeout, this, &VideoDeviceWatcher::poll);
}

VideoDeviceWatcher::~VideoDeviceWatcher() = default;

bool VideoDeviceWatcher::start()
{
    if (!m_action)
        return false;
    const QString devicePath = DrmAdapters::primaryDevicePath();
    VideoDeviceStatus status;
    if (devicePath.isEmpty() || !readStatus(devicePath, &status))
        return false;
    m_devicePath = devicePath;
    m_status = status;
    m_action->updateDevice(m_devicePath, m_status);
    m_action->watchingStarted();
    m_timer->start();
    return true;
}

void VideoDeviceWatcher::poll()
{
    VideoDeviceStatus status;
    // A card that is gone or cannot be read now tells nothing.
    if (!readStatus(m_devicePath, &status) || status == m_status)
        return;
    m_action->updateDevice(m_devicePath, status);
    m_action->deviceStatusChanged();
    m_status = status;
}

bool VideoDeviceWatcher::readStatus(const QString& devicePath, VideoDeviceStatus* status)
{
    QFile enable(devicePath + QStringLiteral("/enable"));
    if (!enable.open(QIODevice::ReadOnly))
        return false;
    status->enable = QString::fromLatin1(enable.read(16)).trimmed();
    // The driver link's target names the driver; no link, no driver bound.
    status->driver = QFileInfo(QFileInfo(devicePath + QStringLiteral("/driver")).symLinkTarget()).fileName();
    return true;
}
