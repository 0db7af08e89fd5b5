#pragma once

#include "talk/contactinfo.h"
#include "talk/rosteritem.h"

#include <QHash>
#include <QSet>
#include <QString>

class PhoneBookLookup;

// The user's listed contacts as the phone book meets them. A phone-book entry kept under a
// contact's JID, or holding only numbers the contact already has, is that contact: the
// lists show the person once, and the numbers stay with the contact's phone record. Any
// thread; built from copies.
class PhoneBookFriends
{
public:
    PhoneBookFriends(const QHash<QString, talk::RosterItem>& roster, const PhoneBookLookup* phoneBook);

    bool isFriend(const QString& jid) const;
    bool standsForFriend(const talk::ContactInfo& entry) const;
    // The contact the entry stands for; empty when it is a person of the phone book.
    QString friendOf(const talk::ContactInfo& entry) const;
    // A search candidate that is only a second entry of a contact listed under her own JID.
    bool isSecondEntry(const QString& jid, const QHash<QString, talk::ContactInfo>& addressBook) const;

    // Whether an entry is kept under the contact's JID or holds one of her numbers.
    static bool meetsPhoneBook(const QString& jid, const QHash<QString, talk::ContactInfo>& addressBook,
                               const PhoneBookLookup* phoneBook);

private:
    QSet<QString> m_friends;
    // Every number of the contacts, as digits, with the contact it belongs to (none when two
    // contacts share it).
    QHash<QString, QString> m_numbers;
};
