#pragma once

#include "talk/status.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>

namespace talk {

// The presence of one contact over all its online resources: the status shown (the
// last one received from an online resource) and the capabilities of all resources.
class StatusSet
{
public:
    struct ResourceEntry
    {
        QHash<int, int> capabilityVersions;
        int capabilities = 0;
    };

    // The versions announced for one capability over all resources.
    struct CapabilityEntry
    {
        QSet<uint> versions;
        uint highest = 0;
        uint lowest = 0;
    };

    explicit StatusSet(const Status& status = Status());

    // Merges one resource's status; false when nothing changed. The signed-in user's
    // own statuses always become the shown one; a contact's offline resource only when
    // no other resource is online.
    bool update(const Status& status, bool isOwnStatus);

    // The status shown for the contact.
    Status status() const { return m_status; }
    QHash<QString, ResourceEntry> resources() const { return m_resources; }
    uint capabilities() const { return m_capabilities; }

    bool isOffline() const;
    bool hasMobileResource() const;
    bool hasDesktopResource() const { return m_hasDesktopResource; }
    bool isMobileOnly() const { return hasMobileResource() && !hasDesktopResource(); }
    bool hasVersionMismatch() const { return m_hasVersionMismatch; }
    QDateTime lastOnMobile() const { return m_status.lastOnMobile(); }

    // (lowest, highest) version of a capability over all resources; (0, 0) when unknown.
    QPair<uint, uint> capabilityVersionRange(int capability) const;
    // 0 when some resource has this client's version of the capability (or none is
    // known); -1 when all resources are older, 1 otherwise.
    int compareCapabilityVersion(int capability) const;

private:
    void recalculate();

    QHash<QString, ResourceEntry> m_resources;
    QHash<int, CapabilityEntry> m_capabilityTable;
    Status m_status;
    uint m_capabilities = 0;
    bool m_hasDesktopResource = false;
    bool m_hasVersionMismatch = false;
};

} // namespace talk
