/*
 * Holds the presence record of one JID: its state, message, times and capabilities. Setters store
 * into the fields, getters read them back, and describe() turns the whole record into a variant
 * map. No setter touches another's field, apart from presence and priority, which are set
 * together.
 */
#pragma once

#include "nuvv/istatus.h"
#include "sim/datetime.h"
#include "sim/jid.h"

#include <map>

namespace nuvv::sim {

class Status : public IStatus, public Object
{
public:
    const IJid* jid() const override { return m_jid.get(); }
    int presence() const override { return m_presence; }
    const char* message() const override { return m_message.get(); }
    const IDateTime* timestamp() const override { return m_timestamp.get(); }
    const IDateTime* lastOnMobile() const override { return m_lastOnMobile.get(); }
    const char* info() const override { return m_info.get(); }
    int capabilities() const override { return m_capabilities; }
    // Gives 0 for a capability without a stored version: after setCapabilityVersion(16, 2), asking
    // for 16 gives 2 and asking for 32 gives 0. The capability mask is not consulted, so a bit set
    // there has no version until one is stored.
    int capabilityVersion(int capability) const override
    {
        auto it = m_versions.find(capability);
        return it == m_versions.end() ? 0 : it->second;
    }
    int priority() const override { return m_priority; }

    void setPresence(int presence, int priority) override
    {
        m_presence = presence;
        m_priority = priority;
    }
    void setMessage(const char* message) override { m_message.set(message); }
    void setCapabilities(int capabilities) override { m_capabilities = capabilities; }
    // The object deletes itself, so it must come from new, and no pointer to it may be used
    // afterwards.
    void release() override { delete this; }

    // Unlike the setters above, the ones from here on are not marked as overrides; code that fills
    // in these fields works with Status itself rather than with the interface.
    void setJid(const IJid* jid) { m_jid.set(jid); }
    void setTimestamp(const IDateTime* time) { m_timestamp.set(time); }
    void setLastOnMobile(const IDateTime* time) { m_lastOnMobile.set(time); }
    void setInfo(const char* info) { m_info.set(info); }
    void setCapabilityVersion(int capability, int version) { m_versions[capability] = version; }

    QVariantMap describe() const override
    {
        // Variant map keys are strings, so the versions come out in text order and not in number
        // order: "1024" comes before "16".
        QVariantMap versions;
        for (const auto& [capability, version] : m_versions)
            versions.insert(QString::number(capability), version);
        return {{QStringLiteral("jid"), m_jid.toVariant()},
                {QStringLiteral("presence"), m_presence},
                {QStringLiteral("priority"), m_priority},
                {QStringLiteral("message"), m_message.toVariant()},
                {QStringLiteral("timestamp"), m_timestamp.toVariant()},
                {QStringLiteral("lastOnMobile"), m_lastOnMobile.toVariant()},
                {QStringLiteral("info"), m_info.toVariant()},
                {QStringLiteral("capabilities"), m_capabilities},
                {QStringLiteral("capabilityVersions"), versions}};
    }

private:
    JidField m_jid;
    int m_presence = 0;
    int m_priority = 0;
    TextField m_message;
    TimeField m_timestamp;
    TimeField m_lastOnMobile;
    TextField m_info;
    int m_capabilities = 0;
    std::map<int, int> m_versions;
};

} // namespace nuvv::sim
