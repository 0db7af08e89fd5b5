#pragma once

// Contacts handed to a signed-in client as the engine and the service would: the
// roster with its requests, and profiles with birthdays in the accounts cache.

#include "accountscontroller.h"
#include "backend/account.h"

#include "nuvv/italk.h"
#include "sim/list.h"
#include "sim/rosteritem.h"
#include "sim/subscription.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace NuvvTest {

inline nuvv::sim::Subscription* contactRequest(const QString& jid, const char* message, int type = 1)
{
    auto* subscription = new nuvv::sim::Subscription;
    subscription->setJid(nuvv::sim::jid(jid).get());
    subscription->setSubscriptionType(type);
    subscription->setMessage(message);
    return subscription;
}

inline nuvv::sim::RosterItem* rosterItem(const QString& jid, int subscriptionState)
{
    auto* item = new nuvv::sim::RosterItem;
    item->setJid(nuvv::sim::jid(jid).get());
    item->setSubscriptionState(subscriptionState);
    return item;
}

// A whole roster of (JID, subscription state) with the requests (JID, message).
inline void receiveRoster(nuvv::ITalk* engine, const QList<QPair<QString, int>>& contacts,
                          const QList<QPair<QString, const char*>>& requests, quint64 version)
{
    nuvv::sim::List roster;
    for (const auto& contact : contacts)
        roster.append(rosterItem(contact.first, contact.second));
    nuvv::sim::List asked;
    for (const auto& request : requests)
        asked.append(contactRequest(request.first, request.second));
    engine->rosterReceived(&roster, nullptr, &asked, version);
}

// The cached profiles become these, each with only its birthday.
inline void cacheBirthdays(AccountsController* accounts,
                           const QList<QPair<QString, Backend::Account::Birthday>>& profiles, quint64 version)
{
    QHash<QString, Backend::Account> cached;
    for (const auto& profile : profiles) {
        Backend::Account account(profile.first);
        account.setBirthday(profile.second);
        cached.insert(profile.first, account);
    }
    accounts->onRequestedAccountsReceived(cached, version);
}

} // namespace NuvvTest
