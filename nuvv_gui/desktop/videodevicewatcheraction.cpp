/*
 * Logs what the adapter watcher reports and, at the first change of status, asks the user to
 * confirm a restart of the application.
 */
#include "desktop/videodevicewatcheraction.h"

#include "shell/application.h"
#include "util/logging.h"
#include "widgets/messagebox.h"

VideoDeviceWatcherAction::VideoDeviceWatcherAction(Application* application)
    : m_application(application)
{
}

void VideoDeviceWatcherAction::updateDevice(const QString& devicePath, const VideoDeviceStatus& status)
{
    qCDebug(lcGui) << "Display adapter" << devicePath << "enable" << status.enable << "driver" << status.driver;
}

void VideoDeviceWatcherAction::watchingStarted()
{
}

void VideoDeviceWatcherAction::deviceStatusChanged()
{
    if (!m_application || m_triggered)
        return;
    // Set before the box is made and not cleared again, so a further change while the box is open
    // adds no second one.
    m_triggered = true;
    MessageBox* box = MessageBox::warning(
        nullptr, Application::tr("Warning"),
        Application::tr("Video device has been disabled. Application will be restarted."));
    QObject::connect(
        box, &QDialog::finished, m_application,
        [application = m_application](int result) {
            // Closing the box in another way than with OK leaves the application running.
            if (application && result == QMessageBox::Ok)
                application->closeApp(Application::Restart);
        },
        Qt::DirectConnection);
}
