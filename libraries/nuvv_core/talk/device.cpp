/*
 * Describes a media device by id, names, kind and default flags, copied out of the engine's device
 * or given by the caller. A placeholder with a reserved id stands for a kind without devices, so
 * three states must be kept apart: null, placeholder and usable.
 */
#include "talk/device.h"

#include "talk/enginevalue.h"

#include "nuvv/idevice.h"

#include <QCoreApplication>
#include <QDebug>

namespace talk {

namespace {

const QString& noneId()
{
    static const QString id = QStringLiteral("-1");
    return id;
}

} // namespace

// Sets the kind alone: the device stays null and equals every other null device, whatever its
// kind.
Device::Device(int kind)
    : m_kind(kind)
{
}

Device::Device(const QString& id, const QString& name, int kind)
    : m_id(id)
    , m_name(name)
    , m_dname(name)
    , m_kind(kind)
    , m_isNull(false)
{
}

Device::Device(const nuvv::IDevice* engineDevice)
{
    if (!engineDevice)
        return;
    m_id = fromEngineText(engineDevice->id());
    m_name = fromEngineText(engineDevice->name());
    m_dname = m_name;
    m_isNull = false;
    m_isDefault = engineDevice->isDefault();
    m_isDefaultCommunication = engineDevice->isDefaultCommunication();
}

Device Device::none(int kind)
{
    // Id and name are both filled, so isValid() holds and only isNone() tells the placeholder
    // apart. The translated text goes into dname, leaving the name the same in every language.
    Device device(noneId(), QStringLiteral("<none>"), kind);
    device.m_dname = QCoreApplication::translate("QObject", "(not detected)");
    return device;
}

bool Device::isValid() const
{
    return !m_id.isEmpty() && !m_name.isEmpty();
}

bool Device::isNone() const
{
    return m_id == noneId();
}

bool Device::operator==(const Device& other) const
{
    if (m_isNull && other.m_isNull)
        return true;
    return m_id == other.m_id && m_kind == other.m_kind;
}

bool Device::operator<(const Device& other) const
{
    return m_id < other.m_id && m_kind < other.m_kind;
}

QDebug operator<<(QDebug debug, const Device& device)
{
    // Restores the caller's spacing setting, which nospace() changes below.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Device(id:" << device.id() << " name:" << device.name() << " dname:" << device.dname()
                    << " isDefault:" << device.isDefault()
                    << " isDefaultCommunication:" << device.isDefaultCommunication() << ' ' << device.kind() << ')';
    return debug;
}

} // namespace talk
