/*
 * Shows the engine's roster and address book as four sections of rows. A whole list is copied and
 * turned into sorted entries by a background build, waits in m_pendingRoster or
 * m_pendingPhoneBook, and becomes rows batch by batch in loadBatch, roster first. Single
 * additions, updates and removals change the rows directly. An address-book entry that stands for
 * a friend gets no row of its own, so roster changes lead to a delayed syncPhoneBookRows, which
 * removes and adds telephone rows to match. Clearing the model advances the build counters, so
 * that results still under way are ignored.
 */
#include "models/rosteritemmodel.h"

#include "accountscontroller.h"
#include "avatar/avatardescriptor.h"
#include "clientservices.h"
#include "models/newestbuild.h"
#include "models/phonebookfriends.h"
#include "phonebooklookup.h"
#include "talk/jid.h"
#include "talk/talk.h"
#include "util/clock.h"
#include "util/textsanitizing.h"

#include <QIcon>
#include <QSet>
#include <QStandardItem>

#include <algorithm>

namespace {

constexpr int rosterPictureSize = 32;
constexpr int mutualSubscription = 3;
constexpr int newContactDays = 7;

// QString's less-than compares UTF-16 code units, where "Z" comes before "a"; the keys are
// therefore lowercased when made.
void sortBySortKey(QList<RosterItemModel::Entry>& entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const RosterItemModel::Entry& a, const RosterItemModel::Entry& b) { return a.sortKey < b.sortKey; });
}

const QPixmap& newContactPixmap()
{
    // Function-local statics are made at the first call. A QPixmap at namespace scope would be
    // constructed before the application object exists, which Qt does not allow.
    static const QIcon icon(QStringLiteral(":/nuvv_core/models/resources/new.svg"));
    static const QPixmap pixmap = icon.pixmap(QSize(24, 11), QIcon::Normal, QIcon::On);
    return pixmap;
}

} // namespace

RosterItemModel::RosterItemModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                                 QObject* parent)
    : AbstractConversationModel(talk, accounts, statuses, parent)
{
    // Without an engine nothing is connected and no list is loaded.
    if (!talk)
        return;
    connectChange(talk, &talk::Talk::rosterReceived, [this] { onRosterReceived(); });
    connectChange(talk, &talk::Talk::rosterItemAdded,
                  [this](const talk::RosterItem& item) { onRosterItemAdded(item); });
    connectChange(talk, &talk::Talk::rosterItemUpdated,
                  [this](const talk::RosterItem& oldItem, const talk::RosterItem& newItem) {
                      onRosterItemUpdated(oldItem, newItem);
                  });
    connectChange(talk, &talk::Talk::rosterItemRemoved,
                  [this](const talk::RosterItem& item) { onRosterItemRemoved(item); });
    connectChange(talk, &talk::Talk::addressBookReceived, [this] { onAddressBookReceived(); });
    connectChange(talk, &talk::Talk::addressBookItemAdded,
                  [this](const talk::ContactInfo& contact) { onAddressBookItemAdded(contact); });
    connectChange(talk, &talk::Talk::addressBookItemUpdated,
                  [this](const talk::ContactInfo& contact) { onAddressBookItemUpdated(contact); });
    connectChange(talk, &talk::Talk::addressBookItemRemoved,
                  [this](const talk::ContactInfo& contact) { removeItem(contact.id(), PhoneNumbersSection); });
    // A model made after the lists came shows them as one made before.
    const ChangeScope scope(this);
    if (talk->isRosterReceived())
        onRosterReceived();
    if (talk->isAddressBookReceived())
        onAddressBookReceived();
}

RosterItemModel::~RosterItemModel() = default;

// The phone book waits for the first roster, so that contacts never come first.
bool RosterItemModel::canFetchMore(const QModelIndex&) const
{
    return !isFetching()
        && (!m_pendingRoster.isEmpty() || (m_rosterLoaded && !m_pendingPhoneBook.isEmpty()));
}

void RosterItemModel::fetchMore(const QModelIndex&)
{
    if (ignoresFetchMore())
        return;
    const ChangeScope scope(this);
    loadBatch();
}

QString RosterItemModel::sectionTitle(int section) const
{
    // Indexed by section number, so the order of the titles has to follow the section constants. A
    // number outside the list gives an empty title.
    static const QStringList titles{tr("Favorites"), tr("Friends"), tr("Saved groups"), tr("Telephone numbers")};
    return section >= 0 && section < titles.size() ? titles.at(section) : QString();
}

int RosterItemModel::sectionOf(int group)
{
    if (group == talk::RosterItem::Favorites)
        return FavoritesSection;
    if (group == talk::RosterItem::SavedGroups)
        return SavedGroupsSection;
    // Any other group falls into the friends section, so a listed entry has a section whatever its
    // group is.
    return FriendsSection;
}

// Counts calendar days in local time: an entry made on the 1st is new through the 8th, a
// difference of 7, and no longer on the 9th. The validity test is needed because QDate::daysTo
// returns 0 for an invalid date, which would pass as new.
bool RosterItemModel::isNewContact(const talk::RosterItem& rosterItem)
{
    const QDateTime made = rosterItem.timestamp();
    return rosterItem.subscriptionState() == mutualSubscription && made.isValid()
        && made.toLocalTime().date().daysTo(Clock::today()) <= newContactDays;
}

// Groups are listed whatever their friend state; a person who is not a friend is listed only while
// the request is pending.
bool RosterItemModel::isListed(const talk::RosterItem& rosterItem)
{
    return talk::isConferenceJid(rosterItem.jid()) || !rosterItem.isNotFriend() || rosterItem.isPending();
}

// The section digit in front makes one sort order the entries by section and then by name: "1anna"
// comes before "1bob", and both before "2anna". As the keys are compared as text, this needs
// single-digit section numbers. These keys order the waiting entries; the rows get a SortKeyRole
// of their own without the digit.
QString RosterItemModel::sortKeyOf(int section, const QString& id, bool withNames)
{
    if (!withNames)
        return QString();
    return QString::number(section) + conversationDisplayName(id).toLower();
}

// Works on its arguments instead of the model's members, since it runs in the background while the
// model may change. The JIDs of the listed entries are returned beside them for the profile
// download.
RosterItemModel::Data RosterItemModel::buildRosterData(const QHash<QString, talk::RosterItem>& roster, bool withNames)
{
    Data data;
    QSet<QString> jids;
    for (auto it = roster.cbegin(); it != roster.cend(); ++it) {
        if (!isListed(it.value()))
            continue;
        Entry entry;
        entry.id = it.key();
        entry.kind = Entry::Roster;
        entry.section = sectionOf(it.value().group());
        entry.rosterItem = it.value();
        entry.sortKey = sortKeyOf(entry.section, entry.id, withNames);
        data.entries.append(entry);
        jids.insert(entry.id);
    }
    sortBySortKey(data.entries);
    data.jids = jids.values();
    return data;
}

RosterItemModel::Data RosterItemModel::buildAddressBookData(const QHash<QString, talk::ContactInfo>& addressBook,
                                                            bool withNames)
{
    Data data;
    for (auto it = addressBook.cbegin(); it != addressBook.cend(); ++it) {
        Entry entry;
        entry.id = it.key();
        entry.kind = Entry::PhoneBook;
        entry.section = PhoneNumbersSection;
        entry.contact = it.value();
        // The section is the same for all entries here, so the names alone decide the order.
        entry.sortKey = sortKeyOf(entry.section, entry.id, withNames);
        data.entries.append(entry);
    }
    sortBySortKey(data.entries);
    return data;
}

void RosterItemModel::updateItem(QStandardItem* item, const QString& jid)
{
    // The base class sets the name first; completeItem derives the sort key from it.
    AbstractConversationModel::updateItem(item, jid);
    completeItem(item, jid);
}

void RosterItemModel::updateItem(QStandardItem* item, const talk::Conversation& conversation)
{
    AbstractConversationModel::updateItem(item, conversation);
    completeItem(item, conversation.jid());
}

void RosterItemModel::clear()
{
    AbstractConversationModel::clear();
    m_pendingRoster.clear();
    m_pendingPhoneBook.clear();
    // Holds a later phone book back again until the next roster has come.
    m_rosterLoaded = false;
    m_addressBookBuilding = false;
    // Builds still running belong to what was just cleared.
    ++m_rosterBuilds;
    ++m_addressBookBuilds;
}

void RosterItemModel::accountsChanged(const QStringList& ids)
{
    // New account data may change names, and with them the order. During a batch the sort is left
    // out, because loadBatch sorts all sections at its end.
    updateItems(ids);
    if (!isFetching())
        sortSections(FavoritesSection, PhoneNumbersSection);
}

void RosterItemModel::contactInfosChanged(const QStringList& ids)
{
    accountsChanged(ids);
}

void RosterItemModel::refreshId(const QString& id)
{
    AbstractConversationModel::refreshId(id);
    // The telephone section is left as it is; fillPhoneBookItem sets the names and keys of its
    // rows.
    if (!isFetching())
        sortSections(FavoritesSection, SavedGroupsSection);
}

// This hook and the next stay empty because roster and address-book changes arrive through the
// connections made in the constructor.
void RosterItemModel::rosterChanged(const QStringList&) {}

void RosterItemModel::addressBookChanged(const QStringList&) {}

void RosterItemModel::phoneBookChanged(const QStringList& numbers)
{
    AbstractConversationModel::phoneBookChanged(numbers);
    // Changed numbers can make an entry stand for a friend, or stop doing so.
    scheduleSyncPhoneBookRows();
}

// The rows go at once; the entries not shown yet are superseded too, so that none of
// them comes back beside the new roster's.
void RosterItemModel::onRosterReceived()
{
    for (int section = FavoritesSection; section <= SavedGroupsSection; ++section)
        removeSection(section);
    m_pendingRoster.clear();
    const bool withNames = accounts() != nullptr;
    // The engine's roster is copied here, before the build starts, so the background function
    // touches neither the engine nor the model.
    const QHash<QString, talk::RosterItem> roster = talk()->rosterItems();
    runNewestBuild<Data>(
        this, m_rosterBuilds, [roster, withNames] { return buildRosterData(roster, withNames); },
        [this](const Data& data) {
            const ChangeScope scope(this);
            onRosterDataReady(data);
        });
}

void RosterItemModel::onAddressBookReceived()
{
    removeSection(PhoneNumbersSection);
    m_pendingPhoneBook.clear();
    // While this is set, syncPhoneBookRows adds no rows: the entries are on their way with the
    // build and would be shown ahead of their turn.
    m_addressBookBuilding = true;
    const bool withNames = accounts() != nullptr;
    const QHash<QString, talk::ContactInfo> addressBook = talk()->addressBook();
    runNewestBuild<Data>(
        this, m_addressBookBuilds, [addressBook, withNames] { return buildAddressBookData(addressBook, withNames); },
        [this](const Data& data) {
            const ChangeScope scope(this);
            onAddressBookDataReady(data);
        });
}

void RosterItemModel::onRosterDataReady(const Data& data)
{
    m_pendingRoster = data.entries;
    // Profiles are requested for the whole roster, not just for the first batch.
    downloadProfiles(data.jids, AccountsController::StoreInDatabase);
    // Set first: with an empty roster the waiting contacts are the first batch.
    m_rosterLoaded = true;
    loadBatch();
    // A phone book built before the roster shows as it does when it comes after it.
    if (m_pendingRoster.isEmpty() && !m_pendingPhoneBook.isEmpty())
        loadBatch();
    // Telephone rows may already be shown from an earlier time, and the new roster can contain
    // friends they stand for.
    scheduleSyncPhoneBookRows();
}

void RosterItemModel::onAddressBookDataReady(const Data& data)
{
    // The queue is filled before the building flag is dropped, so a later sync finds the entries
    // waiting and does not make rows for them itself.
    m_pendingPhoneBook = data.entries;
    m_addressBookBuilding = false;
    // Roster entries still waiting come first, as the view asks for them.
    if (m_rosterLoaded && m_pendingRoster.isEmpty())
        loadBatch();
}

// Moves up to pageSize entries from one queue into rows. One batch never mixes the queues: if 3
// roster entries are left, it takes those 3, and the phone book starts with the next call. Does
// nothing when canFetchMore says no.
void RosterItemModel::loadBatch()
{
    if (!canFetchMore(QModelIndex()))
        return;
    QList<Entry>* source = m_pendingRoster.isEmpty() ? &m_pendingPhoneBook : &m_pendingRoster;
    // Set before the rows change and reset after the sort, so that calls arriving meanwhile
    // neither start a second batch nor sort a half-filled section.
    setFetching(true);
    const int count = qMin(pageSize, source->size());
    // The friends are needed for phone-book entries alone; a roster batch gets an empty object and
    // is spared the copy of the roster. One object serves the whole batch.
    const PhoneBookFriends friends = source == &m_pendingPhoneBook ? currentFriends() : PhoneBookFriends({}, nullptr);
    QHash<int, QList<QStandardItem*>> bySection;
    for (int i = 0; i < count; ++i) {
        // Taken off the queue before the checks, so a skipped entry is used up too. A batch can
        // therefore add fewer rows than it takes, or none.
        const Entry entry = source->takeFirst();
        // A single add may have shown it while the build ran.
        if (hasItem(entry.id, entry.section))
            continue;
        if (entry.kind == Entry::PhoneBook && friends.standsForFriend(entry.contact))
            continue;
        QStandardItem* row = newItem(entry.id);
        if (entry.kind == Entry::Roster)
            fillRosterItem(row, entry.rosterItem);
        else
            fillPhoneBookItem(row, entry.contact);
        bySection[entry.section].append(row);
    }
    // Rows are collected by section first, so that a section receives its share of the batch in
    // one call.
    for (auto it = bySection.cbegin(); it != bySection.cend(); ++it)
        appendItems(it.key(), it.value());
    sortSections(FavoritesSection, PhoneNumbersSection);
    setFetching(false);
}

void RosterItemModel::fillRosterItem(QStandardItem* item, const talk::RosterItem& rosterItem)
{
    const QString jid = rosterItem.jid();
    item->setData(jid, IdRole);
    item->setData(talk::isConferenceJid(jid), GroupRole);
    item->setData(rosterItem.timestamp(), TimeRole);
    // Set before refreshItem, because completeItem shows the status text just for rows that carry
    // this flag.
    item->setData(true, RosterContactRole);
    // Once shown the badge stays, as long as the row does.
    if (isNewContact(rosterItem)) {
        item->setData(newContactPixmap(), BadgeIconRole);
        item->setData(tr("New contact."), BadgeToolTipRole);
    }
    refreshItem(item, jid);
}

// Fills the row completely by itself from the display name and a telephone picture. It sets no
// RosterContactRole, so completeItem gives the row no status text.
void RosterItemModel::fillPhoneBookItem(QStandardItem* item, const talk::ContactInfo& contact)
{
    const QString id = contact.id();
    const QString name = conversationDisplayName(id);
    item->setData(id, IdRole);
    item->setData(true, PhoneNumberRole);
    item->setText(name);
    item->setData(name, NameRole);
    item->setToolTip(Util::literalToolTip(name));
    item->setData(name.toLower(), SortKeyRole);
    AvatarDescriptor phone(AvatarDescriptor::Phone);
    phone.margins = QMarginsF(10, 0, 0, 0);
    item->setData(phone.pixmap(rosterPictureSize), AvatarRole);
}

void RosterItemModel::completeItem(QStandardItem* item, const QString& jid)
{
    if (!item || !accounts() || !statuses())
        return;
    // Taken from the row's current name, so a renamed contact moves to its new place at the next
    // sort.
    item->setData(item->data(NameRole).toString().toLower(), SortKeyRole);
    // Telephone numbers, groups and rows not filled from the roster keep the details and tool tip
    // they have.
    if (talk::isPhoneNumberJid(jid) || talk::isConferenceJid(jid) || !item->data(RosterContactRole).toBool())
        return;
    const QString status = ClientServices::contactStatusText(jid);
    item->setData(status, DetailsRole);
    item->setToolTip(Util::literalToolTip(status));
}

void RosterItemModel::downloadProfiles(const QStringList& jids, int strategy)
{
    if (AccountsController* cache = accounts())
        cache->downloadProfiles(jids, AccountsController::StoringStrategy(strategy));
}

void RosterItemModel::onRosterItemAdded(const talk::RosterItem& rosterItem)
{
    const QString jid = rosterItem.jid();
    const int section = sectionOf(rosterItem.group());
    // The section test prevents a second row when an entry is reported again, for example after a
    // batch has already shown it.
    if (jid.isEmpty() || hasItem(jid, section) || !isListed(rosterItem))
        return;
    QStandardItem* row = newItem(jid);
    fillRosterItem(row, rosterItem);
    appendItems(section, {row});
    sortSections(section, section);
    // Unlike the request for a whole roster, this one also forces the account and the avatar of
    // the single contact.
    downloadProfiles({jid}, AccountsController::StoreInDatabase | AccountsController::ForceAccounts
                                | AccountsController::ForceAvatars);
    scheduleSyncPhoneBookRows(jid);
}

void RosterItemModel::onRosterItemUpdated(const talk::RosterItem& oldRosterItem,
                                          const talk::RosterItem& newRosterItem)
{
    const QString jid = newRosterItem.jid();
    if (jid.isEmpty())
        return;
    // A friendship that ended takes the row at once; one that comes back brings it.
    if (!isListed(newRosterItem)) {
        forgetRosterEntry(jid);
        scheduleSyncPhoneBookRows(jid);
        return;
    }
    // An entry that was not listed before has no row to change, so it takes the path of a new one,
    // with its profile download and phone-book check.
    if (!isListed(oldRosterItem)) {
        onRosterItemAdded(newRosterItem);
        return;
    }
    const int from = sectionOf(oldRosterItem.group());
    const int to = sectionOf(newRosterItem.group());
    QStandardItem* row = item(jid, from);
    // The entry may still be waiting for its batch. Its row is made in the old section, so that
    // the move below works the same for old and new rows.
    if (!row) {
        row = newItem(jid);
        appendItems(from, {row});
    }
    fillRosterItem(row, newRosterItem);
    if (from == to)
        return;
    // A row already in the target section takes the news; no second one is made there.
    if (QStandardItem* target = item(jid, to)) {
        removeItem(jid, from);
        fillRosterItem(target, newRosterItem);
    } else {
        moveItem(jid, from, to);
    }
    sortSections(to, to);
}

void RosterItemModel::onRosterItemRemoved(const talk::RosterItem& rosterItem)
{
    removeItem(rosterItem.jid(), sectionOf(rosterItem.group()));
    // With the friend gone, an address-book entry that stood for her needs a row of its own again.
    scheduleSyncPhoneBookRows(rosterItem.jid());
}

// A roster build may still hold the entry: it would come back with the next batch.
void RosterItemModel::forgetRosterEntry(const QString& jid)
{
    // Goes through all roster sections, so the result does not depend on which group the entry was
    // in before.
    for (int section = FavoritesSection; section <= SavedGroupsSection; ++section)
        removeItem(jid, section);
    m_pendingRoster.erase(std::remove_if(m_pendingRoster.begin(), m_pendingRoster.end(),
                                         [&jid](const Entry& entry) { return entry.id == jid; }),
                          m_pendingRoster.end());
}

void RosterItemModel::onAddressBookItemAdded(const talk::ContactInfo& contact)
{
    const QString id = contact.id();
    // An entry that stands for a friend is left out, as the friend's own row already represents
    // it.
    if (id.isEmpty() || hasItem(id, PhoneNumbersSection) || currentFriends().standsForFriend(contact))
        return;
    QStandardItem* row = newItem(id);
    fillPhoneBookItem(row, contact);
    appendItems(PhoneNumbersSection, {row});
    sortSections(PhoneNumbersSection, PhoneNumbersSection);
}

void RosterItemModel::onAddressBookItemUpdated(const talk::ContactInfo& contact)
{
    QStandardItem* row = item(contact.id(), PhoneNumbersSection);
    if (!row) {
        // Edited away from a contact's numbers, the entry is a person of its own.
        if (talk()->isInAddressBook(contact.id()))
            scheduleSyncPhoneBookRows();
        return;
    }
    // The edit may have given the entry a friend's number; its row then goes instead of being
    // refilled.
    if (currentFriends().standsForFriend(contact)) {
        removeItem(contact.id(), PhoneNumbersSection);
        return;
    }
    fillPhoneBookItem(row, contact);
    sortSections(PhoneNumbersSection, PhoneNumbersSection);
}

// Built anew from a copy of the roster at each call, so it reflects the present friends. Loops
// take one object and reuse it.
PhoneBookFriends RosterItemModel::currentFriends() const
{
    return PhoneBookFriends(talk() ? talk()->rosterItems() : QHash<QString, talk::RosterItem>(),
                            ClientServices::phoneBook());
}

// A burst of roster and phone-book changes (as at sign-in) is met once, after it. A
// contact that meets no entry of the phone book changes none of its rows.
void RosterItemModel::scheduleSyncPhoneBookRows(const QString& contact)
{
    if (m_syncScheduled || !talk())
        return;
    if (!contact.isEmpty() && !PhoneBookFriends::meetsPhoneBook(contact, talk()->addressBook(), ClientServices::phoneBook()))
        return;
    m_syncScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before the work, so that a change made during the sync can queue another one.
            m_syncScheduled = false;
            const ChangeScope scope(this);
            syncPhoneBookRows();
        },
        Qt::QueuedConnection);
}

// Brings the telephone rows in line with the roster in two passes: rows that stand for a friend
// go, then address-book entries without a row get one. Before the first roster nothing is done,
// since every entry would look like a stranger.
void RosterItemModel::syncPhoneBookRows()
{
    if (!m_rosterLoaded || !talk())
        return;
    const QHash<QString, talk::ContactInfo> addressBook = talk()->addressBook();
    // Nothing to add and no section to remove from, so the copy of the roster is spared.
    if (addressBook.isEmpty() && !findSectionItem(PhoneNumbersSection))
        return;
    const PhoneBookFriends friends = currentFriends();
    if (const QStandardItem* header = findSectionItem(PhoneNumbersSection)) {
        // The ids are collected first, because removing a child inside the loop would shift the
        // ones after it and skip a row.
        QStringList covered;
        for (int i = 0; i < header->rowCount(); ++i) {
            const QString id = header->child(i)->data(IdRole).toString();
            // A row whose entry has left the address book is still judged, by a contact made from
            // its id alone.
            if (friends.standsForFriend(addressBook.value(id, talk::ContactInfo(id))))
                covered.append(id);
        }
        for (const QString& id : qAsConst(covered))
            removeItem(id, PhoneNumbersSection);
    }
    // The build's entries come with their batches.
    if (m_addressBookBuilding)
        return;
    // Entries still in the queue are left to loadBatch; adding them here would show them before
    // the view asks for them.
    QSet<QString> waiting;
    for (const Entry& entry : qAsConst(m_pendingPhoneBook))
        waiting.insert(entry.id);
    QList<QStandardItem*> uncovered;
    for (auto it = addressBook.cbegin(); it != addressBook.cend(); ++it) {
        // Three reasons to skip an entry: its batch is still to come, it already has a row, or it
        // stands for a friend.
        if (waiting.contains(it.key()) || hasItem(it.key(), PhoneNumbersSection) || friends.standsForFriend(it.value()))
            continue;
        QStandardItem* row = newItem(it.key());
        fillPhoneBookItem(row, it.value());
        uncovered.append(row);
    }
    if (uncovered.isEmpty())
        return;
    appendItems(PhoneNumbersSection, uncovered);
    sortSections(PhoneNumbersSection, PhoneNumbersSection);
}
