#include "models/phonebookfriends.h"

#include "models/rosteritemmodel.h"
#include "phonebooklookup.h"
#include "talk/jid.h"
#include "talk/phoneinfo.h"
#include "util/phonenumber.h"

namespace {

void addDigits(QSet<QString>* numbers, const QList<talk::Field>& phones)
{
    for (const talk::Field& phone : phones) {
        const QString digits = PhoneNumber::normalized(phone.value());
        if (!digits.isEmpty())
            numbers->insert(digits);
    }
}

} // namespace

PhoneBookFriends::PhoneBookFriends(const QHash<QString, talk::RosterItem>& roster, const PhoneBookLookup* phoneBook)
{
    for (auto it = roster.cbegin(); it != roster.cend(); ++it) {
        if (talk::isConferenceJid(it.key()) || !RosterItemModel::isListed(it.value()))
            continue;
        m_friends.insert(it.key());
        if (!phoneBook)
            continue;
        const talk::PhoneInfo phones = phoneBook->phoneInfo(it.key());
        addDigits(&m_numbers, phones.backendPhones());
        addDigits(&m_numbers, phones.jabberPhones());
    }
}

bool PhoneBookFriends::isFriend(const QString& jid) const
{
    return m_friends.contains(jid);
}

// An entry with a number of its own is a person of the phone book; so is one without any.
bool PhoneBookFriends::standsForFriend(const talk::ContactInfo& entry) const
{
    if (m_friends.contains(entry.id()))
        return true;
    const QList<talk::Field> phones = entry.phones();
    if (phones.isEmpty())
        return false;
    for (const talk::Field& phone : phones) {
        if (!m_numbers.contains(PhoneNumber::normalized(phone.value())))
            return false;
    }
    return true;
}

bool PhoneBookFriends::isSecondEntry(const QString& jid, const QHash<QString, talk::ContactInfo>& addressBook) const
{
    const auto entry = addressBook.constFind(jid);
    return entry != addressBook.cend() && !m_friends.contains(jid) && standsForFriend(*entry);
}
