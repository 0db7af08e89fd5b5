#pragma once

#include "storage/abstractstorageinterface.h"
#include "storage/storageerror.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

class AbstractSqliteStorage;

// The owner's side of a store: every call becomes a queued operation that a worker
// thread of the lowest priority runs, one at a time and in posting order, on a store
// object living in that thread. Results come back only as this object's signals,
// queued into the owner's thread.
//
// The most derived class starts the thread at the end of its constructor and stops it
// first thing in its destructor; operations still queued at the stop are dropped.
class AbstractStorageQueuedThread : public QThread, public AbstractStorageInterface
{
    Q_OBJECT

public:
    // One queued request. Types 0 to 3 are the framework's; stores number theirs from 4.
    class Operation
    {
    public:
        enum Type {
            Init = 0,
            Recreate = 1,
            Close = 2,
            Clear = 3,
            FirstStoreType = 4,
        };

        explicit Operation(int type);
        virtual ~Operation();

        QString databaseName;
        QString directory;
        int type;

    private:
        Q_DISABLE_COPY(Operation)
    };

    AbstractStorageQueuedThread(const QString& name, QObject* parent = nullptr);
    ~AbstractStorageQueuedThread() override;

    void startThread();
    // Drops the queued operations and waits for the one running to finish.
    void stopThread();

    // Takes ownership. Dropped with a warning unless the thread is running; merged into
    // a waiting operation when foldOperation() takes it.
    void postOperation(Operation* operation);
    void postSimpleOperation(int type);

    bool isInitialized() const override;
    QString databaseName() const override;
    QString databaseDirectory() const override;

    void initStorage(const QString& databaseName, const QString& directory) override;
    void recreateStorage() override;
    void closeStorage() override;
    void clearStorage() override;

    // For a process about to go down, from any thread: closes the database connection
    // of every store whose worker is between operations. A store busy with one gets
    // `waitMs` in all to finish it and is otherwise left open; so is every store while
    // another thread is adding or removing one. Returns how many were closed.
    static int closeIdleConnections(int waitMs);

signals:
    void storageInitialized();
    void storageClosed();
    void storageCleared();
    void error(const EventStorage::Error& error);
    // An opening failed; error() came first.
    void openFailed(const EventStorage::Error& error);

protected:
    void run() override;

    // Worker thread: the store object, without parent; its own result signals are
    // connected here to this object's.
    virtual AbstractSqliteStorage* createStorage() = 0;
    // Worker thread: operations of types 4 and up.
    virtual void processOperation(const Operation* operation) = 0;

    enum class Fold {
        // Merged into the waiting operation, which now stands for both.
        Taken,
        // Independent of the waiting one: an earlier one may still take it.
        PassedOver,
        // Must run after the waiting one.
        Kept,
    };
    // Owner's thread, under the queue's lock, for each waiting operation from the newest
    // back: whether `later` folds into `waiting`. Nothing folds by default.
    virtual Fold foldOperation(Operation* waiting, const Operation* later) const;

    // The store object; used by the worker thread only.
    AbstractSqliteStorage* storageObject() const;

private:
    const Operation* takeOperation();
    void runOperation(const Operation* operation);

    QPointer<AbstractSqliteStorage> m_storage;
    QList<Operation*> m_queue;
    mutable QMutex m_mutex;
    // Held by the worker while it makes, uses or deletes the store object.
    QMutex m_operationMutex;
    QWaitCondition m_condition;
    bool m_running = false;
};
