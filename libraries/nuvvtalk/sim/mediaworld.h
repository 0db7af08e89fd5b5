#pragma once

#include "nuvv/sim.h"

#include <QObject>

namespace nuvv::sim {

// The simulated machine's media: its devices, its microphone and its audio output.
// Shared by the media engines of all sessions.
class MediaWorld : public QObject
{
    Q_OBJECT

public:
    explicit MediaWorld(QObject* parent = nullptr);

    QList<DeviceSpec> devices(int kind) const;
    void setDevices(int kind, const QList<DeviceSpec>& devices);
    bool isInitialized() const { return m_initialized; }
    void setInitialized(bool initialized) { m_initialized = initialized; }
    int micLevel() const { return m_micLevel; }
    void setMicLevel(int level) { m_micLevel = level; }
    bool isAudioOutputEnabled() const { return m_audioOutput; }
    void setAudioOutputEnabled(bool enabled) { m_audioOutput = enabled; }
    void reset();

signals:
    void devicesChanged();

private:
    QList<DeviceSpec> m_devices[3];
    bool m_initialized = true;
    int m_micLevel = 0;
    bool m_audioOutput = true;
};

} // namespace nuvv::sim
