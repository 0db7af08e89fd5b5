#include "models/chatmessagesmodel.h"

#include "accountscontroller.h"
#include "clientservices.h"
#include "models/chatmessagesselectionmodel.h"
#include "phonebooklookup.h"
#include "storage/request.h"
#include "talk/conversation.h"
#include "talk/jid.h"
#include "talk/recordtype.h"
#include "talk/talk.h"
#include "util/formatting.h"
#include "util/logging.h"
#include "util/textsanitizing.h"

#include <QSet>
#include <QSize>

#include <algorithm>

namespace {

QString displayNameOf(const QString& jid)
{
    return ClientServices::displayName(jid, jid);
}

// `newer` as it replaces `older`: an edit or a deletion stays at the item's time.
EventStorage::Event asVersionOf(EventStorage::Event newer, const EventStorage::Event& older)
{
    if (newer.wasModified())
        newer.setTimestamp(older.timestamp());
    return newer;
}

// One event per id, in the batch's order: where a batch holds several versions of an item
// (a history kept by a service that stored each), the one the rule of versions puts on top
// stands, the later on a tie, at the earliest version's time.
QList<EventStorage::Event> latestVersions(const QList<EventStorage::Event>& batch)
{
    QHash<QString, int> places;
    QList<EventStorage::Event> latest;
    for (const EventStorage::Event& event : batch) {
        const auto place = places.constFind(event.id());
        if (place == places.cend()) {
            places.insert(event.id(), latest.size());
            latest.append(event);
            continue;
        }
        EventStorage::Event& kept = latest[*place];
        const EventStorage::Event& earlier = kept.timestamp() <= event.timestamp() ? kept : event;
        const EventStorage::Event& winner = nuvv::standsOver(event.version(), kept.version()) ? event : kept;
        kept = asVersionOf(winner, earlier);
    }
    return latest;
}

} // namespace

ChatMessagesModel::ChatMessagesModel(talk::Talk* talk, AccountsController* accounts, QObject* parent)
    : QAbstractListModel(parent)
    , m_talk(talk)
    , m_accounts(accounts)
    , m_selectionModel(new ChatMessagesSelectionModel(this))
{
    if (talk) {
        connect(talk, &talk::Talk::eventsInserted, this, &ChatMessagesModel::insertEvents);
        connect(talk, &talk::Talk::fetchedEventsReceived, this, &ChatMessagesModel::handleFetchedEvents);
        connect(talk, &talk::Talk::fetchFinished, this, &ChatMessagesModel::handleFetchFinished);
        connect(talk, &talk::Talk::eventsDeleted, this, &ChatMessagesModel::removeEvents);
        connect(talk, &talk::Talk::chatStateMessageReceived, this, &ChatMessagesModel::handleChatState);
        connect(talk, &talk::Talk::seenReceived, this, &ChatMessagesModel::handleSeen);
        connect(talk, &talk::Talk::connectionLost, this, &ChatMessagesModel::handleConnectionLost);
        connect(talk, &talk::Talk::eventNotDelivered, this, &ChatMessagesModel::handleNotDelivered);
        connect(talk, &talk::Talk::loggedIn, this, &ChatMessagesModel::handleLoggedIn);
        // A private session's chat is held in memory only, apart from the history: its start
        // empties the chat, its end drops what it showed and brings the history back.
        connect(talk, &talk::Talk::privateSessionAdded, this, [this](const QString& conversationId) {
            if (!conversationId.isEmpty() && conversationId == m_conversationId)
                clear();
        });
        connect(talk, &talk::Talk::privateSessionRemoved, this, [this](const QString& conversationId) {
            if (conversationId.isEmpty() || conversationId != m_conversationId)
                return;
            clear();
            fetchMore(QModelIndex());
        });
        connect(talk, &talk::Talk::conversationParticipantsChanged, this,
                &ChatMessagesModel::handleParticipantsChanged);
        // Where author names come from besides the accounts.
        connect(talk, &talk::Talk::contactInfoReceived, this, &ChatMessagesModel::forgetNames);
        connect(talk, &talk::Talk::contactInfoAdded, this, &ChatMessagesModel::forgetNames);
        connect(talk, &talk::Talk::contactInfoUpdated, this, &ChatMessagesModel::forgetNames);
        connect(talk, &talk::Talk::contactInfoRemoved, this, &ChatMessagesModel::forgetNames);
        connect(talk, &talk::Talk::addressBookReceived, this, &ChatMessagesModel::forgetNames);
        connect(talk, &talk::Talk::addressBookItemAdded, this, &ChatMessagesModel::forgetNames);
        connect(talk, &talk::Talk::addressBookItemUpdated, this, &ChatMessagesModel::forgetNames);
        connect(talk, &talk::Talk::addressBookItemRemoved, this, &ChatMessagesModel::forgetNames);
    }
    if (accounts) {
        connect(accounts, &AccountsController::accountsChanged, this, &ChatMessagesModel::handleAccountsChanged);
        connect(accounts, &AccountsController::avatarsChanged, this, &ChatMessagesModel::handleAccountsChanged);
    }
    if (PhoneBookLookup* phoneBook = ClientServices::phoneBook())
        connect(phoneBook, &PhoneBookLookup::phoneBookChanged, this, &ChatMessagesModel::forgetNames);
}

ChatMessagesModel::~ChatMessagesModel() = default;

void ChatMessagesModel::setConversationId(const QString& id)
{
    if (id == m_conversationId)
        return;
    m_conversationId = id;
    clear();
    addShownEvents();
}

void ChatMessagesModel::clear()
{
    beginResetModel();
    clearEventRows();
    m_typing.clear();
    m_seen = EventStorage::SeenEvent();
    m_authorNames.clear();
    m_timeLabels.clear();
    resetSearch();
    m_fetching = false;
    m_hasMore = true;
    m_pageRequest.clear();
    m_catchUpRequest.clear();
    m_pageUnanswered = false;
    m_pageRows = 0;
    m_pageBound = QDateTime();
    endResetModel();
}

EventStorage::Event ChatMessagesModel::eventAt(const QModelIndex& index) const
{
    const int row = index.row();
    if (row < m_events.size())
        return row < 0 ? EventStorage::Event() : m_events.at(row);
    if (hasSeenRow() && row == m_events.size())
        return m_seen;
    return m_typing.isEmpty() ? EventStorage::ChatStateEvent() : m_typing.constFirst();
}

QSize ChatMessagesModel::avatarSize()
{
    return QSize(32, 32);
}

int ChatMessagesModel::rowCount(const QModelIndex& parent) const
{
    // A list: its rows have no rows of their own.
    if (parent.isValid())
        return 0;
    return m_events.size() + (hasSeenRow() ? 1 : 0) + (m_typing.isEmpty() ? 0 : 1);
}

QVariant ChatMessagesModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= rowCount())
        return QVariant();
    if (row < m_events.size())
        return eventData(m_events.at(row), row, role);
    if (hasSeenRow() && row == m_events.size()) {
        switch (role) {
        case TypeRole:
            return talk::SeenEventRecord;
        case SystemEventRole:
            return true;
        case EditableRole:
            return false;
        default:
            return QVariant();
        }
    }
    return typingData(role);
}

QVariant ChatMessagesModel::eventData(const EventStorage::Event& event, int row, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return QStringLiteral("[%0][%1] %2")
            .arg(authorName(event.authorId()), event.timestamp().toString(QStringLiteral("hh:mm:ss.zzz")),
                 event.displayText().simplified());
    case IdRole:
        return event.id();
    case AvatarRole:
        return avatar(event.authorId());
    case AuthorNameRole:
        return authorName(event.authorId());
    case TimestampRole:
        return event.timestamp();
    case DayLabelRole:
        return cachedTimeLabels(event.timestamp()).day;
    case TimeLabelRole:
        return cachedTimeLabels(event.timestamp()).time;
    case TextRole:
        // Laying out a peer's megabytes would hold the GUI; copying still takes the whole text.
        return Util::boundedText(event.displayText(), Util::maxPeerTextLength);
    case IncomingRole:
        return event.isIncoming();
    case SystemEventRole:
        return event.isSystemEvent();
    case ConferenceRole:
        return talk::isConferenceJid(event.conversationId());
    case AuthorIdRole:
        return event.authorId();
    case SelectedTextRole:
        return selectedText(event, row);
    case QuotedCopyRole:
        return QStringLiteral("[%0] %1: ").arg(cachedTimeLabels(event.timestamp()).full, authorName(event.authorId()))
            + selectedText(event, row);
    case TypeRole:
        return event.type();
    case EditableRole:
        return event.isEditable();
    case ModifiedRole:
        return event.wasModified();
    case RemovedRole:
        return event.isRemoved();
    case DeliveryStatusRole:
        return event.deliveryStatus();
    default:
        return QVariant();
    }
}

QVariant ChatMessagesModel::typingData(int role) const
{
    switch (role) {
    case AvatarRole: {
        QList<QPixmap> pictures;
        for (int i = 0; i < std::min<int>(m_typing.size(), 3); ++i)
            pictures.append(avatar(m_typing.at(i).authorId()));
        return composeTypingAvatars(pictures);
    }
    case TextRole: {
        if (m_typing.size() > 1)
            return tr("Multiple participants are typing...");
        const EventStorage::ChatStateEvent& typist = m_typing.constFirst();
        // The name as its owner wrote it, kept from turning or splitting the words around it.
        const QString name = Util::isolatedName(displayNameOf(typist.authorId()));
        if (typist.state() == EventStorage::ChatStateEvent::Composing)
            return tr("%0 is typing...").arg(name);
        if (typist.state() == EventStorage::ChatStateEvent::Recording)
            return tr("%0 is recording...").arg(name);
        return QVariant();
    }
    case SystemEventRole:
        return true;
    case TypeRole:
        return talk::ChatStateEventRecord;
    case EditableRole:
        return false;
    default:
        return QVariant();
    }
}

int ChatMessagesModel::indexOfEvent(const QString& id) const
{
    for (; m_indexedRows < m_events.size(); ++m_indexedRows)
        m_keyById.insert(m_events.at(m_indexedRows).id(), m_firstKey + m_indexedRows);
    const auto key = m_keyById.constFind(id);
    if (key == m_keyById.cend())
        return -1;
    const qint64 row = *key - m_firstKey;
    // A key left behind by a removed event points past the list or at another event.
    return row >= 0 && row < m_events.size() && m_events.at(int(row)).id() == id ? int(row) : -1;
}

void ChatMessagesModel::insertEventRows(int row, const QList<EventStorage::Event>& events)
{
    for (int i = 0; i < events.size(); ++i)
        m_events.insert(row + i, events.at(i));
    if (row == 0 && m_indexedRows > 0) {
        // A page above the loaded ones: the keys below stay, the first key moves up.
        m_firstKey -= events.size();
        for (int i = 0; i < events.size(); ++i)
            m_keyById.insert(events.at(i).id(), m_firstKey + i);
        m_indexedRows += int(events.size());
        return;
    }
    m_indexedRows = qMin(m_indexedRows, row);
}

void ChatMessagesModel::removeEventRow(int row)
{
    m_keyById.remove(m_events.at(row).id());
    m_events.removeAt(row);
    if (row == 0 && m_indexedRows > 0) {
        ++m_firstKey;
        --m_indexedRows;
        return;
    }
    m_indexedRows = qMin(m_indexedRows, row);
}

void ChatMessagesModel::clearEventRows()
{
    m_events.clear();
    m_keyById.clear();
    m_indexedRows = 0;
    m_firstKey = 0;
}

int ChatMessagesModel::upperBound(const QDateTime& timestamp) const
{
    const auto place = std::upper_bound(
        m_events.cbegin(), m_events.cend(), timestamp,
        [](const QDateTime& time, const EventStorage::Event& stored) { return time < stored.timestamp(); });
    return int(place - m_events.cbegin());
}

int ChatMessagesModel::typingRow() const
{
    return m_events.size() + (hasSeenRow() ? 1 : 0);
}

void ChatMessagesModel::insertEvents(const QString& conversationId, const QList<EventStorage::Event>& batch)
{
    if (conversationId != m_conversationId)
        return;
    QList<EventStorage::Event> updates;
    QList<EventStorage::Event> fresh;
    const QList<EventStorage::Event> versions = latestVersions(batch);
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const EventStorage::Event& event = *it;
        (indexOfEvent(event.id()) >= 0 ? updates : fresh).append(event);
    }
    if (!fresh.isEmpty()) {
        insertNewEvents(fresh);
        const EventStorage::Event& last = m_events.constLast();
        if (m_seen.timestamp() < last.timestamp() || last.isSystemEvent())
            removeSeenRow();
    }
    updateEvents(updates);
}

// Each run of events in time order that fits between the same two stored events goes
// in as one block at its own place, so the list stays in time order whatever the order
// of the batch. The batch is put in time order first: a page listed oldest first would
// otherwise go in one row at a time.
void ChatMessagesModel::insertNewEvents(QList<EventStorage::Event> fresh)
{
    std::stable_sort(fresh.begin(), fresh.end(), [](const EventStorage::Event& a, const EventStorage::Event& b) {
        return a.timestamp() < b.timestamp();
    });
    int first = 0;
    while (first < fresh.size()) {
        const int place = upperBound(fresh.at(first).timestamp());
        const QDateTime limit = place < m_events.size() ? m_events.at(place).timestamp() : QDateTime();
        int end = first + 1;
        while (end < fresh.size() && fresh.at(end - 1).timestamp() <= fresh.at(end).timestamp()
               && (!limit.isValid() || fresh.at(end).timestamp() < limit)) {
            ++end;
        }
        beginInsertRows(QModelIndex(), place, place + end - first - 1);
        for (int i = first; i < end; ++i) {
            // Drawn once per author: a change of account or picture draws it again.
            if (!m_avatars.contains(fresh.at(i).authorId()))
                loadAvatar(fresh.at(i).authorId());
        }
        insertEventRows(place, fresh.mid(first, end - first));
        endInsertRows();
        first = end;
    }
}

void ChatMessagesModel::updateEvents(const QList<EventStorage::Event>& updates)
{
    for (const EventStorage::Event& arrived : updates) {
        const int row = indexOfEvent(arrived.id());
        if (row < 0)
            continue;
        EventStorage::Event stored = m_events.at(row);
        // A version the rule puts below the one shown (a page fetched before an edit, an edit
        // that met a deletion for everyone) brings back no text the item no longer has; the
        // same version again (the service's copy of one made here) settles it.
        if (!nuvv::standsOver(arrived.version(), stored.version()) && arrived.version() != stored.version())
            continue;
        const EventStorage::Event update = asVersionOf(arrived, stored);
        // Only an item's author changes it: a peer who saw the id of my file or call must
        // not rename, re-point or re-state it.
        if (stored.authorId() != update.authorId()) {
            qCWarning(lcCore) << "Dropped a version of item" << update.id() << "from" << update.authorId()
                              << "who is not its author";
            continue;
        }
        int newRow = row;
        if (stored.timestamp() != update.timestamp()) {
            newRow = int(std::count_if(m_events.cbegin(), m_events.cend(), [&](const EventStorage::Event& other) {
                return !other.isSharedWith(stored) && other.timestamp() < update.timestamp();
            }));
        }
        stored.updateFrom(update);
        if (newRow == row) {
            emit dataChanged(index(row), index(row));
            continue;
        }
        beginRemoveRows(QModelIndex(), row, row);
        removeEventRow(row);
        endRemoveRows();
        beginInsertRows(QModelIndex(), newRow, newRow);
        insertEventRows(newRow, {stored});
        endInsertRows();
    }
}

void ChatMessagesModel::handleFetchedEvents(const QString& conversationId, const QList<EventStorage::Event>& events,
                                            const QString& requestId)
{
    if (conversationId != m_conversationId || requestId.isEmpty())
        return;
    if (requestId == m_catchUpRequest) {
        // The rows shown as the service holds them change nothing.
        QList<EventStorage::Event> changed;
        for (const EventStorage::Event& event : events) {
            m_catchUpIds.insert(event.id());
            const int row = indexOfEvent(event.id());
            if (row < 0 || event.version() != m_events.at(row).version()
                || event.displayText() != m_events.at(row).displayText())
                changed.append(event);
        }
        insertEvents(conversationId, changed);
    } else if (requestId == m_pageRequest) {
        const int rows = m_events.size();
        insertEvents(conversationId, events);
        m_pageRows += m_events.size() - rows;
    }
}

void ChatMessagesModel::handleFetchFinished(const QString& conversationId, const QString& requestId,
                                            const EventStorage::FetchEnd& end)
{
    if (conversationId != m_conversationId || requestId.isEmpty())
        return;
    if (requestId == m_catchUpRequest)
        finishCatchUp(end);
    else if (requestId == m_pageRequest)
        finishPage(end);
}

// Only the service's word ends the history: a short page, or one the client emptied by
// leaving its items out, still moves the bound on to what the answer held.
void ChatMessagesModel::finishPage(const EventStorage::FetchEnd& end)
{
    m_pageRequest.clear();
    const bool moved = end.oldest.isValid() && (!m_pageBound.isValid() || end.oldest < m_pageBound);
    if (moved)
        m_pageBound = end.oldest;
    if (end.kind == EventStorage::FetchEnd::HistoryStart)
        m_hasMore = false;
    m_pageUnanswered = end.kind == EventStorage::FetchEnd::NotAnswered;
    addShownEvents();
    const bool showedNothing = m_pageRows == 0;
    setFetching(false);
    // A page that showed nothing would leave the view nothing to scroll by to ask for the next.
    if (end.kind == EventStorage::FetchEnd::More && moved && showedNothing)
        fetchMore(QModelIndex());
}

// The service sends the newest of a long catch-up first: the rest, between the oldest item
// loaded and the oldest the catch-up brought, is asked for next. What the service no longer
// holds in the span an answer covers was deleted meanwhile, on another device.
void ChatMessagesModel::finishCatchUp(const EventStorage::FetchEnd& end)
{
    m_catchUpRequest.clear();
    if (end.kind == EventStorage::FetchEnd::NotAnswered || !m_catchUpFrom.isValid())
        return;
    const bool rest = end.kind == EventStorage::FetchEnd::More && end.oldest.isValid();
    dropItemsNotHeld(rest ? end.oldest : m_catchUpFrom, m_catchUpTo, m_catchUpIds);
    if (rest)
        fetchCatchUp(end.oldest);
}

void ChatMessagesModel::dropItemsNotHeld(const QDateTime& from, const QDateTime& to, const QSet<QString>& kept)
{
    QList<EventStorage::Event> gone;
    for (const EventStorage::Event& event : qAsConst(m_events)) {
        const QDateTime time = event.engineTime();
        if (time.isValid() && time >= from && (!to.isValid() || time < to) && !kept.contains(event.id())
            && event.deliveryStatus() == EventStorage::Event::Settled)
            gone.append(event);
    }
    removeEvents(m_conversationId, gone);
}

// A transfer under way is in no page of history: it joins once the pages loaded reach
// back to its time, or at once in a chat that has no pages or whose page went unanswered,
// where what this device holds is all there is to show.
void ChatMessagesModel::addShownEvents()
{
    if (!m_talk || m_conversationId.isEmpty())
        return;
    const bool paged = m_talk->isPrivateSessionOff(m_conversationId) && m_hasMore && !m_pageUnanswered;
    const QDateTime oldest = m_events.isEmpty() ? QDateTime() : m_events.constFirst().timestamp();
    QList<EventStorage::Event> missing;
    for (const EventStorage::Event& event : m_talk->shownEvents(m_conversationId)) {
        if (indexOfEvent(event.id()) < 0 && (!paged || (oldest.isValid() && event.timestamp() >= oldest)))
            missing.append(event);
    }
    if (!missing.isEmpty())
        insertEvents(m_conversationId, missing);
}

bool ChatMessagesModel::canFetchMore(const QModelIndex& /*parent*/) const
{
    // A page the service did not answer is asked again once the session is back, not at
    // every scroll meanwhile.
    return !m_fetching && !m_pageUnanswered && m_hasMore && m_talk && m_talk->isLoggedInOrOffline()
        && m_talk->isPrivateSessionOff(m_conversationId);
}

void ChatMessagesModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    EventStorage::Request request(m_conversationId);
    request.limit = pageSize;
    // Before the pages loaded, in the engine's order, or else before the oldest event
    // shown; neither asks for the newest events.
    request.to = m_pageBound.isValid() ? m_pageBound : index(0).data(TimestampRole).toDateTime();
    m_pageRequest = m_talk->fetchEvents(request);
    m_pageRows = 0;
    setFetching(!m_pageRequest.isEmpty());
}

void ChatMessagesModel::setFetching(bool fetching)
{
    if (m_fetching == fetching)
        return;
    m_fetching = fetching;
    emit fetchingChanged();
}

void ChatMessagesModel::removeEvents(const QString& conversationId, const QList<EventStorage::Event>& deleted)
{
    if (conversationId != m_conversationId || deleted.isEmpty())
        return;
    removeSeenRow();
    QSet<QString> deletedIds;
    for (const EventStorage::Event& event : deleted)
        deletedIds.insert(event.id());
    // Walked only when there are enough deleted ids to cover every row.
    const bool everyStoredDeleted = deletedIds.size() >= m_events.size() && std::all_of(m_events.cbegin(), m_events.cend(), [&](const EventStorage::Event& e) {
        return deletedIds.contains(e.id());
    });
    if (everyStoredDeleted) {
        // The rows leave before the reset, so that a view lets each take its transfer with it.
        if (!m_events.isEmpty()) {
            beginRemoveRows(QModelIndex(), 0, m_events.size() - 1);
            clearEventRows();
            endRemoveRows();
        }
        clear();
        return;
    }
    for (const EventStorage::Event& event : deleted) {
        const int row = indexOfEvent(event.id());
        if (row < 0)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        removeEventRow(row);
        endRemoveRows();
    }
}

void ChatMessagesModel::handleChatState(const EventStorage::ChatStateEvent& event)
{
    if (!event.conversationId().isEmpty() && event.conversationId() != m_conversationId)
        return;
    if (event.isOutgoing())
        return;
    if (event.state() == EventStorage::ChatStateEvent::Composing
        || event.state() == EventStorage::ChatStateEvent::Recording) {
        setTyping(event);
    } else {
        removeTyping(event);
    }
}

void ChatMessagesModel::setTyping(const EventStorage::ChatStateEvent& event)
{
    for (EventStorage::ChatStateEvent& typist : m_typing) {
        if (typist.authorId() == event.authorId()) {
            typist = event;
            emit dataChanged(index(typingRow()), index(typingRow()));
            return;
        }
    }
    if (m_typing.isEmpty()) {
        const int row = rowCount();
        beginInsertRows(QModelIndex(), row, row);
        m_typing.append(event);
        endInsertRows();
        return;
    }
    m_typing.prepend(event);
    emit dataChanged(index(rowCount() - 1), index(rowCount() - 1));
}

void ChatMessagesModel::removeTyping(const EventStorage::ChatStateEvent& event)
{
    const auto entry = std::find_if(m_typing.begin(), m_typing.end(), [&event](const EventStorage::ChatStateEvent& t) {
        return t.authorId() == event.authorId();
    });
    if (entry == m_typing.end())
        return;
    if (m_typing.size() > 1) {
        m_typing.erase(entry);
        emit dataChanged(index(typingRow()), index(typingRow()));
        return;
    }
    const int row = typingRow();
    beginRemoveRows(QModelIndex(), row, row);
    m_typing.clear();
    endRemoveRows();
}

void ChatMessagesModel::handleParticipantsChanged(const talk::Conversation& /*oldConversation*/,
                                                  const talk::Conversation& newConversation)
{
    if (newConversation.jid() != m_conversationId)
        return;
    QSet<QString> members;
    for (const talk::Participant& participant : newConversation.participants())
        members.insert(participant.id());
    const QList<EventStorage::ChatStateEvent> typists = m_typing;
    for (const EventStorage::ChatStateEvent& typist : typists) {
        if (!members.contains(typist.authorId()))
            removeTyping(typist);
    }
}

void ChatMessagesModel::handleSeen(const EventStorage::SeenEvent& event)
{
    if (event.conversationId() != m_conversationId || event.isOutgoing())
        return;
    const EventStorage::Event last = m_events.isEmpty() ? EventStorage::Event() : m_events.constLast();
    if (last.isSystemEvent())
        return;
    if (!hasSeenRow()) {
        const int row = m_events.size();
        beginInsertRows(QModelIndex(), row, row);
        m_seen = event;
        endInsertRows();
        return;
    }
    m_seen = event;
    emit dataChanged(index(m_events.size()), index(m_events.size()));
    emit seenChanged();
}

void ChatMessagesModel::removeSeenRow()
{
    if (!hasSeenRow())
        return;
    const int row = m_events.size();
    beginRemoveRows(QModelIndex(), row, row);
    m_seen = EventStorage::SeenEvent();
    endRemoveRows();
}

void ChatMessagesModel::handleNotDelivered(const QString& conversationId, const QString& eventId)
{
    if (conversationId != m_conversationId)
        return;
    const int row = indexOfEvent(eventId);
    if (row < 0)
        return;
    m_events[row].setDeliveryStatus(EventStorage::Event::NotDelivered);
    emit dataChanged(index(row), index(row));
}

// What was sent waits for the connection in the engine wrapper's outbox: it stays as it
// shows. The typists are gone with the connection.
void ChatMessagesModel::handleConnectionLost(nuvv::NUVV_DISCONNECT_REASON /*reason*/)
{
    const QList<EventStorage::ChatStateEvent> typists = m_typing;
    for (const EventStorage::ChatStateEvent& typist : typists)
        removeTyping(typist);
    m_typing.clear();
}

// A chat opened before the session came up, or answered empty while offline, shows its
// history once the session is there; one that shows events keeps them and its paging.
void ChatMessagesModel::handleLoggedIn()
{
    // A page the connection lost, or asked while offline, is asked again; one asked on this
    // session is still answered.
    const bool pageLost = m_pageUnanswered;
    m_pageUnanswered = false;
    if (pageLost)
        emit fetchingChanged();
    if (m_conversationId.isEmpty())
        return;
    if (m_events.isEmpty())
        m_hasMore = true;
    else
        catchUp();
    if (pageLost || m_events.isEmpty())
        fetchMore(QModelIndex());
}

// Items the service took while the connection was down, or sent as it went, do not come
// again live, nor do edits and deletions made on another device meanwhile: the chat asks
// for all the service holds from the oldest item it loaded from it on.
void ChatMessagesModel::catchUp()
{
    if (!m_talk || !m_talk->isPrivateSessionOff(m_conversationId))
        return;
    QDateTime oldest = m_pageBound;
    for (const EventStorage::Event& event : qAsConst(m_events)) {
        const QDateTime time = event.engineTime();
        if (time.isValid() && (!oldest.isValid() || time < oldest))
            oldest = time;
    }
    // Open below: another item may carry the same time.
    m_catchUpFrom = oldest.isValid() ? oldest.addMSecs(-1) : QDateTime();
    fetchCatchUp(QDateTime());
}

void ChatMessagesModel::fetchCatchUp(const QDateTime& to)
{
    EventStorage::Request request(m_conversationId);
    if (m_catchUpFrom.isValid()) {
        request.from = m_catchUpFrom;
        request.to = to;
        request.limit = 0;
    } else if (to.isValid()) {
        // The chat holds nothing the service stamped: its first page is all it asks for.
        return;
    }
    m_catchUpTo = to;
    m_catchUpIds.clear();
    m_catchUpRequest = m_talk->fetchEvents(request);
}
