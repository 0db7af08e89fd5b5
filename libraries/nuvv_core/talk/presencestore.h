#pragma once

#include "talk/statusset.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace talk {

// Where the engine wrapper and the models keep and read the presence of every contact
// and of the signed-in user, by bare JID. The client's status controller is the one the
// program runs with.
class PresenceStore : public QObject
{
    Q_OBJECT

public:
    explicit PresenceStore(QObject* parent = nullptr);
    ~PresenceStore() override;

    // The contact's presence; a set of an empty status when none is known.
    virtual StatusSet status(const QString& jid) const = 0;
    virtual StatusSet loggedUserStatus() const = 0;
    // The stored sets by bare JID, the user's own among them.
    virtual QHash<QString, StatusSet> statuses() const = 0;

    // Merges contacts' presence; statusesChanged names the JIDs that changed.
    virtual void updateStatuses(const QList<Status>& statuses) = 0;
    // The engine's report of the user's own presence.
    virtual void onOwnStatusReceived(const Status& status) = 0;
    // Forgets one contact's presence, telling nobody.
    virtual void removeStatus(const QString& jid) = 0;
    // Forgets everything and tells.
    virtual void clear() = 0;

    // Whether the contact runs another version of a capability than this client. With
    // the out-pointers (which callers initialise to 0): the comparison becomes +1 when
    // some capability is newer there, else -1; the mask collects the capabilities.
    virtual bool hasVersionMismatch(const QString& jid, int* comparison = nullptr, int* mask = nullptr) const = 0;
    // The message shown when a feature fails because the contact's version differs;
    // empty when it does not.
    virtual QString capabilityMessage(const QString& jid, int capability) const = 0;

signals:
    void statusesChanged(const QStringList& jids);
    void loggedUserStatusChanged();
};

} // namespace talk
