#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>

// Keeps the desktop from blanking the screen and sleeping while set, through the
// session's org.freedesktop.ScreenSaver service on the bus it is given. The flag follows
// what was asked even when the bus or the service cannot do it. The service is asked
// without waiting for it, so a slow desktop never holds up the caller.
class SleepInhibitor : public QObject
{
    Q_OBJECT

public:
    explicit SleepInhibitor(const QDBusConnection& bus, QObject* parent = nullptr);
    // Releases a held inhibition, also one the desktop has not confirmed yet.
    ~SleepInhibitor() override;

    bool isInhibited() const { return m_inhibited; }
    void setInhibited(bool inhibited);

private:
    struct Hold;
    // Shared with the answers on their way, which may arrive after this object is gone.
    std::shared_ptr<Hold> m_hold;
    bool m_inhibited = false;
};
