// The contact lists in the service's saved state: one entry per account with the
// versions of its lists and the items of those that hold any.
#include "sim/contactlists.h"

#include "sim/jid.h"
#include "sim/listversions.h"
#include "sim/service.h"

#include <algorithm>
#include <functional>

namespace nuvv::sim {

namespace {

// Keys an entry has besides those of the list kinds, whose names come from ListVersions::kindName.
// The requests, the change ids and the stamps have no kind to take a name from, so theirs stand
// here. A state written under one spelling is refused by readState under another.
const QString listsAccountKey = QStringLiteral("account");
const QString listsVersionsKey = QStringLiteral("versions");
const QString subscriptionsKey = QStringLiteral("subscriptions");
const QString changesKey = QStringLiteral("listChanges");
const QString stampsKey = QStringLiteral("listStamps");

QString contactKey(const QJsonObject& item, const QString& key, bool jid)
{
    if (!jid) {
        const QString id = statejson::text(item, key);
        if (id.isEmpty())
            statejson::at(key, [] { statejson::fail(QStringLiteral("is empty")); });
        return id;
    }
    // Kept under the bare JID of the item's JID, as the service files them.
    const QString text = statejson::anyJid(item, key);
    return Jid(text.toUtf8().constData()).bareText();
}

} // namespace

// The one table that export, change tracking and restore walk. The pointers lead into this object,
// so they hold only while it lives and stays where it is. A further list needs a row here and a
// larger array, and in readState both an allowed key and a readItems call.
std::array<std::pair<QString, ContactLists::Items*>, 8> ContactLists::Lists::byName()
{
    return {{{ListVersions::kindName(EngineList::Roster), &roster},
             {subscriptionsKey, &requests},
             {ListVersions::kindName(EngineList::PrivacyLists), &privacy},
             {ListVersions::kindName(EngineList::AddressBook), &addressBook},
             {ListVersions::kindName(EngineList::ContactInfo), &contactInfo},
             {ListVersions::kindName(EngineList::Followups), &followups},
             {changesKey, &changes},
             {stampsKey, &stamps}}};
}

// Joins two sources: accounts the versions know, and accounts with an item in some list. Either
// may hold an account the other lacks, so neither is enough alone.
QStringList ContactLists::listedAccounts() const
{
    QStringList accounts = m_service->listVersions().accounts();
    for (auto it = m_accounts.constBegin(); it != m_accounts.constEnd(); ++it) {
        // A copy, because byName is not const and hands out pointers for writing. `named` points
        // into it and must not outlive it.
        Lists lists = *it;
        const auto named = lists.byName();
        const bool empty = std::all_of(named.begin(), named.end(), [](const auto& list) { return list.second->isEmpty(); });
        if (!empty && !accounts.contains(it.key()))
            accounts.append(it.key());
    }
    // The hash above is walked in no fixed order; sorting gives the same state the same text each
    // time.
    accounts.sort();
    return accounts;
}

QJsonObject ContactLists::exportEntry(const QString& account) const
{
    QJsonObject entry{{listsAccountKey, account}, {listsVersionsKey, m_service->listVersions().versionsOf(account)}};
    // An account with versions alone has no lists here and gets empty ones, so its entry holds
    // just the name and the versions. The copy needs a name of its own: pointers from byName on a
    // temporary would dangle in the loop.
    Lists lists = m_accounts.value(account);
    for (const auto& [key, items] : lists.byName()) {
        QJsonArray array;
        for (const QJsonObject& item : *items)
            array.append(item);
        if (!array.isEmpty())
            entry.insert(key, array);
    }
    return entry;
}

QJsonArray ContactLists::exportState() const
{
    QJsonArray entries;
    for (const QString& account : listedAccounts())
        entries.append(exportEntry(account));
    return entries;
}

// Fills `changes` and clears the marks it read, so an item is handed over once per change and the
// caller must keep what it gets.
void ContactLists::takeChanges(ServiceStateChanges& changes, bool whole)
{
    // Every change of a list moves its version: the accounts whose versions moved are
    // those whose items may have changed.
    const QSet<QString> changed = m_service->listVersions().takeChanged();
    const QStringList accounts = whole ? listedAccounts() : changed.values();
    for (const QString& account : accounts) {
        changes.listVersions.insert(account, m_service->listVersions().versionsOf(account));
        const auto found = m_accounts.find(account);
        // Such an account has versions but no lists, and its versions are already noted above.
        if (found == m_accounts.end())
            continue;
        for (const auto& [key, items] : found->byName()) {
            const QSet<QString> ids = items->takeChanged();
            if (whole) {
                for (auto it = items->begin(); it != items->end(); ++it)
                    changes.listItems.append({account, key, it.key(), it.value()});
                continue;
            }
            // The ids form a set and the value is read now: an item changed three times since the
            // last call gives one record, with its latest value.
            for (const QString& id : ids)
                changes.listItems.append({account, key, id, items->value(id)});
        }
    }
    // A partial call leaves the marks of accounts outside `changed` for a later call.
    if (!whole)
        return;
    // What was not stored by items is in the whole state.
    for (Lists& lists : m_accounts) {
        for (const auto& named : lists.byName())
            named.second->takeChanged();
    }
}

// Works in two steps. Everything is parsed and checked into locals first, so a failure throws
// while the present lists are still untouched; the returned function then puts the result in place
// without further checks.
statejson::Restore ContactLists::readState(const QJsonArray& lists)
{
    using namespace statejson;
    const QString rosterKey = ListVersions::kindName(EngineList::Roster);
    const QString privacyKey = ListVersions::kindName(EngineList::PrivacyLists);
    const QString addressBookKey = ListVersions::kindName(EngineList::AddressBook);
    const QString contactInfoKey = ListVersions::kindName(EngineList::ContactInfo);
    const QString followupsKey = ListVersions::kindName(EngineList::Followups);
    QHash<QString, Lists> read;
    ListVersions versions;
    for (int i = 0; i < lists.size(); ++i) {
        at(place(QStringLiteral("lists"), i), [&] {
            const QJsonObject entry = object(lists.at(i));
            // A misspelt list name fails here instead of its items being dropped unnoticed.
            onlyKeys(entry,
                     {listsAccountKey, listsVersionsKey, rosterKey, subscriptionsKey, privacyKey, addressBookKey,
                      contactInfoKey, followupsKey, changesKey, stampsKey},
                     QStringLiteral("unknown list kind"));
            const QString account = bareJid(entry, listsAccountKey);
            // Must come before read[account] below, which creates the entry.
            if (read.contains(account))
                fail(QStringLiteral("%1 is listed twice").arg(account));
            at(listsVersionsKey, [&] {
                const QJsonObject given = object(entry.value(listsVersionsKey));
                for (auto it = given.begin(); it != given.end(); ++it) {
                    at(it.key(), [&] {
                        const std::optional<EngineList> kind = ListVersions::kindNamed(it.key());
                        // fail throws, so an empty `kind` is not dereferenced below.
                        if (!kind)
                            fail(QStringLiteral("unknown list kind"));
                        versions.set(account, *kind, version(it.value()));
                    });
                }
            });
            // The reference holds because nothing else is added to `read` before this entry is
            // done.
            Lists& own = read[account];
            const auto readItems = [&entry](const QString& key, Items& items, const QString& idKey, bool jid) {
                forEachObject(entry, key, [&](const QJsonObject& item) {
                    const QString id = contactKey(item, idKey, jid);
                    // Compared by the filed key, so two roster items that differ only in their
                    // resource count as the same contact. Without the check the later one would
                    // silently replace the earlier.
                    if (items.contains(id))
                        fail(QStringLiteral("%1 is listed twice").arg(id));
                    items.insert(id, item);
                });
            };
            const QString jidKey = QStringLiteral("jid");
            const QString idKey = QStringLiteral("id");
            readItems(rosterKey, own.roster, jidKey, true);
            readItems(subscriptionsKey, own.requests, jidKey, true);
            readItems(privacyKey, own.privacy, jidKey, false);
            readItems(addressBookKey, own.addressBook, idKey, false);
            // Contact infos and follow-ups carry a JID in "id", so it is cut to the bare one; ids
            // of the address book are kept as they are.
            readItems(contactInfoKey, own.contactInfo, idKey, true);
            readItems(followupsKey, own.followups, idKey, true);
            readItems(changesKey, own.changes, idKey, false);
            readItems(stampsKey, own.stamps, idKey, false);
        });
    }
    // Holds its own copies of what was read, but `this` by pointer, so the object must still exist
    // when it runs. It is mutable because taking the marks alters the captured lists.
    return [this, read, versions]() mutable {
        // As read, nothing is changed.
        for (Lists& own : read) {
            for (const auto& named : own.byName())
                named.second->takeChanged();
        }
        m_accounts = read;
        // Comes after the assignment, since it publishes what m_accounts holds; until then other
        // threads read the former rosters' states.
        publishRosters();
        m_service->listVersions() = versions;
    };
}

} // namespace nuvv::sim
