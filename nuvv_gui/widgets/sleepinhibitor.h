#pragma once

#include <QDBusConnection>
#include <QObject>

// Keeps the desktop from blanking the screen and sleeping while set, through the
// session's org.freedesktop.ScreenSaver service on the bus it is given. The flag follows
// what was asked even when the bus or the service cannot do it.
class SleepInhibitor : public QObject
{
    Q_OBJECT

public:
    explicit SleepInhibitor(const QDBusConnection& bus, QObject* parent = nullptr);
    // Releases a held inhibition.
    ~SleepInhibitor() override;

    bool isInhibited() const { return m_inhibited; }
    void setInhibited(bool inhibited);

private:
    QDBusConnection m_bus;
    // The service's cookie of the held inhibition.
    uint m_cookie = 0;
    bool m_held = false;
    bool m_inhibited = false;
};
