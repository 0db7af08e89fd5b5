/*
 * Merges the reports of one contact's resources, keyed by JID, into one shown status and one
 * capability summary. update() changes the resource table first, then chooses the shown status,
 * and last has recalculate() rebuild the derived fields from the whole table. The mismatch flag
 * holds the result of the last rebuild, while compareCapabilityVersion() asks for the local
 * version at each call.
 */
#include "talk/statusset.h"

#include <algorithm>

namespace talk {

StatusSet::StatusSet(const Status& status)
{
    // A status without a JID is refused, which leaves the set with its default status and no
    // resources.
    update(status, false);
}

bool StatusSet::update(const Status& status, bool isOwnStatus)
{
    if (status.jid().isEmpty())
        return false;
    // The last time on mobile counts too: an offline contact's report may differ in nothing else.
    if (status.presence() == m_status.presence() && status.message() == m_status.message()
        && status.timestamp() == m_status.timestamp() && status.lastOnMobile() == m_status.lastOnMobile())
        return false;

    const bool online = status.presence() > 1;
    if (online) {
        auto known = m_resources.find(status.jid());
        if (known == m_resources.end()) {
            m_resources.insert(status.jid(), {status.capabilityVersions(), status.capabilities()});
        } else {
            // A resource of the signed-in user that is already known keeps no mobile
            // mark, so the own badge stays a desktop one.
            const int capabilities = isOwnStatus ? status.capabilities() & ~Status::mobileCapabilities
                                                 : status.capabilities();
            // For example, a known own resource that now reports 0x120 is stored as 0x20.
            if (capabilities != known->capabilities)
                *known = {status.capabilityVersions(), capabilities};
        }
    } else {
        m_resources.remove(status.jid());
    }

    // The removal has to come first: when the last online resource leaves, the table is empty by
    // now and its offline status becomes the shown one.
    if (isOwnStatus || online || m_resources.isEmpty())
        m_status = status;
    recalculate();
    return true;
}

bool StatusSet::isOffline() const
{
    // One resource with the offline bit is enough, since the mask joins the bits of all resources.
    return m_status.isOffline() || (m_capabilities & Status::offlineCapability);
}

bool StatusSet::hasMobileResource() const
{
    return m_capabilities & Status::mobileCapabilities;
}

QPair<uint, uint> StatusSet::capabilityVersionRange(int capability) const
{
    const auto entry = m_capabilityTable.constFind(capability);
    if (entry == m_capabilityTable.cend())
        return {0, 0};
    return {entry->lowest, entry->highest};
}

int StatusSet::compareCapabilityVersion(int capability) const
{
    const auto entry = m_capabilityTable.constFind(capability);
    if (entry == m_capabilityTable.cend() || entry->versions.isEmpty())
        return 0;
    const uint local = uint(Status::localCapabilityVersion(capability));
    if (entry->versions.contains(local))
        return 0;
    // Only the highest version decides: 2 and 5 against a local 3 give 1.
    return entry->highest < local ? -1 : 1;
}

void StatusSet::recalculate()
{
    m_capabilities = 0;
    m_hasDesktopResource = false;
    m_hasVersionMismatch = false;
    m_capabilityTable.clear();

    for (const ResourceEntry& resource : qAsConst(m_resources)) {
        m_capabilities |= uint(resource.capabilities);
        if (!(resource.capabilities & Status::mobileCapabilities))
            m_hasDesktopResource = true;
        for (auto it = resource.capabilityVersions.cbegin(); it != resource.capabilityVersions.cend(); ++it) {
            const uint version = uint(it.value());
            CapabilityEntry& entry = m_capabilityTable[it.key()];
            // An empty set marks a new entry, whose initial lowest of 0 would otherwise win every
            // minimum.
            if (entry.versions.isEmpty()) {
                entry.highest = version;
                entry.lowest = version;
            } else {
                entry.highest = std::max(entry.highest, version);
                entry.lowest = std::min(entry.lowest, version);
            }
            entry.versions.insert(version);
            if (it.value() != Status::localCapabilityVersion(it.key()))
                m_hasVersionMismatch = true;
        }
    }
}

} // namespace talk
