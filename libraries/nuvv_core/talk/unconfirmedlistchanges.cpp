#include "talk/unconfirmedlistchanges.h"

namespace talk {

namespace {

constexpr int askedSubscriptionState = 1;
constexpr int mutualSubscriptionState = 3;
constexpr int removedSubscriptionState = 4;
constexpr int pendingRequestType = 1;
constexpr int refusingRequestType = 4;

bool removes(const RosterItem& item)
{
    return item.subscriptionState() == removedSubscriptionState;
}

} // namespace

void UnconfirmedListChanges::setAccount(const QString& account)
{
    if (account == m_account)
        return;
    m_account = account;
    m_roster.clear();
    m_privacy.clear();
    m_subscriptions.clear();
}

void UnconfirmedListChanges::putRosterItem(const RosterItem& item)
{
    m_roster.insert(item.jid(), item);
}

void UnconfirmedListChanges::putPrivacyItem(const PrivacyItem& item)
{
    m_privacy.insert(item.jid(), item);
}

void UnconfirmedListChanges::putSubscription(const Subscription& subscription)
{
    m_subscriptions.insert(subscription.jid(), subscription);
}

// A removal is confirmed by the entry's removal, a move by the entry in its new group; a
// request or an acceptance by the contact's entry asked or seen both ways.
void UnconfirmedListChanges::confirmRosterItem(const RosterItem& item)
{
    const auto request = m_subscriptions.constFind(item.jid());
    if (request != m_subscriptions.constEnd() && request->subscriptionType() != refusingRequestType
        && (item.subscriptionState() == askedSubscriptionState || item.subscriptionState() == mutualSubscriptionState))
        m_subscriptions.erase(request);
    const auto sent = m_roster.constFind(item.jid());
    if (sent == m_roster.constEnd() || removes(*sent) != removes(item)
        || (!removes(item) && sent->group() != item.group()))
        return;
    m_roster.erase(sent);
}

void UnconfirmedListChanges::confirmPrivacyItem(const PrivacyItem& item)
{
    const auto sent = m_privacy.constFind(item.jid());
    if (sent != m_privacy.constEnd() && sent->action() == item.action())
        m_privacy.erase(sent);
}

// A request turned down is confirmed by the request's going.
void UnconfirmedListChanges::confirmSubscription(const Subscription& subscription)
{
    const auto sent = m_subscriptions.constFind(subscription.jid());
    if (sent != m_subscriptions.constEnd() && sent->subscriptionType() == refusingRequestType
        && subscription.subscriptionType() != pendingRequestType)
        m_subscriptions.erase(sent);
}

} // namespace talk
