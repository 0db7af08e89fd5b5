#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace talk {

// An audio input, audio output or video capture device of the media engine. The kind
// is the engine's media device type: microphone 0, speaker 1, camera 2.
class Device
{
public:
    // The null device: no device at all.
    Device() = default;
    Device(const QString& id, const QString& name, int kind);

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    // The name shown to the user; the engine's name unless set otherwise.
    QString dname() const { return m_dname; }
    int kind() const { return m_kind; }
    bool isNull() const { return m_isNull; }

private:
    QString m_id;
    QString m_name;
    QString m_dname;
    int m_kind = 0;
    bool m_isNull = true;
};

} // namespace talk

Q_DECLARE_METATYPE(talk::Device)
