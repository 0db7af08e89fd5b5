#pragma once

#include "talk/shareddata.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

class QDebug;

namespace nuvv {
class IStatus;
} // namespace nuvv

namespace talk {

// The presence of one JID resource as the engine reports it, with the capabilities the
// resource announces and a version per capability. It has no JSON form of its own.
class Status : public SharedData
{
public:
    // Options of presenceText().
    enum PresenceTextOption {
        PreferMessage = 0x1,
        CallForwarding = 0x2,
    };

    // Capability bits with a meaning here: either mobile bit marks a resource on a
    // mobile device; a contact announcing the offline bit counts as offline whatever
    // its presence.
    static constexpr int mobileCapabilities = 0x100 | 0x200;
    static constexpr int offlineCapability = 0x4000;
    static constexpr int audioCallCapability = 0x20;
    // The capability mask this client announces.
    static constexpr int localCapabilityMask = 0xEC71;
    // Busy: the user asked not to be disturbed.
    static constexpr int busyPresence = 4;

    // Without an engine status: Offline, this client's capabilities and versions.
    explicit Status(const nuvv::IStatus* engineStatus = nullptr);
    Status(int presence, const QString& message);

    QString jid() const;
    // Stores the full JID and derives the bare one.
    void setJid(const QString& jid);
    QString bareJid() const;
    QString message() const;
    void setMessage(const QString& message);
    QDateTime timestamp() const;
    QDateTime lastOnMobile() const;
    int presence() const;
    void setPresence(int presence);
    QString info() const;
    int capabilities() const;
    // One entry for each of the fifteen capability keys.
    QHash<int, int> capabilityVersions() const;

    bool isOffline() const;
    // The text shown for this presence: the presence name, or the message with
    // PreferMessage, or for an offline presence the time last seen when known.
    QString presenceText(int options) const;

    // Translated name of a presence number; empty for a number without one.
    static QString presenceName(int presence);
    // "Last seen ..." for a time, by how many days ago it was in local time; empty for
    // an invalid time.
    static QString lastSeenText(const QDateTime& time);
    // The capability bits of localCapabilityMask in the order the version checks use.
    static QList<int> localCapabilities();
    // The signed-in engine's version of a capability; 0 without one.
    static int localCapabilityVersion(int capability);
};

QDebug operator<<(QDebug debug, const Status& status);

} // namespace talk

Q_DECLARE_METATYPE(talk::Status)
