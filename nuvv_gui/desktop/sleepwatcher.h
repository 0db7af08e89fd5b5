#pragma once

#include <QDBusConnection>
#include <QObject>

// The system going to sleep and waking up, as logind announces it (PrepareForSleep) on
// the bus it is given. A bus that is not connected announces nothing.
class SleepWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SleepWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    bool isWatching() const { return m_watching; }

signals:
    void goingToSleep();
    void wakeUp();

private slots:
    void prepareForSleep(bool sleeping);

private:
    bool m_watching = false;
};
