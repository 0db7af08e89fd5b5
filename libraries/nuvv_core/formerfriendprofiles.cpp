#include "formerfriendprofiles.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "talk/rosteritem.h"
#include "talk/talk.h"

FormerFriendProfiles::FormerFriendProfiles(talk::Talk* talk, AccountsController* accounts, QObject* parent)
    : QObject(parent)
    , m_talk(talk)
    , m_accounts(accounts)
{
    if (!talk)
        return;
    connect(talk, &talk::Talk::rosterReceived, this, &FormerFriendProfiles::onRosterReceived);
    connect(talk, &talk::Talk::rosterItemUpdated, this, &FormerFriendProfiles::onRosterItemUpdated);
    connect(talk, &talk::Talk::rosterItemRemoved, this, &FormerFriendProfiles::onRosterItemRemoved);
}

// No roster change tells of a friendship that ended elsewhere or earlier: any profile
// stored of someone who is no friend now may hold what he showed her as one.
void FormerFriendProfiles::onRosterReceived()
{
    if (!m_accounts || !m_talk)
        return;
    const QString own = m_talk->ownJid();
    QStringList jids;
    const QHash<QString, Backend::Account> stored = m_accounts->accounts();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // Entries without a user name hold a network size alone.
        if (!it.value().username().isEmpty() && it.key() != own && !m_talk->rosterItem(it.key()).isFriend())
            jids.append(it.key());
    }
    fetchAgain(jids);
}

void FormerFriendProfiles::onRosterItemUpdated(const talk::RosterItem& oldItem, const talk::RosterItem& newItem)
{
    if (oldItem.isFriend() && !newItem.isFriend())
        fetchAgain({newItem.jid()});
}

// The entry comes in the state that removes it, whatever it was before.
void FormerFriendProfiles::onRosterItemRemoved(const talk::RosterItem& item)
{
    if (m_accounts && m_accounts->containsAccount(item.jid()))
        fetchAgain({item.jid()});
}

void FormerFriendProfiles::fetchAgain(const QStringList& jids)
{
    if (m_accounts && !jids.isEmpty())
        m_accounts->downloadProfiles(jids, AccountsController::StoreInDatabase | AccountsController::ForceAccounts);
}
