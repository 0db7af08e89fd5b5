#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class AccountsController;

namespace talk {
class RosterItem;
class Talk;
} // namespace talk

// Keeps the profiles stored of people who are not the user's friends free of what they
// show friends alone: such a profile is fetched again and stored as the service gives it
// now, when a friendship ends and, for one that ended on another device or while this
// client was away, whenever the sign-in's roster arrives.
class FormerFriendProfiles : public QObject
{
    Q_OBJECT

public:
    FormerFriendProfiles(talk::Talk* talk, AccountsController* accounts, QObject* parent = nullptr);

private:
    void onRosterReceived();
    void onRosterItemUpdated(const talk::RosterItem& oldItem, const talk::RosterItem& newItem);
    void onRosterItemRemoved(const talk::RosterItem& item);
    void fetchAgain(const QStringList& jids);

    QPointer<talk::Talk> m_talk;
    QPointer<AccountsController> m_accounts;
};
