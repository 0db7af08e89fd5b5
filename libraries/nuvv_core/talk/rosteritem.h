#pragma once

#include "talk/shareddata.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace nuvv {
class IRosterItem;
} // namespace nuvv

namespace talk {

// Subscription states of a roster entry that the lists' rules name.
inline constexpr int askedSubscriptionState = 1;
inline constexpr int mutualSubscriptionState = 3;
inline constexpr int removedSubscriptionState = 4;

// One entry of the user's contact roster.
class RosterItem : public SharedData
{
public:
    // Any other number the engine sends is a group too (shown with the friends): the
    // fixed type makes every int a value of the enum.
    enum Group : int {
        Favorites = 0,
        Friends = 1,
        SavedGroups = 2,
    };

    explicit RosterItem(const QString& jid = QString());
    // The engine's entry; a null pointer gives the defaults.
    explicit RosterItem(const nuvv::IRosterItem* item);

    QString jid() const;
    Group group() const;
    void setGroup(Group group);
    int subscriptionState() const;
    // 4 asks the engine to remove the entry.
    void setSubscriptionState(int state);
    bool isPending() const;
    // Subscribed neither way: the other side removed the user or never accepted. An
    // entry missing from the roster reads so too.
    bool isNotFriend() const;
    // Subscribed both ways: the one state in which the service lets the two chat, call
    // and put each other into groups.
    bool isFriend() const;
    QDateTime timestamp() const;

    // "Favorites", "Friends", "Saved groups"; empty text for any other number.
    static QString groupName(Group group);
    // "Favorites" in any letter case; otherwise the entry's JID decides: a group
    // conversation is a saved group, anyone else a friend.
    static Group groupFromName(const QString& name, const QString& jid);
};

} // namespace talk

Q_DECLARE_METATYPE(talk::RosterItem)
