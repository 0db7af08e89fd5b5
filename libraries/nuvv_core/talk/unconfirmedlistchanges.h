#pragma once

#include "talk/privacyitem.h"
#include "talk/rosteritem.h"
#include "talk/subscription.h"

#include <QHash>
#include <QList>
#include <QString>

namespace talk {

// The roster, privacy and contact-request changes of one account sent to the engine that
// the service has not confirmed yet, the newest one per contact. A change the service never took (it was
// stopped before, the connection was lost) goes out again after the next login, until
// the service's change of that contact comes back the same.
class UnconfirmedListChanges
{
public:
    // Signed in as `account`: changes kept for another account are forgotten.
    void setAccount(const QString& account);

    void putRosterItem(const RosterItem& item);
    void putPrivacyItem(const PrivacyItem& item);
    void putSubscription(const Subscription& subscription);
    // The service changed the contact's entry: a change waiting for that entry is confirmed.
    void confirmRosterItem(const RosterItem& item);
    void confirmPrivacyItem(const PrivacyItem& item);
    void confirmSubscription(const Subscription& subscription);

    QList<RosterItem> rosterItems() const { return m_roster.values(); }
    QList<PrivacyItem> privacyItems() const { return m_privacy.values(); }
    QList<Subscription> subscriptions() const { return m_subscriptions.values(); }

private:
    QString m_account;
    QHash<QString, RosterItem> m_roster;
    QHash<QString, PrivacyItem> m_privacy;
    QHash<QString, Subscription> m_subscriptions;
};

} // namespace talk
