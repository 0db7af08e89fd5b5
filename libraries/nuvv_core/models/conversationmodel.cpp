/*
 * Keeps four sections of rows, private sessions, contact requests, birthdays and chats, in step
 * with the signals of the talk engine and the birthday controller. Live conversations and fetched
 * pages both go through insertConversations(), which picks the section and has
 * updateConversationRow() write the row. For paging, fetchMore() asks for chats older than the
 * last row and keeps the request id in m_listRequest, which onFetchedConversations() checks and
 * onListFetchFinished() clears. When the event a chat shows is deleted, a second exchange finds
 * its successor: onEventsDeleted() asks, onFetchedEvents() collects and onFetchFinished() writes
 * the row, with m_askedNewest holding the state per chat.
 */
#include "models/conversationmodel.h"

#include "accountscontroller.h"
#include "birthdaycontroller.h"
#include "storage/privatesessionevent.h"
#include "storage/request.h"
#include "talk/conversation.h"
#include "talk/jid.h"
#include "talk/participant.h"
#include "talk/recordtype.h"
#include "talk/subscription.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QStandardItem>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// Contact request rows stand out in the service's light blue.
const QColor contactRequestBackground(QStringLiteral("#64CBFD"));
// Private-session state in which the row keeps the unread count it shows.
constexpr int keepUnreadSessionState = 3;

} // namespace

ConversationModel::ConversationModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                                     BirthdayController* birthdays, QObject* parent)
    : AbstractConversationModel(talk, accounts, statuses, parent)
    , m_birthdayController(birthdays)
{
    if (talk) {
        // Added and updated conversations take one path, as insertConversations() finds the row a
        // chat already has.
        auto liveConversation = [this](const talk::Conversation& conversation) {
            insertConversations({conversation}, InsertMode::Live);
        };
        connectChange(talk, &talk::Talk::conversationAdded, liveConversation);
        connectChange(talk, &talk::Talk::conversationUpdated, liveConversation);
        // Only the chat's row goes; a private-session row with the same id leaves with the
        // session's own signal.
        connectChange(talk, &talk::Talk::conversationRemoved, [this](const talk::Conversation& conversation) {
            removeItem(conversation.jid(), ChatsSection);
        });
        connectChange(talk, &talk::Talk::privateSessionAdded, [this](const QString& id) { onPrivateSessionAdded(id); });
        connectChange(talk, &talk::Talk::privateSessionUpdated,
                      [this](const QString& id) { onPrivateSessionUpdated(id); });
        connectChange(talk, &talk::Talk::privateSessionRemoved,
                      [this](const QString& id) { removeItem(id, PrivateSessionsSection); });
        connectChange(talk, &talk::Talk::rosterReceived, [this] { onRosterReceived(); });
        connectChange(talk, &talk::Talk::subscriptionItemAdded,
                      [this](const talk::Subscription& subscription) { onSubscriptionAdded(subscription); });
        connectChange(talk, &talk::Talk::subscriptionItemRemoved, [this](const talk::Subscription& subscription) {
            removeItem(subscription.jid(), ContactRequestsSection);
        });
        connectChange(talk, &talk::Talk::fetchedConversationsReceived,
                      [this](const QList<talk::Conversation>& conversations, bool reset, const QString& requestId) {
                          onFetchedConversations(conversations, reset, requestId);
                      });
        // Not a change of rows: paging asks at once.
        connect(talk, &talk::Talk::loggedIn, this, &ConversationModel::onLoggedIn);
        connectChange(talk, &talk::Talk::eventsDeleted,
                      [this](const QString& conversationId, const QList<EventStorage::Event>& events) {
                          onEventsDeleted(conversationId, events);
                      });
        connectChange(talk, &talk::Talk::fetchedEventsReceived,
                      [this](const QString& conversationId, const QList<EventStorage::Event>& events,
                             const QString& requestId) { onFetchedEvents(conversationId, events, requestId); });
        // List pages and chat histories end with the same signal, and the request id tells them
        // apart. The test for an empty id matters because m_listRequest is empty while no page is
        // awaited.
        connectChange(talk, &talk::Talk::fetchFinished,
                      [this](const QString& conversationId, const QString& requestId,
                             const EventStorage::FetchEnd& end) {
                          if (!requestId.isEmpty() && requestId == m_listRequest)
                              onListFetchFinished(end);
                          else
                              onFetchFinished(conversationId, requestId);
                      });
        // A model made after the roster came shows its requests as one made before.
        if (talk->isRosterReceived()) {
            const ChangeScope scope(this);
            onRosterReceived();
        }
    }
    if (birthdays) {
        connectChange(birthdays, &BirthdayController::birthdaysChanged, [this] { onBirthdaysChanged(); });
        // Without the controller its rows would stay for good.
        connectChange(birthdays, &QObject::destroyed, [this](QObject*) { onBirthdaysChanged(); });
    }
}

ConversationModel::~ConversationModel() = default;

// After a page that got no answer this stays false until onLoggedIn() or clear() resets the flag,
// so a view does not ask over and over.
bool ConversationModel::canFetchMore(const QModelIndex&) const
{
    return !isFetching() && m_hasMore && !m_listUnanswered;
}

void ConversationModel::fetchMore(const QModelIndex&)
{
    talk::Talk* engine = talk();
    if (ignoresFetchMore() || isFetching() || !m_hasMore || m_listUnanswered || !engine)
        return;
    // Signed out, the engine would never answer and paging would stay closed.
    if (!engine->isLoggedIn() && !engine->isOffline())
        return;
    EventStorage::Request request;
    const QStandardItem* chats = findSectionItem(ChatsSection);
    // Chats are sorted newest first, so the last row is the oldest and its time bounds the next
    // page. With no rows yet, no bound is set.
    if (chats && chats->rowCount() > 0) {
        request.to = chats->child(chats->rowCount() - 1)->data(SortKeyRole).toDateTime();
        // Chats without events come last: nothing older is left to ask for.
        if (!request.to.isValid()) {
            m_hasMore = false;
            return;
        }
    }
    m_listRequest = engine->fetchConversations(request);
    // An empty id means that no answer is awaited, so the model does not count as fetching.
    setFetching(!m_listRequest.isEmpty());
}

QModelIndex ConversationModel::indexOf(const QString& id) const
{
    // One id can have a row in several sections; the first in this order wins, so a private
    // session comes before the chat with the same person.
    for (const int section : {PrivateSessionsSection, BirthdaysSection, ContactRequestsSection, ChatsSection}) {
        if (const QStandardItem* row = item(id, section))
            return row->index();
    }
    return QModelIndex();
}

QString ConversationModel::sectionTitle(int section) const
{
    // Translated once, for the rest of the process.
    static const QStringList titles{tr("Private sessions"), tr("Pending contact requests"), tr("Birthdays"),
                                    tr("Chats")};
    // A section's number is its place in the list, so the titles must follow the order of the
    // section constants; a number outside the list gives an empty title.
    return titles.value(section);
}

void ConversationModel::clear()
{
    AbstractConversationModel::clear();
    // Both fields describe rows of the list that was just cleared; old ids would have later
    // birthday changes and deletions look for rows that are gone.
    m_birthdayIds.clear();
    m_shownItemIds.clear();
    m_hasMore = true;
    // An answer to a page asked before changes nothing.
    m_listRequest.clear();
    m_listUnanswered = false;
}

Qt::SortOrder ConversationModel::sortOrder(int section) const
{
    // Sessions and chats are keyed by time and start with the newest; contact requests are keyed
    // by lower-case name and start with A.
    return section == PrivateSessionsSection || section == ChatsSection ? Qt::DescendingOrder : Qt::AscendingOrder;
}

void ConversationModel::accountsChanged(const QStringList& ids)
{
    updateItems(ids);
    updateGroupsNaming(ids);
    // A new name changes the key of a contact request and can move its row; chats are keyed by
    // time and need no new sorting here.
    sortSections(ContactRequestsSection, BirthdaysSection);
}

// A group's row holds other people's names: its members' when it has no topic, and those
// its last notice names in the line under it.
void ConversationModel::updateGroupsNaming(const QStringList& ids)
{
    talk::Talk* engine = talk();
    QStandardItem* chats = findSectionItem(ChatsSection);
    if (!engine || !chats)
        return;
    const QSet<QString> changed(ids.cbegin(), ids.cend());
    const auto names = [&changed](const QStringList& jids) {
        return std::any_of(jids.cbegin(), jids.cend(), [&changed](const QString& jid) { return changed.contains(jid); });
    };
    const ChangeScope scope(this);
    for (int i = 0; i < chats->rowCount(); ++i) {
        QStandardItem* row = chats->child(i);
        const QString jid = row->data(IdRole).toString();
        // A group whose own id changed was already among the ids that accountsChanged() gave to
        // updateItems().
        if (!talk::isConferenceJid(jid) || changed.contains(jid))
            continue;
        const talk::Conversation conversation = engine->conversation(jid);
        QStringList members;
        for (const talk::Participant& participant : conversation.participants())
            members.append(participant.id());
        if (names(members) || names(conversation.lastActivity().namedJids()))
            updateConversationRow(row, conversation);
    }
}

void ConversationModel::updateItem(QStandardItem* item, const QString& jid)
{
    AbstractConversationModel::updateItem(item, jid);
    // Read after the base class has run, so the key of a request row follows the name it has now;
    // updateRequestRow() sets the same kind of key when the row is made.
    if (item && item->data(ContactRequestRole).toBool())
        item->setData(item->data(NameRole).toString().toLower(), SortKeyRole);
}

// Writes each conversation to the row it already has or to a new one, among the private sessions
// if its session is active on this device, else among the chats. New rows are filled first and
// appended together after the loop; then both sections are sorted, as a changed time can move an
// old row too.
void ConversationModel::insertConversations(const QList<talk::Conversation>& conversations, InsertMode mode)
{
    talk::Talk* engine = talk();
    if (!engine)
        return;
    QList<QStandardItem*> privateRows;
    QList<QStandardItem*> chatRows;
    // Rows made here and not in the model yet, so that a JID named twice gets one row.
    QHash<QString, QStandardItem*> newRows[2];
    for (const talk::Conversation& conversation : conversations) {
        const QString jid = conversation.jid();
        if (jid.isEmpty())
            continue;
        const EventStorage::PrivateSessionEvent session = engine->privateSession(jid);
        const bool isPrivate = session.isActive() && session.isOnThisDevice();
        const int section = isPrivate ? PrivateSessionsSection : ChatsSection;
        QHash<QString, QStandardItem*>& made = newRows[isPrivate ? 0 : 1];
        QStandardItem* row = item(jid, section);
        if (!row)
            row = made.value(jid);
        if (!row) {
            row = newItem(jid);
            made.insert(jid, row);
            (isPrivate ? privateRows : chatRows).append(row);
        }
        // Set first, because updateConversationRow() reads this role to choose the time and the
        // text and to decide whether to note the shown event.
        row->setData(isPrivate, PrivateSessionRole);
        if (isPrivate && mode == InsertMode::FetchedPage) {
            // A page is older than what the session itself reported.
            talk::Conversation shown = conversation;
            // The count is taken from the row, not from the page; a row made just now has none
            // yet, which reads as 0.
            shown.setUnreadCount(uint(row->data(UnreadCountRole).toULongLong()));
            updateConversationRow(row, shown);
        } else {
            updateConversationRow(row, conversation);
        }
        const EventStorage::Event last = conversation.lastActivity();
        AccountsController* cache = accounts();
        if (!isPrivate && last.type() == talk::CallEventRecord && talk::isPhoneNumberJid(jid) && cache)
            cache->updatePaidCallHistory({last});
    }
    appendItems(PrivateSessionsSection, privateRows);
    sortSections(PrivateSessionsSection, PrivateSessionsSection);
    appendItems(ChatsSection, chatRows);
    sortSections(ChatsSection, ChatsSection);
}

// Writes the row from the conversation, its unread count included, so a caller that wants to keep
// the count on show must copy it into the conversation first. Sorting is left to the callers.
void ConversationModel::updateConversationRow(QStandardItem* row, const talk::Conversation& conversation)
{
    const QString jid = conversation.jid();
    row->setData(jid, IdRole);
    row->setData(talk::isConferenceJid(jid), GroupRole);
    const EventStorage::Event last = conversation.lastActivity();
    // A chat without events (an empty group) has no time of its own: the row keeps the
    // one it has, and a new row sorts after every chat that has one. A private-session
    // row dates from the request that made it.
    if (last.isValid() || row->data(PrivateSessionRole).toBool()) {
        const QDateTime time = last.timestamp();
        row->setData(activityTimeText(time), TimeRole);
        row->setData(time, SortKeyRole);
    } else if (!row->data(SortKeyRole).isValid()) {
        row->setData(QString(), TimeRole);
        // An invalid time, not a missing value: the QVariant that holds it counts as valid, so the
        // next update without events finds the key set, and fetchMore() reads such a last row as
        // the end of the list.
        row->setData(QDateTime(), SortKeyRole);
    }
    refreshItem(row, jid);
    if (talk::isConferenceJid(jid))
        requestStrangers(last);
    QString text = Util::isolatedPreviewLine(last.displayText());
    // The state of a session takes the place of the preview: "Pending..." while it starts, "In
    // progress..." once active; in other states the preview stays.
    if (row->data(PrivateSessionRole).toBool() && talk()) {
        const EventStorage::PrivateSessionEvent session = talk()->privateSession(jid);
        if (session.isStarting())
            text = tr("Pending...");
        else if (session.isActive())
            text = tr("In progress...");
    }
    row->setData(text, DetailsRole);
    row->setData(qulonglong(conversation.unreadCount()), UnreadCountRole);
    // onEventsDeleted() compares deleted events with this id to learn whether the row shows one of
    // them.
    if (!row->data(PrivateSessionRole).toBool())
        m_shownItemIds.insert(jid, last.id());
}

void ConversationModel::requestStrangers(const EventStorage::Event& last)
{
    // Read before the names are added: if the set already held names, the call that is to fetch
    // them will take these along.
    const bool scheduled = !m_strangers.isEmpty();
    const QStringList named = last.namedJids();
    m_strangers.unite(QSet<QString>(named.cbegin(), named.cend()));
    if (scheduled || !accounts())
        return;
    // The rows of a page come together: one request serves them all.
    QTimer::singleShot(0, this, [this] {
        // Emptied before the download is asked for, so names that come later queue a call of their
        // own.
        const QSet<QString> strangers = std::exchange(m_strangers, {});
        if (AccountsController* cache = accounts())
            cache->downloadMissingProfiles(QStringList(strangers.cbegin(), strangers.cend()));
    });
}

void ConversationModel::onPrivateSessionAdded(const QString& conversationId)
{
    const EventStorage::PrivateSessionEvent session = talk()->privateSession(conversationId);
    // A request the user sent from another device belongs to that device.
    if (!session.hasSession() || (session.isOutgoing() && !session.isOnThisDevice())
        || hasItem(conversationId, PrivateSessionsSection))
        return;
    QStandardItem* row = newItem(conversationId);
    // Must be set before updateConversationRow(), which treats rows with and without this role
    // differently.
    row->setData(true, PrivateSessionRole);
    talk::Conversation conversation(conversationId);
    // An incoming request counts as one unread item, one sent from this device as none.
    conversation.setUnreadCount(session.isIncoming() ? 1 : 0);
    updateConversationRow(row, conversation);
    appendItems(PrivateSessionsSection, {row});
    sortSections(PrivateSessionsSection, PrivateSessionsSection);
    // Looked up after appendItems(), so that the header is also found when this row is the first
    // of its section.
    if (QStandardItem* header = findSectionItem(PrivateSessionsSection))
        header->setData(true, PrivateSessionRole);
}

void ConversationModel::onPrivateSessionUpdated(const QString& conversationId)
{
    const EventStorage::PrivateSessionEvent session = talk()->privateSession(conversationId);
    // A session that became active on another device has no place in this list, so its row goes.
    if (session.isActive() && !session.isOnThisDevice()) {
        removeItem(conversationId, PrivateSessionsSection);
        return;
    }
    QStandardItem* row = item(conversationId, PrivateSessionsSection);
    if (!row)
        return;
    talk::Conversation conversation(conversationId);
    // The row is rewritten from a bare conversation, so the count it shows would be lost in this
    // state if it were not copied over.
    if (session.state() == keepUnreadSessionState)
        conversation.setUnreadCount(uint(row->data(UnreadCountRole).toULongLong()));
    updateConversationRow(row, conversation);
}

void ConversationModel::onRosterReceived()
{
    // The section is built anew, so a second roster leaves neither outdated nor doubled requests.
    removeSection(ContactRequestsSection);
    QList<QStandardItem*> rows;
    QStringList jids;
    const QHash<QString, talk::Subscription> requests = talk()->subscriptions();
    for (const talk::Subscription& subscription : requests) {
        QStandardItem* row = newItem(subscription.jid());
        updateRequestRow(row, subscription);
        rows.append(row);
        jids.append(subscription.jid());
    }
    appendItems(ContactRequestsSection, rows);
    sortSections(ContactRequestsSection, ContactRequestsSection);
    // One download covers the profiles of all requests, instead of one for each row.
    if (AccountsController* cache = accounts(); cache && !jids.isEmpty())
        cache->downloadProfiles(jids, AccountsController::StoreInMemory | AccountsController::ForceAccounts);
}

void ConversationModel::onSubscriptionAdded(const talk::Subscription& subscription)
{
    const QString jid = subscription.jid();
    // A request already listed keeps its row as it is, and its profile is not asked for again.
    if (hasItem(jid, ContactRequestsSection))
        return;
    QStandardItem* row = newItem(jid);
    updateRequestRow(row, subscription);
    appendItems(ContactRequestsSection, {row});
    sortSections(ContactRequestsSection, ContactRequestsSection);
    if (AccountsController* cache = accounts())
        cache->downloadProfiles({jid}, AccountsController::StoreInMemory | AccountsController::ForceAccounts);
}

void ConversationModel::updateRequestRow(QStandardItem* row, const talk::Subscription& subscription)
{
    const QString jid = subscription.jid();
    row->setData(jid, IdRole);
    // This mark is what updateItem() looks for when it renews the sort key after a change of name.
    row->setData(true, ContactRequestRole);
    row->setData(Util::isolatedPreviewLine(subscription.message()), DetailsRole);
    row->setBackground(QBrush(contactRequestBackground, Qt::SolidPattern));
    row->setForeground(QBrush(Qt::black, Qt::SolidPattern));
    row->setData(true, HidePresenceRole);
    refreshItem(row, jid);
    // Comes after refreshItem(), as the key is taken from the name the row then has; lower case
    // makes the order ignore capitals.
    row->setData(row->data(NameRole).toString().toLower(), SortKeyRole);
}

void ConversationModel::onBirthdaysChanged()
{
    // The list still holds the ids of the last call, whose rows go before the new ids are read.
    // Without a controller the new list is empty, so the rows are only removed.
    for (const QString& id : qAsConst(m_birthdayIds))
        removeItem(id, BirthdaysSection);
    m_birthdayIds = m_birthdayController ? m_birthdayController->birthdays() : QStringList();
    QList<QStandardItem*> rows;
    for (const QString& id : qAsConst(m_birthdayIds)) {
        QStandardItem* row = newItem(id);
        row->setData(true, HidePresenceRole);
        row->setData(true, BirthdayRole);
        row->setData(true, ClosableRole);
        refreshItem(row, id);
        row->setData(tr("Send a birthday message!"), DetailsRole);
        rows.append(row);
    }
    appendItems(BirthdaysSection, rows);
}

void ConversationModel::onEventsDeleted(const QString& conversationId, const QList<EventStorage::Event>& events)
{
    const QString shown = m_shownItemIds.value(conversationId);
    // Nothing is done for a chat that shows no known event or has no row; one already in
    // m_askedNewest gets its row from the answer under way.
    if (shown.isEmpty() || !hasItem(conversationId, ChatsSection) || m_askedNewest.contains(conversationId))
        return;
    const bool shownGone = std::any_of(events.cbegin(), events.cend(),
                                       [&shown](const EventStorage::Event& event) { return event.id() == shown; });
    if (!shownGone)
        return;
    // The deleted text leaves the row at once, whether the service answers or not; the
    // newest item left follows from the history.
    QStandardItem* row = item(conversationId, ChatsSection);
    // A conversation without events empties the line under the name, while updateConversationRow()
    // keeps the row's time, so the chat does not jump in the list. The unread count has to be
    // carried over by hand.
    talk::Conversation withoutIt(conversationId);
    withoutIt.setUnreadCount(uint(row->data(UnreadCountRole).toULongLong()));
    updateConversationRow(row, withoutIt);
    // Entered with an empty request id before anything is sent, to mark the chat as being asked;
    // the queued call below fills in the id.
    m_askedNewest.insert(conversationId, {});
    // Asked once the deletion itself is on its way, so the answer no longer holds it.
    QMetaObject::invokeMethod(
        this,
        [this, conversationId] {
            // Read again here, as the engine may be gone by the time the queued call runs.
            talk::Talk* engine = talk();
            // A page, not one item: the newest may be a blocked member's, which the row skips.
            const QString requestId = engine ? engine->fetchEvents(EventStorage::Request(conversationId)) : QString();
            // Without a request no answer will remove the entry, and onEventsDeleted() would go on
            // skipping this chat.
            if (requestId.isEmpty())
                m_askedNewest.remove(conversationId);
            else
                m_askedNewest[conversationId].requestId = requestId;
        },
        Qt::QueuedConnection);
}

// What a blocked member wrote does not count.
void ConversationModel::onFetchedEvents(const QString& conversationId, const QList<EventStorage::Event>& events,
                                        const QString& requestId)
{
    // Answers to other history requests for the same chat can arrive here too; only the one with
    // the noted id is used.
    const auto asked = m_askedNewest.find(conversationId);
    talk::Talk* engine = talk();
    if (asked == m_askedNewest.end() || asked->requestId != requestId || !engine)
        return;
    for (const EventStorage::Event& event : events) {
        // The times are compared, so the order of the events in the answer does not matter, and
        // the newest so far is kept from one batch to the next until onFetchFinished().
        if (!engine->isFromBlockedMember(event) && (!asked->newest.isValid() || event.timestamp() > asked->newest.timestamp()))
            asked->newest = event;
    }
}

void ConversationModel::onFetchFinished(const QString& conversationId, const QString& requestId)
{
    const auto asked = m_askedNewest.constFind(conversationId);
    if (asked == m_askedNewest.cend() || asked->requestId != requestId)
        return;
    // Copied out because erasing the entry destroys it. The entry goes before the checks below, so
    // a chat whose row is gone leaves nothing behind and a later deletion can ask again.
    EventStorage::Event newest = asked->newest;
    m_askedNewest.erase(asked);
    QStandardItem* row = item(conversationId, ChatsSection);
    talk::Talk* engine = talk();
    if (!row || !engine)
        return;
    // What this client shows and the service does not hold yet counts too.
    for (const EventStorage::Event& event : engine->shownEvents(conversationId)) {
        // If the answer ends at 12:03 and the client shows an event of 12:05, the later one
        // becomes the row's.
        if (!engine->isFromBlockedMember(event) && (!newest.isValid() || event.timestamp() > newest.timestamp()))
            newest = event;
    }
    talk::Conversation shown(conversationId);
    // If no event is left, newest is still invalid: the row then keeps its time and shows no text.
    shown.setLastActivity(newest);
    shown.setUnreadCount(uint(row->data(UnreadCountRole).toULongLong()));
    updateConversationRow(row, shown);
    // The event now shown can be older than the deleted one, so the chat may have to move down.
    sortSections(ChatsSection, ChatsSection);
}

// Only the page asked for is taken: an answer to a request the model no longer waits for
// (asked before a reset) changes nothing.
void ConversationModel::onFetchedConversations(const QList<talk::Conversation>& conversations, bool reset,
                                               const QString& requestId)
{
    // The empty test is needed because m_listRequest is empty while no page is awaited, and two
    // empty ids would compare equal.
    if (requestId.isEmpty() || requestId != m_listRequest)
        return;
    // After a reset the list is this page alone.
    if (reset) {
        // Both sections go, because insertConversations() spreads the page over both.
        removeSection(PrivateSessionsSection);
        removeSection(ChatsSection);
    }
    // A page of any size but pageSize is taken as the last. If the number of chats is an exact
    // multiple of it, one more request brings an empty page, and that ends paging.
    m_hasMore = conversations.size() == pageSize;
    insertConversations(conversations, InsertMode::FetchedPage);
}

void ConversationModel::onListFetchFinished(const EventStorage::FetchEnd& end)
{
    // With the id gone, a further answer to this request is ignored by onFetchedConversations().
    m_listRequest.clear();
    m_listUnanswered = end.kind == EventStorage::FetchEnd::NotAnswered;
    // Called last, so that whatever reacts to it finds the id and the flag already settled when it
    // asks canFetchMore().
    setFetching(false);
}

// A page asked while offline, or lost with the connection, is asked again; one asked on
// this session is still answered.
void ConversationModel::onLoggedIn()
{
    // Tests and clears the flag in one step; while it is set, fetchMore() below would return at
    // once.
    if (!std::exchange(m_listUnanswered, false))
        return;
    // Clearing the flag can change the answer of canFetchMore() without setFetching() being
    // called, so the signal is sent from here.
    emit fetchingChanged();
    // The bound is taken from the last row again, so this asks for the page that was missed.
    fetchMore(QModelIndex());
}
