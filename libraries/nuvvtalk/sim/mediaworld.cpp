/*
 * Stores the settings of the simulated microphone, speaker and camera and can put them all back to
 * their defaults. A kind from 0 to 2 indexes the per-kind arrays; any other kind reads as an empty
 * list and is ignored when set.
 */
#include "sim/mediaworld.h"

namespace nuvv::sim {

MediaWorld::MediaWorld(QObject* parent)
    : QObject(parent)
{
    reset();
}

QList<DeviceSpec> MediaWorld::devices(int kind) const
{
    return kind >= 0 && kind < 3 ? m_devices[kind] : QList<DeviceSpec>();
}

void MediaWorld::setDevices(int kind, const QList<DeviceSpec>& devices)
{
    if (kind < 0 || kind >= 3)
        return;
    m_devices[kind] = devices;
    emit devicesChanged();
}

void MediaWorld::setRefusesDevice(int kind, bool refuse)
{
    if (isKind(kind))
        m_refuseDevice[kind] = refuse;
}

void MediaWorld::setRefusesVolume(int kind, bool refuse)
{
    if (isKind(kind))
        m_refuseVolume[kind] = refuse;
}

void MediaWorld::setLeavesVolumeUnset(int kind, bool unset)
{
    if (isKind(kind))
        m_volumeUnset[kind] = unset;
}

// The constructor runs this too, so these values, not the member initializers in the header, are
// what a new object starts with.
void MediaWorld::reset()
{
    m_devices[MEDIA_DEVICE_MICROPHONE] = {{QStringLiteral("sim-mic-1"), QStringLiteral("Simulated Microphone"), true, true}};
    m_devices[MEDIA_DEVICE_SPEAKER] = {{QStringLiteral("sim-speaker-1"), QStringLiteral("Simulated Speaker"), true, true}};
    m_devices[MEDIA_DEVICE_CAMERA] = {{QStringLiteral("sim-camera-1"), QStringLiteral("Simulated Camera"), true, false}};
    m_initialized = true;
    m_micLevel = 0;
    m_audioOutput = true;
    m_hdQualityAvailable = true;
    for (int kind = 0; kind < 3; ++kind) {
        m_refuseDevice[kind] = false;
        m_refuseVolume[kind] = false;
        m_volumeUnset[kind] = false;
    }
    m_previewFrameSize = QSize(320, 240);
    m_fileShareChunkSize = 65536;
    // Sent last, so a directly connected receiver that reads the world back finds every default
    // already in place.
    emit devicesChanged();
}

} // namespace nuvv::sim
