#pragma once

#include "storage/sqlitelocalstoragequeuedthread.h"

// The accounts cache of the application and the only owner of the per-account cache
// database, whose worker thread it is. The session opens the database for the
// signed-in user with initStorage("<user>.db", History folder).
class AccountsController : public SqliteLocalStorageQueuedThread
{
    Q_OBJECT

public:
    explicit AccountsController(QObject* parent = nullptr);
    ~AccountsController() override;

    // Each posts the change and then tells the lists at once, before it is stored.
    void updatePaidCallHistory(const QList<EventStorage::Event>& events) override;
    void removePaidCallHistory(const QList<EventStorage::Event>& events) override;

signals:
    void paidCallHistoryChanged(const QList<EventStorage::Event>& events);
    void paidCallHistoryRemoved(const QList<EventStorage::Event>& events);
};
