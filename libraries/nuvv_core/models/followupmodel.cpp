/*
 * Turns the engine's follow-up signals into rows of a single section. A received list goes into
 * m_pending, from which loadPage takes entries for the first page at once and for later pages
 * through fetchMore; single additions, updates and removals act on the rows directly. Whenever a
 * row is filled its sort key is rebuilt from the name, but only a following sortSections moves the
 * row, so each path that may change names ends with a sort.
 */
#include "models/followupmodel.h"

#include "talk/conversation.h"
#include "talk/jid.h"
#include "talk/talk.h"

#include <QStandardItem>

namespace {

constexpr int followupSection = 0;

} // namespace

FollowupModel::FollowupModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                             QObject* parent)
    : AbstractConversationModel(talk, accounts, statuses, parent)
{
    if (!talk)
        return;
    connectChange(talk, &talk::Talk::followupReceived,
                  [this](const QList<talk::ContactInfo>& followup) { onFollowupReceived(followup); });
    connectChange(talk, &talk::Talk::followupItemAdded,
                  [this](const talk::ContactInfo& entry) { onFollowupItemAdded(entry); });
    connectChange(talk, &talk::Talk::followupItemUpdated,
                  [this](const talk::ContactInfo& entry) { onFollowupItemUpdated(entry); });
    connectChange(talk, &talk::Talk::followupItemRemoved,
                  [this](const talk::ContactInfo& entry) { removeItem(entry.id(), followupSection); });
    connectChange(talk, &talk::Talk::conversationUpdated,
                  [this](const talk::Conversation& conversation) { refreshId(conversation.jid()); });
}

FollowupModel::~FollowupModel() = default;

bool FollowupModel::canFetchMore(const QModelIndex&) const
{
    // Rows can only be added from the pending entries, so the view stops asking once these are
    // used up.
    return !m_pending.isEmpty();
}

void FollowupModel::fetchMore(const QModelIndex&)
{
    if (ignoresFetchMore())
        return;
    const ChangeScope scope(this);
    loadPage();
}

QModelIndex FollowupModel::indexOf(const QString& id) const
{
    QStandardItem* row = item(id, followupSection);
    return row ? row->index() : QModelIndex();
}

QString FollowupModel::sectionTitle(int) const
{
    return tr("Follow up");
}

void FollowupModel::clear()
{
    AbstractConversationModel::clear();
    // Entries left here would come back as rows of the cleared list at the next fetchMore.
    m_pending.clear();
}

void FollowupModel::accountsChanged(const QStringList& ids)
{
    // The rows are refreshed before the sort, which has to see the new names.
    updateItems(ids);
    sortIfShown(ids);
}

void FollowupModel::contactInfosChanged(const QStringList& ids)
{
    // A contact info can carry a new name just as an account can, so both take the same path.
    accountsChanged(ids);
}

void FollowupModel::refreshId(const QString& id)
{
    AbstractConversationModel::refreshId(id);
    sortIfShown({id});
}

void FollowupModel::updateItem(QStandardItem* item, const QString& jid)
{
    // The base goes first, because the key is built from the name it fills in.
    AbstractConversationModel::updateItem(item, jid);
    updateSortKey(item);
}

void FollowupModel::updateItem(QStandardItem* item, const talk::Conversation& conversation)
{
    AbstractConversationModel::updateItem(item, conversation);
    updateSortKey(item);
}

// Each received list replaces everything shown, also the pages not loaded yet.
void FollowupModel::onFollowupReceived(const QList<talk::ContactInfo>& followup)
{
    // The qualified call empties the rows without running the overridden clear(); m_pending needs
    // no clearing, as the next line replaces it.
    QStandardItemModel::clear();
    m_pending = followup;
    loadPage();
}

void FollowupModel::onFollowupItemAdded(const talk::ContactInfo& entry)
{
    QStandardItem* row = newItem(entry.id());
    updateFollowupRow(row, entry);
    appendItems(followupSection, {row});
    sortSections(followupSection, followupSection);
}

void FollowupModel::onFollowupItemUpdated(const talk::ContactInfo& entry)
{
    // An entry without a row, such as one still pending, needs nothing here: its row is built from
    // the id when its page is loaded.
    QStandardItem* row = item(entry.id(), followupSection);
    if (!row)
        return;
    updateFollowupRow(row, entry);
    sortSections(followupSection, followupSection);
}

void FollowupModel::loadPage()
{
    if (m_pending.isEmpty())
        return;
    // The last page may be shorter: with three entries left and a larger pageSize, count is three.
    // Entries are taken in the order received, so the sort below orders the loaded rows only, and
    // a later page may put rows between them.
    const int count = qMin(m_pending.size(), pageSize);
    QList<QStandardItem*> rows;
    for (int i = 0; i < count; ++i) {
        const talk::ContactInfo entry = m_pending.takeFirst();
        QStandardItem* row = newItem(entry.id());
        updateFollowupRow(row, entry);
        rows.append(row);
    }
    appendItems(followupSection, rows);
    sortSections(followupSection, followupSection);
}

void FollowupModel::updateFollowupRow(QStandardItem* row, const talk::ContactInfo& entry)
{
    const QString id = entry.id();
    // The id must be in the row before updateSortKey runs, which reads it to tell groups from
    // contacts.
    row->setData(id, IdRole);
    row->setData(true, FollowUpRole);
    refreshItem(row, id);
    // Also without a name, when there is no accounts cache to fill the row.
    updateSortKey(row);
}

// Contacts ("0…") come before group conversations ("1…"), each by lower-cased name. Kept
// in step with every refresh, so that a renamed row moves on the next sort.
void FollowupModel::updateSortKey(QStandardItem* row)
{
    if (!row)
        return;
    const bool isGroup = talk::isConferenceJid(row->data(IdRole).toString());
    const QString prefix = isGroup ? QStringLiteral("1") : QStringLiteral("0");
    // A contact named "Zoe" gets "0zoe" and a group named "Team" gets "1team", so Zoe stands first
    // although T comes before Z.
    row->setData(prefix + row->data(NameRole).toString().toLower(), SortKeyRole);
}

void FollowupModel::sortIfShown(const QStringList& ids)
{
    // One sort covers the whole section, so the first id found there settles it; when none is
    // shown, no sort is needed.
    for (const QString& id : ids) {
        if (hasItem(id, followupSection)) {
            sortSections(followupSection, followupSection);
            return;
        }
    }
}
