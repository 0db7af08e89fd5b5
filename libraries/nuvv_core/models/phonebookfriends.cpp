/*
 * Matches phone-book entries to contacts, by JID first and by normalized number second. The
 * constructor goes through the roster once and keeps the listed contacts and an index from number
 * to contact; friendOf() answers from these two, and standsForFriend() and isSecondEntry() build
 * on it. meetsPhoneBook() needs no instance: it indexes the numbers of a single contact and runs
 * the address book against them.
 */
#include "models/phonebookfriends.h"

#include "models/rosteritemmodel.h"
#include "phonebooklookup.h"
#include "talk/jid.h"
#include "talk/phoneinfo.h"
#include "util/phonenumber.h"

namespace {

// A number two contacts share is kept without an owner: it is neither's alone.
void addDigits(QHash<QString, QString>* numbers, const QList<talk::Field>& phones, const QString& jid)
{
    for (const talk::Field& phone : phones) {
        const QString digits = PhoneNumber::normalized(phone.value());
        // As a key, an empty result would match every other number that normalizes to nothing.
        if (digits.isEmpty())
            continue;
        const auto known = numbers->find(digits);
        // A contact listing the same number twice keeps it. Once a second contact has emptied the
        // owner, no later one can claim the number.
        if (known == numbers->end())
            numbers->insert(digits, jid);
        else if (*known != jid)
            known->clear();
    }
}

} // namespace

PhoneBookFriends::PhoneBookFriends(const QHash<QString, talk::RosterItem>& roster, const PhoneBookLookup* phoneBook)
{
    for (auto it = roster.cbegin(); it != roster.cend(); ++it) {
        if (talk::isConferenceJid(it.key()) || !RosterItemModel::isListed(it.value()))
            continue;
        m_friends.insert(it.key());
        // Without a phone book the contacts are still known, but by JID alone.
        if (!phoneBook)
            continue;
        const talk::PhoneInfo phones = phoneBook->phoneInfo(it.key());
        addDigits(&m_numbers, phones.backendPhones(), it.key());
        addDigits(&m_numbers, phones.jabberPhones(), it.key());
    }
}

bool PhoneBookFriends::isFriend(const QString& jid) const
{
    return m_friends.contains(jid);
}

bool PhoneBookFriends::standsForFriend(const talk::ContactInfo& entry) const
{
    return !friendOf(entry).isEmpty();
}

// An entry with a number of its own is a person of the phone book; so is one without any,
// and one whose numbers are those of more than one contact.
QString PhoneBookFriends::friendOf(const talk::ContactInfo& entry) const
{
    if (m_friends.contains(entry.id()))
        return entry.id();
    const QList<talk::Field> phones = entry.phones();
    QString owner;
    for (const talk::Field& phone : phones) {
        const auto number = m_numbers.constFind(PhoneNumber::normalized(phone.value()));
        // Every number must lead to the same contact. If A has 111 and 222 and B has 333, an entry
        // with 111 and 222 is A; one with 111 and 333, or with 111 and an unknown 444, is
        // nobody's.
        if (number == m_numbers.cend() || number->isEmpty() || (!owner.isEmpty() && *number != owner))
            return QString();
        owner = *number;
    }
    return owner;
}

bool PhoneBookFriends::isSecondEntry(const QString& jid, const QHash<QString, talk::ContactInfo>& addressBook) const
{
    const auto entry = addressBook.constFind(jid);
    // The entry under a contact's own JID also stands for a friend, so it is ruled out first.
    return entry != addressBook.cend() && !m_friends.contains(jid) && standsForFriend(*entry);
}

bool PhoneBookFriends::meetsPhoneBook(const QString& jid, const QHash<QString, talk::ContactInfo>& addressBook,
                                      const PhoneBookLookup* phoneBook)
{
    if (addressBook.contains(jid))
        return true;
    if (!phoneBook || addressBook.isEmpty())
        return false;
    QHash<QString, QString> numbers;
    const talk::PhoneInfo phones = phoneBook->phoneInfo(jid);
    addDigits(&numbers, phones.backendPhones(), jid);
    addDigits(&numbers, phones.jabberPhones(), jid);
    if (numbers.isEmpty())
        return false;
    // One shared number is enough here, while friendOf() wants all of them to match.
    for (const talk::ContactInfo& entry : addressBook) {
        for (const talk::Field& phone : entry.phones()) {
            if (numbers.contains(PhoneNumber::normalized(phone.value())))
                return true;
        }
    }
    return false;
}
