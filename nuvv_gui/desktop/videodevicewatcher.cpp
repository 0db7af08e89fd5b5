#include "desktop/videodevicewatcher.h"

#include "util/linux/drmadapters.h"
#include "util/sysroot.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

VideoDeviceWatcher::VideoDeviceWatcher(IVideoDeviceWatcherAction* action, QObject* parent)
    : QObject(parent)
    , m_action(action)
    , m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &VideoDeviceWatcher::readAgain);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &VideoDeviceWatcher::readAgain);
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
    // The card's folder under /sys/class/drm goes with its display driver; the PCI device
    // it stands for stays, and tells the driver that replaces it.
    const QString pciDevicePath = QFileInfo(devicePath).canonicalFilePath();
    m_devicePath = pciDevicePath.isEmpty() ? devicePath : pciDevicePath;
    m_status = status;
    m_action->updateDevice(m_devicePath, m_status);
    m_action->watchingStarted();
    watch();
    return true;
}

void VideoDeviceWatcher::readAgain()
{
    watch();
    VideoDeviceStatus status;
    // A card that is gone or cannot be read now tells nothing.
    if (!readStatus(m_devicePath, &status) || status == m_status)
        return;
    m_action->updateDevice(m_devicePath, status);
    m_action->deviceStatusChanged();
    m_status = status;
}

void VideoDeviceWatcher::watch()
{
    const QString cardNodes = SysRoot::path(QStringLiteral("/dev/dri"));
    const QStringList wanted{m_devicePath + QStringLiteral("/enable"),
                             // Until a display driver made the folder, its coming shows in /dev.
                             QFileInfo(cardNodes).isDir() ? cardNodes : SysRoot::path(QStringLiteral("/dev"))};
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    QStringList stale;
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            stale.append(path);
    }
    if (!stale.isEmpty())
        m_watcher->removePaths(stale);
    for (const QString& path : wanted) {
        if (!watched.contains(path) && QFileInfo::exists(path))
            m_watcher->addPath(path);
    }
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
