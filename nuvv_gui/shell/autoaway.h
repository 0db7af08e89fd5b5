#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class IdleTimeSource;
class Settings;
class StatusController;

// Automatic Away: while the setting is on and the own presence is Available or Away, the
// idle seconds are read every second; at the setting's delay or past it the user is idle,
// which the status controller shows as Away, and input ends it.
class AutoAway : public QObject
{
    Q_OBJECT

public:
    // `source` gives the idle seconds and is kept by the caller; null is the desktop's.
    AutoAway(Settings* settings, StatusController* statuses, const IdleTimeSource* source,
             QObject* parent = nullptr);

    // The idle state last given to the status controller.
    bool isIdle() const { return m_idle; }
    void setIdleTimeSource(const IdleTimeSource* source);
    bool isWatching() const { return m_timer.isActive(); }

public slots:
    // Watches again when the setting and the own presence allow it, else stops.
    void restart();
    void stop() { m_timer.stop(); }
    // Compares the idle seconds with the delay once.
    void check();

signals:
    void idleChanged(bool idle);

private:
    QPointer<Settings> m_settings;
    QPointer<StatusController> m_statuses;
    const IdleTimeSource* m_source = nullptr;
    QTimer m_timer;
    bool m_idle = false;
};
