// The contact lists in the service's saved state: one entry per account with the
// versions of its lists and the items of those that hold any.
#include "sim/contactlists.h"

#include "sim/jid.h"
#include "sim/listversions.h"
#include "sim/service.h"

#include <functional>

namespace nuvv::sim {

namespace {

const QString listsAccountKey = QStringLiteral("account");
const QString listsVersionsKey = QStringLiteral("versions");
const QString subscriptionsKey = QStringLiteral("subscriptions");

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

QJsonArray ContactLists::exportState() const
{
    const ListVersions& versions = m_service->listVersions();
    QStringList accounts = versions.accounts();
    for (auto it = m_accounts.constBegin(); it != m_accounts.constEnd(); ++it) {
        const Lists& lists = *it;
        const bool empty = lists.roster.isEmpty() && lists.requests.isEmpty() && lists.privacy.isEmpty()
            && lists.addressBook.isEmpty() && lists.contactInfo.isEmpty() && lists.followups.isEmpty();
        if (!empty && !accounts.contains(it.key()))
            accounts.append(it.key());
    }
    accounts.sort();
    QJsonArray entries;
    for (const QString& account : qAsConst(accounts)) {
        QJsonObject kinds;
        for (int kind = 0; kind < ListVersions::listCount; ++kind)
            kinds.insert(ListVersions::kindName(EngineList(kind)), double(versions.version(account, EngineList(kind))));
        QJsonObject entry{{listsAccountKey, account}, {listsVersionsKey, kinds}};
        const Lists lists = m_accounts.value(account);
        const auto add = [&entry](const QString& key, const Items& items) {
            QJsonArray array;
            for (const QJsonObject& item : items)
                array.append(item);
            if (!array.isEmpty())
                entry.insert(key, array);
        };
        add(ListVersions::kindName(EngineList::Roster), lists.roster);
        add(subscriptionsKey, lists.requests);
        add(ListVersions::kindName(EngineList::PrivacyLists), lists.privacy);
        add(ListVersions::kindName(EngineList::AddressBook), lists.addressBook);
        add(ListVersions::kindName(EngineList::ContactInfo), lists.contactInfo);
        add(ListVersions::kindName(EngineList::Followups), lists.followups);
        entries.append(entry);
    }
    return entries;
}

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
            onlyKeys(entry,
                     {listsAccountKey, listsVersionsKey, rosterKey, subscriptionsKey, privacyKey, addressBookKey,
                      contactInfoKey, followupsKey},
                     QStringLiteral("unknown list kind"));
            const QString account = bareJid(entry, listsAccountKey);
            if (read.contains(account))
                fail(QStringLiteral("%1 is listed twice").arg(account));
            at(listsVersionsKey, [&] {
                const QJsonObject given = object(entry.value(listsVersionsKey));
                for (auto it = given.begin(); it != given.end(); ++it) {
                    at(it.key(), [&] {
                        const std::optional<EngineList> kind = ListVersions::kindNamed(it.key());
                        if (!kind)
                            fail(QStringLiteral("unknown list kind"));
                        versions.set(account, *kind, version(it.value()));
                    });
                }
            });
            Lists& own = read[account];
            const auto readItems = [&entry](const QString& key, Items& items, const QString& idKey, bool jid) {
                forEachObject(entry, key, [&](const QJsonObject& item) {
                    const QString id = contactKey(item, idKey, jid);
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
            readItems(contactInfoKey, own.contactInfo, idKey, true);
            readItems(followupsKey, own.followups, idKey, true);
        });
    }
    return [this, read, versions] {
        m_accounts = read;
        publishRosters();
        m_service->listVersions() = versions;
    };
}

} // namespace nuvv::sim
