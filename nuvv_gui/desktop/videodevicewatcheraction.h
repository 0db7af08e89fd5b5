#pragma once

#include "desktop/videodevicewatcher.h"

#include <QPointer>

class Application;

// The application's answer to a changed display adapter: one warning per process, and
// a restart once it is confirmed.
class VideoDeviceWatcherAction : public IVideoDeviceWatcherAction
{
public:
    explicit VideoDeviceWatcherAction(Application* application);

    void updateDevice(const QString& devicePath, const VideoDeviceStatus& status) override;
    void watchingStarted() override;
    void deviceStatusChanged() override;

private:
    QPointer<Application> m_application;
    bool m_triggered = false;
};
