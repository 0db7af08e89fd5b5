#include "talk/unconfirmedlistchanges.h"

namespace talk {

namespace {

constexpr int removedSubscriptionState = 4;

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
}

void UnconfirmedListChanges::putRosterItem(const RosterItem& item)
{
    m_roster.insert(item.jid(), item);
}

void UnconfirmedListChanges::putPrivacyItem(const PrivacyItem& item)
{
    m_privacy.insert(item.jid(), item);
}

// A removal is confirmed by the entry's removal, a move by the entry in its new group.
void UnconfirmedListChanges::confirmRosterItem(const RosterItem& item)
{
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

} // namespace talk
