#include "talk/device.h"

namespace talk {

Device::Device(const QString& id, const QString& name, int kind)
    : m_id(id)
    , m_name(name)
    , m_dname(name)
    , m_kind(kind)
    , m_isNull(false)
{
}

} // namespace talk
