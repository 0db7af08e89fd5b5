/*
 * Pairs a JID with a time, both set in the constructor and without setters afterwards, so that an
 * entry keeps what it was made with.
 */
#pragma once

#include "nuvv/iseenby.h"
#include "sim/datetime.h"
#include "sim/jid.h"

namespace nuvv::sim {

class SeenBy : public ISeenBy, public Object
{
public:
    SeenBy(const IJid* jid, const IDateTime* time)
    {
        m_jid.set(jid);
        m_time.set(time);
    }

    const IJid* jid() const override { return m_jid.get(); }
    const IDateTime* time() const override { return m_time.get(); }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("jid"), m_jid.toVariant()}, {QStringLiteral("time"), m_time.toVariant()}};
    }

private:
    JidField m_jid;
    TimeField m_time;
};

} // namespace nuvv::sim
