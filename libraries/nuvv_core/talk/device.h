#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

class QDebug;

namespace nuvv {
class IDevice;
} // namespace nuvv

namespace talk {

// An audio input, audio output or video capture device of the media engine. The kind
// is the engine's media device type: microphone 0, speaker 1, camera 2.
class Device
{
public:
    // The null device: no device at all.
    Device() = default;
    explicit Device(int kind);
    Device(const QString& id, const QString& name, int kind);
    // The engine's device, of kind 0 until setKind(); a null pointer gives the null device.
    explicit Device(const nuvv::IDevice* engineDevice);

    // Shown in a list of a kind when no device of it was detected.
    static Device none(int kind);

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    // The name shown to the user; the engine's name unless set otherwise.
    QString dname() const { return m_dname; }
    void setDname(const QString& dname) { m_dname = dname; }
    int kind() const { return m_kind; }
    void setKind(int kind) { m_kind = kind; }
    bool isNull() const { return m_isNull; }
    bool isDefault() const { return m_isDefault; }
    bool isDefaultCommunication() const { return m_isDefaultCommunication; }

    // A device with an id and a name; the not-detected placeholder counts.
    bool isValid() const;
    bool isNone() const;
    // A device to use: neither missing nor the not-detected placeholder.
    bool isUsable() const { return isValid() && !isNone(); }

    // Null devices are equal; others by id and kind.
    bool operator==(const Device& other) const;
    bool operator!=(const Device& other) const { return !(*this == other); }
    // Orders devices of different kinds only.
    bool operator<(const Device& other) const;

private:
    QString m_id;
    QString m_name;
    QString m_dname;
    int m_kind = 0;
    bool m_isNull = true;
    bool m_isDefault = false;
    bool m_isDefaultCommunication = false;
};

QDebug operator<<(QDebug debug, const Device& device);

} // namespace talk

Q_DECLARE_METATYPE(talk::Device)
