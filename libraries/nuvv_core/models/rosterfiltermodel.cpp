/*
 * Builds the contact list of a picker in two stages. runSearch works on a pool thread: it takes
 * copies of the settings and of the engine's lists, filters the JIDs and returns sorted entries.
 * fetchMore then turns those entries into checkable rows a page at a time. The checked JIDs are
 * kept in m_checkedItems apart from the rows, so a contact without a row can still be checked, and
 * remember is the one place that changes the set and reports it.
 */
#include "models/rosterfiltermodel.h"

#include "accountscontroller.h"
#include "clientservices.h"
#include "models/phonebookfriends.h"
#include "talk/contactinfo.h"
#include "talk/conversation.h"
#include "talk/jid.h"
#include "talk/participant.h"
#include "talk/privacyitem.h"
#include "talk/rosteritem.h"
#include "talk/talk.h"

#include <QMutexLocker>
#include <QStandardItem>

#include <algorithm>

namespace {

constexpr int pickerSection = 0;

} // namespace

RosterFilterModel::RosterFilterModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                                     QObject* parent)
    : AbstractSearchModel(talk, accounts, statuses, parent)
{
}

// The search reads the conversation and the mode under the mutex: it must end before
// they go.
RosterFilterModel::~RosterFilterModel()
{
    waitForSearch();
}

void RosterFilterModel::setConversationId(const QString& conversationId)
{
    QMutexLocker locker(&m_mutex);
    m_conversationId = conversationId;
}

void RosterFilterModel::setFilterMode(int mode)
{
    QMutexLocker locker(&m_mutex);
    m_filterMode = mode;
}

QVariant RosterFilterModel::data(const QModelIndex& index, int role) const
{
    // An engaged optional is the answer even when the QVariant in it is empty; a disengaged one
    // leaves the role to the base class.
    if (index.isValid()) {
        if (const std::optional<QVariant> value = pickerRowData(index, role))
            return *value;
    }
    return AbstractSearchModel::data(index, role);
}

bool RosterFilterModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!AbstractSearchModel::setData(index, value, role))
        return false;
    // The base class has stored the value by now, so a refused change is not remembered. Any state
    // other than Qt::Checked, a partial one included, counts as unchecked.
    if (index.isValid() && role == Qt::CheckStateRole)
        remember(index.data(IdRole).toString(), value.toInt() == Qt::Checked);
    return true;
}

QString RosterFilterModel::sectionTitle(int) const
{
    return tr("Search results");
}

void RosterFilterModel::setChecked(const QString& jid, bool checked)
{
    // QStandardItem::setCheckState does not pass through the model's setData, so the JID has to be
    // remembered separately below. That also covers a JID that has no row at the moment.
    if (QStandardItem* row = item(jid, pickerSection))
        row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    remember(jid, checked);
}

void RosterFilterModel::resetCheckedItems()
{
    // Iterates over a copy, because setChecked removes JIDs from m_checkedItems through remember.
    const QSet<QString> checked = m_checkedItems;
    for (const QString& jid : checked)
        setChecked(jid, false);
}

// Does nothing when the state is already the wanted one, so checkedChanged means a real change and
// checking the same JID twice emits once. The set is updated before the signal, so a receiver that
// checks or unchecks again works on the new state.
void RosterFilterModel::remember(const QString& jid, bool checked)
{
    // Section headers carry no JID.
    if (jid.isEmpty() || m_checkedItems.contains(jid) == checked)
        return;
    if (checked)
        m_checkedItems.insert(jid);
    else
        m_checkedItems.remove(jid);
    emit checkedChanged(jid, checked);
}

// The rows of a page are sorted in among those shown, by display name.
void RosterFilterModel::fetchMore(const QModelIndex&)
{
    if (ignoresFetchMore())
        return;
    const ChangeScope scope(this);
    appendItems(pickerSection, takeResultPage([this](QStandardItem* row, const SearchIndex& entry) {
                    row->setCheckable(true);
                    // A new row starts unchecked; the mark from an earlier search is put back
                    // here, on the item itself, so checkedChanged is not emitted again.
                    if (m_checkedItems.contains(entry.id))
                        row->setCheckState(Qt::Checked);
                    row->setData(entry.text, SortKeyRole);
                }));
    sortSections(pickerSection, pickerSection);
}

// Pool thread: the engine's caches are copied under their lock, and names come from
// the service locator, which answers off the GUI thread from caches only.
AbstractSearchModel::SearchResult RosterFilterModel::runSearch(const QString& predecate) const
{
    QString conversationId;
    int mode = 0;
    {
        // Held just long enough to copy both values, so a setter called during a long search does
        // not wait for it and the search keeps one consistent pair.
        QMutexLocker locker(&m_mutex);
        conversationId = m_conversationId;
        mode = m_filterMode;
    }
    talk::Talk* engine = talk();
    if (!engine)
        return SearchResult(predecate, {});
    QSet<QString> excluded;
    // Without a conversation nobody is excluded. With one, its own id is excluded along with its
    // participants.
    if (!conversationId.isEmpty()) {
        for (const talk::Participant& participant : engine->conversation(conversationId).participants())
            excluded.insert(participant.id());
        excluded.insert(conversationId);
    }
    AccountsController* cache = accounts();
    const QHash<QString, Backend::Account> accountsCopy = cache ? cache->accounts() : QHash<QString, Backend::Account>();
    const QHash<QString, talk::ContactInfo> addressBook = engine->addressBook();
    const QHash<QString, talk::RosterItem> roster = engine->rosterItems();
    const QHash<QString, talk::PrivacyItem> privacy = engine->privacyItems();

    // A set, since a JID may be both in the roster and in the address book and must give one
    // entry.
    QSet<QString> candidates;
    for (auto it = roster.cbegin(); it != roster.cend(); ++it)
        candidates.insert(it.key());
    for (auto it = addressBook.cbegin(); it != addressBook.cend(); ++it)
        candidates.insert(it.key());
    candidates.remove(engine->ownJid());
    const PhoneBookFriends friends(roster, ClientServices::phoneBook());
    // Looked up by contact below, so that a friend can also be found by the names of phone-book
    // entries that are dropped as second entries of her.
    const QHash<QString, QStringList> entryNames = secondEntryNames(friends, addressBook);

    const QString needle = normalizeSearchText(predecate);
    QList<SearchIndex> entries;
    for (const QString& jid : qAsConst(candidates)) {
        if (excluded.contains(jid) || talk::isConferenceJid(jid))
            continue;
        // The mode is a bit set and its tests add up: with WithoutPending | OnlyGroupMembers, 1 +
        // 4 = 5, a contact has to pass both.
        if ((mode & WithoutPending) && roster.value(jid).isPending())
            continue;
        if ((mode & OnlyGroupMembers)
            && (!roster.value(jid).isFriend() || privacy.value(jid).action() == talk::PrivacyItem::Blocked))
            continue;
        // A friend who is also in the address book stays: only entries of the phone book alone go.
        if ((mode & WithoutPhoneBook) && addressBook.contains(jid) && !roster.contains(jid))
            continue;
        // Picked, the contact is picked as herself.
        if (friends.isSecondEntry(jid, addressBook))
            continue;
        const QString name = conversationDisplayName(jid);
        // An empty text skips the matching and lists every candidate that passed the filters.
        if (!predecate.isEmpty()) {
            const QStringList texts =
                QStringList{name} + contactSearchTexts(jid, accountsCopy.value(jid)) + entryNames.value(jid);
            if (searchPosition(needle, texts) < 0)
                continue;
        }
        entries.append({jid, name, name});
    }
    // Sorted here so that the pages are taken in display order and the sorting cost stays off the
    // GUI thread.
    std::sort(entries.begin(), entries.end(), compareSearchIndex);
    return SearchResult(predecate, entries);
}
