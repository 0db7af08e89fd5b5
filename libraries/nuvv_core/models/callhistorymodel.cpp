/*
 * Turns the paid call events that the accounts object signals into rows, newest first. A full
 * delivery is sorted into m_pending and loadPage moves it into rows page by page, while later
 * changes and removals act on both the rows and m_pending, so that a call is not shown twice or
 * brought back. Removing a call on request only asks the cache; the rows leave when its removal
 * signal arrives, and that handler also passes the removal to the engine.
 */
#include "models/callhistorymodel.h"

#include "accountscontroller.h"
#include "models/modelresources.h"
#include "storage/callevent.h"
#include "storage/hidemessageevent.h"
#include "talk/conversation.h"
#include "talk/jid.h"
#include "talk/talk.h"

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QSet>
#include <QStandardItem>

#include <algorithm>

namespace {

constexpr int callSection = 0;

} // namespace

CallHistoryModel::CallHistoryModel(talk::Talk* talk, AccountsController* accounts, QObject* parent)
    : AbstractConversationModel(talk, accounts, parent)
{
    // Without accounts none of the signals below can arrive, so nothing here would ever fill the
    // model.
    if (!accounts)
        return;
    using Events = QList<EventStorage::Event>;
    connectChange(accounts, &AccountsController::requestedPaidCallHistoryReceived,
                  [this](const Events& events) { onHistoryReceived(events); });
    connectChange(accounts, &AccountsController::paidCallHistoryChanged,
                  [this](const Events& events) { onHistoryChanged(events); });
    // Two signals share this name. The overload picked here brings only events and leads to hide
    // markers for each one; the other names a JID first and leads to a deletion for that whole
    // conversation.
    connectChange(accounts, qOverload<const Events&>(&AccountsController::paidCallHistoryRemoved),
                  [this](const Events& events) { onHistoryRemoved(events); });
    connectChange(accounts, qOverload<const QString&, const Events&>(&AccountsController::paidCallHistoryRemoved),
                  [this](const QString& jid, const Events& events) { onHistoryRemovedForJid(jid, events); });
}

CallHistoryModel::~CallHistoryModel() = default;

bool CallHistoryModel::canFetchMore(const QModelIndex&) const
{
    // False while a page is being added, so a view that asks again in the middle of the insertion
    // gets no nested page.
    return !isFetching() && !m_pending.isEmpty();
}

void CallHistoryModel::fetchMore(const QModelIndex&)
{
    if (ignoresFetchMore())
        return;
    const ChangeScope scope(this);
    loadPage();
}

QString CallHistoryModel::sectionTitle(int) const
{
    return tr("Calls history");
}

Qt::SortOrder CallHistoryModel::sortOrder(int) const
{
    return Qt::DescendingOrder;
}

void CallHistoryModel::clear()
{
    AbstractConversationModel::clear();
    // Calls left waiting here would reappear in the emptied model with the next fetchMore.
    m_pending.clear();
}

void CallHistoryModel::updateItem(QStandardItem* item, const QString& jid)
{
    if (item)
        item->setData(conversationDisplayName(jid), NameRole);
}

// The cache hands its calls over in no particular order; pages go from the newest
// call back, so that each page continues where the last one ended.
void CallHistoryModel::onHistoryReceived(const QList<EventStorage::Event>& events)
{
    // Only the old rows need to go, since m_pending is replaced as a whole just below. Without
    // this a second delivery would show its calls next to the rows of the first.
    QStandardItemModel::clear();
    m_pending = events;
    // Calls with the same timestamp keep the order in which they were received.
    std::stable_sort(m_pending.begin(), m_pending.end(),
                     [](const EventStorage::Event& a, const EventStorage::Event& b) {
                         return a.timestamp() > b.timestamp();
                     });
    loadPage();
}

// Takes the next calls from the front of m_pending, which onHistoryReceived has sorted. Were
// pageSize 50 with 120 calls waiting, successive loads would show 50, 50 and 20, and a fourth
// would return at once.
void CallHistoryModel::loadPage()
{
    if (isFetching() || m_pending.isEmpty())
        return;
    // Stays set until the rows are appended and sorted, which keeps canFetchMore false and makes a
    // nested loadPage return.
    setFetching(true);
    const int count = qMin(m_pending.size(), pageSize);
    QList<QStandardItem*> rows;
    for (int i = 0; i < count; ++i) {
        const EventStorage::Event event = m_pending.takeFirst();
        QStandardItem* row = newItem(event.conversationId());
        updateCallRow(row, event);
        rows.append(row);
    }
    appendItems(callSection, rows);
    sortSections(callSection, callSection);
    setFetching(false);
}

// Merged by event id: a stored change replaces the row of its call, also a copy still
// waiting for its page.
void CallHistoryModel::onHistoryChanged(const QList<EventStorage::Event>& events)
{
    for (const EventStorage::Event& event : events) {
        if (event.conversationId().isEmpty())
            continue;
        const QString id = event.id();
        // The waiting copy goes whether or not a row exists: the call gets its row below, and a
        // later page would otherwise add a second one.
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [&id](const EventStorage::Event& waiting) { return waiting.id() == id; }),
                        m_pending.end());
        QStandardItem* shown = nullptr;
        // One conversation can have many calls, so the event id decides which of its rows is
        // meant.
        for (QStandardItem* row : items(event.conversationId())) {
            if (row->data(EventIdRole).toString() == id) {
                shown = row;
                break;
            }
        }
        if (shown) {
            updateCallRow(shown, event);
            continue;
        }
        QStandardItem* row = newItem(event.conversationId());
        updateCallRow(row, event);
        appendItems(callSection, {row});
    }
    // New rows were appended at the end and updated ones may carry another time, so one sort after
    // the loop puts them all in place.
    sortSections(callSection, callSection);
}

void CallHistoryModel::dropEvents(const QList<EventStorage::Event>& events)
{
    QSet<QString> ids;
    for (const EventStorage::Event& event : events) {
        removeItemByRole(event.id(), callSection, EventIdRole);
        ids.insert(event.id());
    }
    // A removed call must not come back with a later page.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [&ids](const EventStorage::Event& waiting) { return ids.contains(waiting.id()); }),
                    m_pending.end());
}

void CallHistoryModel::onHistoryRemoved(const QList<EventStorage::Event>& events)
{
    dropEvents(events);
    QStringList conversations;
    QHash<QString, QList<EventStorage::Event>> markers;
    for (const EventStorage::Event& event : events) {
        const QString conversationId = event.conversationId();
        if (conversationId.isEmpty())
            continue;
        // This test must come before the append below, because markers[] creates the key. For
        // events of A, B and A again, conversations becomes A, B, with two markers for A and one
        // for B, so the engine gets one call per conversation.
        if (!markers.contains(conversationId))
            conversations.append(conversationId);
        markers[conversationId].append(EventStorage::HideMessageEvent(event));
    }
    // The rows are already gone by now, so a missing engine only skips the hiding in its history.
    talk::Talk* engine = talk();
    if (!engine)
        return;
    for (const QString& conversationId : qAsConst(conversations))
        engine->deleteEvents(conversationId, markers.value(conversationId));
}

void CallHistoryModel::onHistoryRemovedForJid(const QString& jid, const QList<EventStorage::Event>& events)
{
    dropEvents(events);
    if (talk::Talk* engine = talk(); engine && !jid.isEmpty())
        engine->deleteEvents(jid, {});
}

void CallHistoryModel::removeCallFromHistory(const EventStorage::Event& event)
{
    const QString id = event.id();
    QStandardItem* header = findSectionItem(callSection);
    AccountsController* cache = accounts();
    if (id.isEmpty() || !header || !header->hasChildren() || !cache)
        return;
    // The search runs from the first row to the end and, with -1, returns every hit. The
    // hasChildren test above guarantees that child(0) exists.
    const QModelIndexList hits = match(header->child(0)->index(), EventIdRole, id, -1, Qt::MatchFixedString);
    QList<EventStorage::Event> calls;
    for (const QModelIndex& hit : hits) {
        if (!hit.isValid())
            continue;
        // The row's own id: the match ignores case, the cache and the rows do not.
        EventStorage::CallEvent call;
        call.setId(hit.data(EventIdRole).toString());
        call.setConversationId(hit.data(IdRole).toString());
        call.setTimestamp(hit.data(SortKeyRole).toDateTime());
        calls.append(call);
    }
    // No row is removed here; that happens in onHistoryRemoved once the cache reports the removal.
    if (!calls.isEmpty())
        cache->removePaidCallHistory(calls);
}

void CallHistoryModel::removeCallFromHistory(const talk::Conversation& conversation)
{
    const QString jid = conversation.jid();
    AccountsController* cache = accounts();
    if (!talk::isPhoneNumberJid(talk::jidNode(jid)) || !cache)
        return;
    QList<EventStorage::Event> calls;
    // The rows keep no event object, so each call is rebuilt from the id, conversation and time
    // that updateCallRow stored.
    for (QStandardItem* row : items(jid)) {
        EventStorage::CallEvent call;
        call.setId(row->data(EventIdRole).toString());
        call.setConversationId(row->data(IdRole).toString());
        call.setTimestamp(row->data(SortKeyRole).toDateTime());
        calls.append(call);
    }
    // Calls of the number on pages not loaded yet go from the cache too.
    for (const EventStorage::Event& waiting : qAsConst(m_pending)) {
        if (waiting.conversationId() == jid)
            calls.append(waiting);
    }
    // Sent even when no call was collected, unlike in the other overload, as the JID alone already
    // tells the cache what to remove.
    cache->removePaidCallHistoryForJid(jid, calls);
}

// Fills new and changed rows alike. EventIdRole, IdRole and SortKeyRole must hold the event's own
// values, because the removal methods read them back to name the call to the cache.
void CallHistoryModel::updateCallRow(QStandardItem* row, const EventStorage::Event& event)
{
    const QString conversationId = event.conversationId();
    const QString description = event.displayText();
    row->setData(conversationId, IdRole);
    row->setData(event.id(), EventIdRole);
    row->setData(activityTimeText(event.timestamp()), TimeRole);
    row->setData(event.timestamp(), SortKeyRole);
    row->setData(description, DetailsRole);
    row->setToolTip(QStringLiteral("%1: %2").arg(talk::jidNode(conversationId), description));
    row->setData(callIcon(event.isIncoming()), AvatarRole);
    refreshItem(row, conversationId);
}

// Drawn once and kept for the rest of the process.
QPixmap CallHistoryModel::callIcon(bool incoming)
{
    // Must run before the two statics below: they load their icons on the first call only, and a
    // picture missing then would stay missing.
    initModelResources();
    static const QPixmap incomingIcon =
        QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/incoming_call_16x16.svg")).pixmap(callIconSize);
    static const QPixmap outgoingIcon =
        QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/outgoing_call_16x16.svg")).pixmap(callIconSize);
    return incoming ? incomingIcon : outgoingIcon;
}
