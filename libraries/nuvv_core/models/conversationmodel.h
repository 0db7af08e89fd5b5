#pragma once

#include "models/abstractconversationmodel.h"
#include "storage/event.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

class BirthdayController;

namespace EventStorage {
struct FetchEnd;
} // namespace EventStorage

namespace talk {
class Subscription;
} // namespace talk

// The activity list: private sessions active on this device, contact requests waiting
// for an answer, today's birthdays and the chats, each in its own section. Chats come
// from the engine a page at a time (fetchMore), newest first; every other change of the
// engine's lists shows at once.
class ConversationModel : public AbstractConversationModel
{
    Q_OBJECT

public:
    enum Section {
        PrivateSessionsSection = 0,
        ContactRequestsSection = 1,
        BirthdaysSection = 2,
        ChatsSection = 3,
    };

    ConversationModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                      BirthdayController* birthdays, QObject* parent = nullptr);
    ~ConversationModel() override;

    // Chats are paged in whatever the parent; one page at a time.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The id's row in the first section that has one, in the order private sessions,
    // birthdays, contact requests, chats.
    QModelIndex indexOf(const QString& id) const override;

protected:
    QString sectionTitle(int section) const override;
    void clear() override;
    Qt::SortOrder sortOrder(int section) const override;
    void accountsChanged(const QStringList& ids) override;
    // The base's fill; a request row then sorts by the name it shows.
    void updateItem(QStandardItem* item, const QString& jid) override;
    using AbstractConversationModel::updateItem;

private:
    void updateGroupsNaming(const QStringList& ids);
    // Asks, once per turn, for the profiles of strangers a group's line names.
    void requestStrangers(const EventStorage::Event& last);
    enum class InsertMode { Live, FetchedPage };

    void insertConversations(const QList<talk::Conversation>& conversations, InsertMode mode);
    void updateConversationRow(QStandardItem* row, const talk::Conversation& conversation);
    void onPrivateSessionAdded(const QString& conversationId);
    void onPrivateSessionUpdated(const QString& conversationId);
    void onRosterReceived();
    void onSubscriptionAdded(const talk::Subscription& subscription);
    void updateRequestRow(QStandardItem* row, const talk::Subscription& subscription);
    void onBirthdaysChanged();
    void onFetchedConversations(const QList<talk::Conversation>& conversations, bool reset,
                                const QString& requestId);
    void onListFetchFinished(const EventStorage::FetchEnd& end);
    void onLoggedIn();
    // A chat whose shown item was deleted asks the engine for its newest remaining one.
    void onEventsDeleted(const QString& conversationId, const QList<EventStorage::Event>& events);
    void onFetchedEvents(const QString& conversationId, const QList<EventStorage::Event>& events,
                         const QString& requestId);
    void onFetchFinished(const QString& conversationId, const QString& requestId);

    QPointer<BirthdayController> m_birthdayController;
    // The ids of the birthday rows shown.
    QStringList m_birthdayIds;
    // The engine may have older chats.
    bool m_hasMore = true;
    // The id of the page of chats asked for, until its answer ends.
    QString m_listRequest;
    // The last page asked was not answered (offline, or the connection went): it is asked
    // again once the session is back.
    bool m_listUnanswered = false;
    // The people the rows' lines name, looked for in the profile cache on the next turn.
    QSet<QString> m_strangers;
    // The id of the item each chat row shows, by JID.
    QHash<QString, QString> m_shownItemIds;
    // Chats whose newest remaining item was asked for, until the engine's answer ends: the
    // fetch's id (none while it waits to be sent) and the newest item its answer held so far.
    struct NewestAsk
    {
        QString requestId;
        EventStorage::Event newest;
    };
    QHash<QString, NewestAsk> m_askedNewest;
};
