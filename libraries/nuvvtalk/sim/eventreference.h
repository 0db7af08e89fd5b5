/*
 * Refers to an event by its id and time, both set once at construction. The getters read the
 * stored fields, and describe() renders them as a map.
 */
#pragma once

#include "nuvv/ieventreference.h"
#include "sim/datetime.h"

namespace nuvv::sim {

class EventReference : public IEventReference, public Object
{
public:
    EventReference(const char* id, const IDateTime* time)
    {
        m_id.set(id);
        m_time.set(time);
    }

    const char* id() const override { return m_id.get(); }
    const IDateTime* time() const override { return m_time.get(); }
    // Deletes the object itself, so it must come from new.
    void release() override { delete this; }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("id"), m_id.toVariant()}, {QStringLiteral("time"), m_time.toVariant()}};
    }

private:
    TextField m_id;
    TimeField m_time;
};

} // namespace nuvv::sim
