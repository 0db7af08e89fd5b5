#pragma once

#include "talk/presencestore.h"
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
class StatusController : public talk::PresenceStore
{
    Q_OBJECT

public:
    explicit StatusController(talk::Talk* talk, QObject* parent = nullptr);
    ~StatusController() override;

    talk::StatusSet status(const QString& jid) const override;
    talk::StatusSet loggedUserStatus() const override;
    QHash<QString, talk::StatusSet> statuses() const override { return m_statuses; }

    void updateStatuses(const QList<talk::Status>& statuses) override;
    // Presences below 2 are ignored.
    void onOwnStatusReceived(const talk::Status& status) override;
    void removeStatus(const QString& jid) override;
    void clear() override;

    bool hasVersionMismatch(const QString& jid, int* comparison = nullptr, int* mask = nullptr) const override;
    QString capabilityMessage(const QString& jid, int capability) const override;
    // The translated words for what a capability lets users do; empty for others.
    static QString capabilityText(int capability);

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
