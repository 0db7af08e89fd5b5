#include "accountscontroller.h"

AccountsController::AccountsController(QObject* parent)
    : SqliteLocalStorageQueuedThread(QStringLiteral("AccountsController"), parent)
{
    // Last: the worker may call into this object as soon as it runs.
    startThread();
}

AccountsController::~AccountsController()
{
    stopThread();
}

void AccountsController::updatePaidCallHistory(const QList<EventStorage::Event>& events)
{
    SqliteLocalStorageQueuedThread::updatePaidCallHistory(events);
    emit paidCallHistoryChanged(events);
}

void AccountsController::removePaidCallHistory(const QList<EventStorage::Event>& events)
{
    SqliteLocalStorageQueuedThread::removePaidCallHistory(events);
    emit paidCallHistoryRemoved(events);
}
