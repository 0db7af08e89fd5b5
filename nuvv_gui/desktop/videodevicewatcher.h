#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QFileSystemWatcher;

// The state of the watched display adapter: its enable flag and the driver bound to it.
struct VideoDeviceStatus
{
    QString enable;
    QString driver;

    bool operator==(const VideoDeviceStatus& other) const
    {
        return enable == other.enable && driver == other.driver;
    }
    bool operator!=(const VideoDeviceStatus& other) const { return !(*this == other); }
};

// What the watcher's owner does when the adapter is found or changes.
class IVideoDeviceWatcherAction
{
public:
    virtual ~IVideoDeviceWatcherAction() = default;
    virtual void updateDevice(const QString& devicePath, const VideoDeviceStatus& status) = 0;
    virtual void watchingStarted() = 0;
    virtual void deviceStatusChanged() = 0;
};

// Watches the primary display adapter (the boot VGA card) for its driver being disabled,
// unbound or replaced. Its state is read again when the system says something changed: a
// write to its enable flag, or a card node coming or going in /dev/dri as a display driver
// is bound or unbound (sysfs itself tells no watcher of a driver link). Nothing is polled,
// so an idle client is not woken. Connectors are not watched: plugging a monitor in or out
// is no change of the adapter.
class VideoDeviceWatcher : public QObject
{
    Q_OBJECT

public:
    // Takes the action.
    explicit VideoDeviceWatcher(IVideoDeviceWatcherAction* action, QObject* parent = nullptr);
    ~VideoDeviceWatcher() override;

    // False, and the watcher stays passive, without an action, without an adapter or
    // when the adapter's state cannot be read.
    bool start();

private:
    void readAgain();
    // Watches what tells of a change now; the card node folder may come or go.
    void watch();
    static bool readStatus(const QString& devicePath, VideoDeviceStatus* status);

    std::unique_ptr<IVideoDeviceWatcherAction> m_action;
    QFileSystemWatcher* m_watcher = nullptr;
    QString m_devicePath;
    VideoDeviceStatus m_status;
};
