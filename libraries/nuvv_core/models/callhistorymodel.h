#pragma once

#include "models/abstractconversationmodel.h"
#include "storage/event.h"

#include <QList>
#include <QSize>

class QPixmap;

// The stored paid calls (calls to and from telephone numbers), newest first, in one
// section. The per-account cache sends the whole history when it opens and then each
// stored or removed call; the model shows a page at a time, and turns the user's
// removals into removal orders for the cache and hide orders for the engine's history.
// Rows show no presence.
class CallHistoryModel : public AbstractConversationModel
{
    Q_OBJECT

public:
    enum CallHistoryRole {
        EventIdRole = ModelRole0, // QString: the call event's id
    };

    // The incoming and outgoing call icons are drawn at this size.
    static constexpr QSize callIconSize{32, 32};

    CallHistoryModel(talk::Talk* talk, AccountsController* accounts, QObject* parent = nullptr);
    ~CallHistoryModel() override;

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Removes the calls whose rows carry the event's id (in any case) from the cache,
    // then their rows and the engine's history entries. Nothing for an empty id.
    void removeCallFromHistory(const EventStorage::Event& event);
    // Removes every call with the conversation's telephone number, also those not shown
    // yet, and hides the number's whole history in the engine. Nothing for a
    // conversation whose user part is no telephone number.
    void removeCallFromHistory(const talk::Conversation& conversation);

protected:
    QString sectionTitle(int section) const override;
    Qt::SortOrder sortOrder(int section) const override;
    void clear() override;
    // Only the name: the call rows keep their own text, tooltip and icon.
    void updateItem(QStandardItem* item, const QString& jid) override;
    using AbstractConversationModel::updateItem;

private:
    void onHistoryReceived(const QList<EventStorage::Event>& events);
    void onHistoryChanged(const QList<EventStorage::Event>& events);
    void onHistoryRemoved(const QList<EventStorage::Event>& events);
    void onHistoryRemovedForJid(const QString& jid, const QList<EventStorage::Event>& events);
    void loadPage();
    void updateCallRow(QStandardItem* row, const EventStorage::Event& event);
    // The events' rows and their pending copies.
    void dropEvents(const QList<EventStorage::Event>& events);
    static QPixmap callIcon(bool incoming);

    // Received and not shown yet, newest first.
    QList<EventStorage::Event> m_pending;
};
