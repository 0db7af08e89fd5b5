/*
 * Keeps plain in-memory state that tests or engines set and read back, with switches that say
 * which device kinds should refuse selection or a volume. Device lists and switches are stored per
 * kind, and each access checks the kind before it indexes an array. Only a device list change or a
 * reset is signalled; the other setters are silent, so their values have to be read when needed.
 */
#pragma once

#include "nuvv/sim.h"

#include <QObject>
#include <QSize>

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
    bool isHDQualityAvailable() const { return m_hdQualityAvailable; }
    void setHDQualityAvailable(bool available) { m_hdQualityAvailable = available; }
    // The range check comes first and stops the evaluation: kind 3 gives false without reading
    // past the array.
    bool refusesDevice(int kind) const { return isKind(kind) && m_refuseDevice[kind]; }
    void setRefusesDevice(int kind, bool refuse);
    bool refusesVolume(int kind) const { return isKind(kind) && m_refuseVolume[kind]; }
    void setRefusesVolume(int kind, bool refuse);
    bool leavesVolumeUnset(int kind) const { return isKind(kind) && m_volumeUnset[kind]; }
    void setLeavesVolumeUnset(int kind, bool unset);
    QSize previewFrameSize() const { return m_previewFrameSize; }
    void setPreviewFrameSize(const QSize& size) { m_previewFrameSize = size; }
    qint64 fileShareChunkSize() const { return m_fileShareChunkSize; }
    // Keeps the size at 1 or more: 0 and -5 both become 1, while 65536 stays as it is.
    void setFileShareChunkSize(qint64 bytes) { m_fileShareChunkSize = qMax<qint64>(1, bytes); }
    void reset();

signals:
    void devicesChanged();

private:
    static bool isKind(int kind) { return kind >= 0 && kind < 3; }

    QList<DeviceSpec> m_devices[3];
    bool m_refuseDevice[3] = {};
    bool m_refuseVolume[3] = {};
    bool m_volumeUnset[3] = {};
    // Has no initializer, so it is an invalid size until the constructor's reset makes it 320 by
    // 240.
    QSize m_previewFrameSize;
    bool m_initialized = true;
    int m_micLevel = 0;
    bool m_audioOutput = true;
    bool m_hdQualityAvailable = true;
    qint64 m_fileShareChunkSize = 65536;
};

} // namespace nuvv::sim
