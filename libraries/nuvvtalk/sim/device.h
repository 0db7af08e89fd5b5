/*
 * Describes one device by id, name and two default flags, behind the IDevice getters. The flags
 * start false and are changed by setters or by copying another device.
 */
#pragma once

#include "nuvv/idevice.h"
#include "sim/object.h"

namespace nuvv::sim {

class Device : public IDevice, public Object
{
public:
    Device(const char* id, const char* name)
    {
        m_id.set(id);
        m_name.set(name);
    }
    // Delegates the texts to the other constructor and then takes over the flags, which that
    // constructor leaves false. It reads through the interface, so any IDevice can be copied.
    explicit Device(const IDevice& other)
        : Device(other.id(), other.name())
    {
        m_default = other.isDefault();
        m_defaultCommunication = other.isDefaultCommunication();
    }

    const char* id() const override { return m_id.get(); }
    const char* name() const override { return m_name.get(); }
    bool isDefault() const override { return m_default; }
    bool isDefaultCommunication() const override { return m_defaultCommunication; }
    // Deletes the object itself, so a device that is released must come from new and have no other
    // owner.
    void release() override { delete this; }

    void setDefault(bool isDefault) { m_default = isDefault; }
    void setDefaultCommunication(bool isDefault) { m_defaultCommunication = isDefault; }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("id"), m_id.toVariant()},
                {QStringLiteral("name"), m_name.toVariant()},
                {QStringLiteral("isDefault"), m_default},
                {QStringLiteral("isDefaultCommunication"), m_defaultCommunication}};
    }

private:
    TextField m_id;
    TextField m_name;
    bool m_default = false;
    bool m_defaultCommunication = false;
};

} // namespace nuvv::sim
