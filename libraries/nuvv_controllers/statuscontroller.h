#pragma once

#include "talk/statusset.h"

#include "nuvv/types.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace talk {
class Status;
class Talk;
} // namespace talk

// The presence of every contact and of the signed-in user, as the engine reports it,
// by bare JID. The user's own presence goes back to the engine when it changes here.
class StatusController : public QObject
{
    Q_OBJECT

public:
    explicit StatusController(talk::Talk* talk, QObject* parent = nullptr);
    ~StatusController() override;

    // The contact's presence; a set of an empty status when none is known.
    talk::StatusSet status(const QString& jid) const;
    talk::StatusSet loggedUserStatus() const;
    // The stored sets by bare JID, the user's own among them.
    QHash<QString, talk::StatusSet> statuses() const { return m_statuses; }

    // Merges contacts' presence; statusesChanged names the JIDs that changed.
    void updateStatuses(const QList<talk::Status>& statuses);
    // The engine's report of the user's own presence; presences below 2 are ignored.
    void onOwnStatusReceived(const talk::Status& status);
    // Forgets one contact's presence, telling nobody.
    void removeStatus(const QString& jid);
    // Forgets everything and tells.
    void clear();

    // Whether the contact runs another version of a capability than this client. With
    // the out-pointers (which callers initialise to 0): the comparison becomes +1 when
    // some capability is newer there, else -1; the mask collects the capabilities.
    bool hasVersionMismatch(const QString& jid, int* comparison = nullptr, int* mask = nullptr) const;
    // The message shown when a feature fails because the contact's version differs;
    // empty when it does not.
    QString capabilityMessage(const QString& jid, int capability) const;
    // The translated words for what a capability lets users do; empty for others.
    static QString capabilityText(int capability);

signals:
    void statusesChanged(const QStringList& jids);
    void loggedUserStatusChanged();

public slots:
    void setPresenceMessage(const QString& message);
    void setPresence(nuvv::STATUS_SHOW_TYPE presence);
    // Idle turns an available user into automatic away (2) and back (5); a chosen
    // Busy or Away stays.
    void setIdleState(bool idle);

private:
    QString ownJid() const;
    void updateOwnStatus(const talk::Status& status, bool push);

    QPointer<talk::Talk> m_talk;
    QHash<QString, talk::StatusSet> m_statuses;
    // The last value given to setIdleState.
    bool m_idle = false;
};
