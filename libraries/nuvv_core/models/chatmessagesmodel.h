#pragma once

#include "storage/chatstateevent.h"
#include "storage/event.h"
#include "storage/request.h"
#include "storage/seenevent.h"

#include "nuvv/types.h"

#include <QAbstractListModel>
#include <QHash>
#include <QDate>
#include <QList>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

class AccountsController;
class ChatMessagesSelectionModel;
class QDateTime;
class QSize;

namespace talk {
class Conversation;
class Talk;
} // namespace talk

// The timeline of one open conversation: its events oldest first, then a seen row while
// another participant's read receipt is newer than the last event, then a typing row
// while participants type or record. Filled only from the engine wrapper's signals;
// older events come page by page through fetchMore.
class ChatMessagesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        AvatarRole,
        AuthorNameRole,
        TimestampRole,
        DayLabelRole,
        TimeLabelRole,
        TextRole,
        IncomingRole,
        SystemEventRole,
        ConferenceRole,
        AuthorIdRole,
        SelectedTextRole,
        QuotedCopyRole,
        TypeRole,
        EditableRole,
        ModifiedRole,
        RemovedRole,
        DeliveryStatusRole,
    };

    struct TimeLabels
    {
        QString day;
        QString time;
        QString full;
    };

    static constexpr int pageSize = 40;

    ChatMessagesModel(talk::Talk* talk, AccountsController* accounts, QObject* parent = nullptr);
    ~ChatMessagesModel() override;

    QString conversationId() const { return m_conversationId; }
    // A new conversation empties the model.
    void setConversationId(const QString& id);
    void clear();

    // The event of an event row, the receipt of the seen row, the newest typist's state
    // of the typing row; an empty event for any other row.
    EventStorage::Event eventAt(const QModelIndex& index) const;
    ChatMessagesSelectionModel* selectionModel() const { return m_selectionModel; }

    static QSize avatarSize();
    // The author's picture from the cache, rendered on first use; null without accounts.
    QPixmap avatar(const QString& jid) const;
    // Renders the picture again into the cache.
    void loadAvatar(const QString& jid);

    // The typing row's picture: the pictures side by side, 16 pixels apart, each later
    // one behind the earlier ones and ringed in white.
    static QPixmap composeTypingAvatars(const QList<QPixmap>& pictures);
    // Local day ("Today", "Yesterday", the weekday in the last week, else the long date),
    // short time without seconds, and short date with short time.
    static TimeLabels timeLabels(const QDateTime& timestamp);
    static QString timeFormatWithoutSeconds(const QString& format);
    // Emoticon codes count as one position on screen: converts a selection [start, end)
    // on screen to positions in the text, and a text range to a screen range.
    static void displayRangeToText(const QString& text, int* start, int* end);
    static void textRangeToDisplay(const QString& text, int* position, int* length);

    // Finds the message events containing `text` and moves to the first match; the same
    // text again moves to the next one, an empty text ends the search.
    void search(const QString& text);
    void nextMatch();
    void previousMatch();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // A page asked for has not ended yet; its events may come in over several insertions.
    bool isFetching() const { return m_fetching; }
    // The chat waits for history it asked for: a page under way, or one the service did not
    // answer, asked again once the session is back.
    bool isLoadingHistory() const { return m_fetching || m_pageUnanswered; }

signals:
    void fetchingChanged();
    void avatarsChanged();
    void seenChanged();
    // An invalid index, -1 and 0 when there is no match.
    void currentMatchChanged(const QPersistentModelIndex& index, int innerPosition, int length);

private:
    struct SearchState
    {
        QString pattern;
        QList<QPersistentModelIndex> matches;
        int current = -1;
        int position = -1;
    };

    void insertEvents(const QString& conversationId, const QList<EventStorage::Event>& batch);
    void insertNewEvents(QList<EventStorage::Event> fresh);
    void updateEvents(const QList<EventStorage::Event>& updates);
    void handleFetchedEvents(const QString& conversationId, const QList<EventStorage::Event>& events,
                             const QString& requestId);
    void handleFetchFinished(const QString& conversationId, const QString& requestId,
                             const EventStorage::FetchEnd& end);
    void finishPage(const EventStorage::FetchEnd& end);
    void finishCatchUp(const EventStorage::FetchEnd& end);
    // Drops the service's items shown with an engine time in [from, to) that are not in `kept`.
    void dropItemsNotHeld(const QDateTime& from, const QDateTime& to, const QSet<QString>& kept);
    // Adds the events the wrapper shows of this chat but keeps nowhere yet, as far back as
    // the history loaded reaches.
    void addShownEvents();
    void removeEvents(const QString& conversationId, const QList<EventStorage::Event>& deleted);
    void handleChatState(const EventStorage::ChatStateEvent& event);
    void setTyping(const EventStorage::ChatStateEvent& event);
    void removeTyping(const EventStorage::ChatStateEvent& event);
    void handleParticipantsChanged(const talk::Conversation& oldConversation,
                                   const talk::Conversation& newConversation);
    void handleSeen(const EventStorage::SeenEvent& event);
    void removeSeenRow();
    void handleConnectionLost(nuvv::NUVV_DISCONNECT_REASON reason);
    void handleNotDelivered(const QString& conversationId, const QString& eventId);
    void handleLoggedIn();
    void catchUp();
    void fetchCatchUp(const QDateTime& to);
    void handleAccountsChanged(const QStringList& jids);
    void moveMatch(bool forward);
    void setFetching(bool fetching);

    int indexOfEvent(const QString& id) const;
    // Keep the rows by id in step with m_events, without walking the list: every change
    // of m_events goes through these.
    void insertEventRows(int row, const QList<EventStorage::Event>& events);
    void removeEventRow(int row);
    void clearEventRows();
    // Where an event of that time goes: after every stored event that is not later.
    int upperBound(const QDateTime& timestamp) const;
    bool hasSeenRow() const { return !m_seen.id().isEmpty(); }
    int typingRow() const;
    QVariant eventData(const EventStorage::Event& event, int row, int role) const;
    QVariant typingData(int role) const;
    // The labels and names rows show, worked out once per time stamp and author: a timeline
    // asks for them on every regrouping.
    TimeLabels cachedTimeLabels(const QDateTime& timestamp) const;
    QString authorName(const QString& jid) const;
    // A contact, address-book or phone-book change may rename any author.
    void forgetNames();
    QString selectedText(const EventStorage::Event& event, int row) const;
    QPixmap renderAvatar(const QString& jid) const;
    void resetSearch();

    QPointer<talk::Talk> m_talk;
    QPointer<AccountsController> m_accounts;
    QList<EventStorage::Event> m_events;
    // Each event's key by id; its row is the key less m_firstKey. Rows from
    // m_indexedRows on may hold stale keys and are indexed again when next looked up, so
    // a page at the top or a message at the bottom costs only its own rows.
    mutable QHash<QString, qint64> m_keyById;
    mutable int m_indexedRows = 0;
    qint64 m_firstKey = 0;
    ChatMessagesSelectionModel* m_selectionModel;
    mutable QHash<QString, QPixmap> m_avatars;
    mutable QHash<QString, QString> m_authorNames;
    mutable QHash<qint64, TimeLabels> m_timeLabels;
    // What the cached labels were made for: day names move on at midnight.
    mutable QDate m_timeLabelsDay;
    mutable QLocale m_timeLabelsLocale;
    // The span of time one set of labels serves, in milliseconds.
    mutable qint64 m_timeLabelsStep = 60000;
    QList<EventStorage::ChatStateEvent> m_typing;
    SearchState m_search;
    EventStorage::SeenEvent m_seen;
    QString m_conversationId;
    bool m_fetching = false;
    // Until the service says the chat's history starts before the pages loaded.
    bool m_hasMore = true;
    // The page and the catch-up whose answers the chat waits for; other answers change nothing.
    QString m_pageRequest;
    QString m_catchUpRequest;
    // The last page asked was not answered: it is asked again once the session is back.
    bool m_pageUnanswered = false;
    // Rows the page under way added.
    int m_pageRows = 0;
    // The earliest engine time of the pages loaded: the next page lies before it. Row 0's
    // own time can be later, for an item the engine stored after its time.
    QDateTime m_pageBound;
    // The catch-up's range: from the oldest item loaded from the service on.
    QDateTime m_catchUpFrom;
    QDateTime m_catchUpTo;
    // The ids the catch-up under way brought: what it covers and did not bring is gone.
    QSet<QString> m_catchUpIds;
};
