/*
 * Runs a store on its own worker thread behind a queue of operations. Calls from the owner are
 * wrapped as Operation objects and posted under m_mutex; run() makes the store, takes the
 * operations one by one and executes them under m_operationMutex, and the store's signals are
 * passed on as this object's. Operations are accepted only between startThread() and stopThread().
 * A process-wide registry of these objects lets closeIdleConnections() reach their stores. Where
 * both locks are needed, m_operationMutex is taken before m_mutex.
 */
#include "storage/abstractstoragequeuedthread.h"

#include "storage/abstractsqlitestorage.h"
#include "util/logging.h"

#include <QDeadlineTimer>
#include <QSet>

namespace {

// Every store thread of the process, for the closing before a crash.
struct StoreThreads
{
    // Guards the set, and closeIdleConnections() holds it for its whole loop, so no listed object
    // can be destroyed meanwhile: its destructor waits here first.
    QMutex mutex;
    QSet<AbstractStorageQueuedThread*> threads;
};

StoreThreads& storeThreads()
{
    // Built on first use, which C++ makes thread-safe, so it exists before the first constructor
    // registers itself.
    static StoreThreads registry;
    return registry;
}

} // namespace

AbstractStorageQueuedThread::Operation::Operation(int type)
    : type(type)
{
}

// Virtual because stores queue their own subclasses, and these are deleted through Operation
// pointers.
AbstractStorageQueuedThread::Operation::~Operation() = default;

AbstractStorageQueuedThread::AbstractStorageQueuedThread(const QString& name, QObject* parent)
    : QThread(parent)
{
    setObjectName(name);
    // A queued signal can only carry an argument type known to the meta-type system.
    qRegisterMetaType<EventStorage::Error>("EventStorage::Error");
    QMutexLocker registry(&storeThreads().mutex);
    storeThreads().threads.insert(this);
}

AbstractStorageQueuedThread::~AbstractStorageQueuedThread()
{
    {
        QMutexLocker registry(&storeThreads().mutex);
        // Removed before the stop and in a scope of its own, so the registry is not locked while
        // stopThread() waits for the worker.
        storeThreads().threads.remove(this);
    }
    // Normally stopped already by the most derived class; a running QThread must never
    // be destroyed.
    stopThread();
}

void AbstractStorageQueuedThread::startThread()
{
    qCDebug(lcCore).noquote() << "Starting" << objectName() << "...";
    {
        QMutexLocker locker(&m_mutex);
        // Set before start(): a worker that found the queue empty and this false would leave its
        // loop at once. It also lets operations be posted before the thread really runs.
        m_running = true;
    }
    // Lowered once it runs: a priority given to start() would also give the thread the
    // ordinary scheduling policy instead of the one the program was started with (chrt).
    start();
    setPriority(QThread::LowestPriority);
}

void AbstractStorageQueuedThread::stopThread()
{
    {
        QMutexLocker locker(&m_mutex);
        // Makes a second call harmless, such as the one from the base destructor after the derived
        // class has stopped the thread.
        if (!m_running && !isRunning())
            return;
        qCDebug(lcCore).noquote() << "Stopping" << objectName() << "...";
        m_running = false;
        // The operation being run has left the queue already, so the worker still owns it and
        // deletes it itself.
        qDeleteAll(m_queue);
        m_queue.clear();
        m_condition.wakeOne();
    }
    // Outside the lock: the worker needs m_mutex to see the stop and to delete its store, so
    // waiting with it held would deadlock.
    wait();
}

void AbstractStorageQueuedThread::postOperation(Operation* operation)
{
    QMutexLocker locker(&m_mutex);
    if (!m_running) {
        qCWarning(lcCore).noquote() << objectName() << "was not started. Skipping operation" << operation->type;
        delete operation;
        return;
    }
    // The worker takes operations out of the queue before running them: a waiting one
    // is never in use.
    for (int i = m_queue.size() - 1; i >= 0; --i) {
        const Fold fold = foldOperation(m_queue.at(i), operation);
        if (fold == Fold::Taken) {
            delete operation;
            return;
        }
        if (fold == Fold::Kept)
            break;
    }
    m_queue.append(operation);
    m_condition.wakeOne();
}

void AbstractStorageQueuedThread::postSimpleOperation(int type)
{
    postOperation(new Operation(type));
}

bool AbstractStorageQueuedThread::isInitialized() const
{
    // m_mutex is not held while an operation runs, so the caller does not wait for a long one.
    // Before the worker has made the store the answer is false.
    QMutexLocker locker(&m_mutex);
    return m_storage && m_storage->isInitialized();
}

QString AbstractStorageQueuedThread::databaseName() const
{
    QMutexLocker locker(&m_mutex);
    return m_storage ? m_storage->databaseName() : QString();
}

QString AbstractStorageQueuedThread::databaseDirectory() const
{
    QMutexLocker locker(&m_mutex);
    return m_storage ? m_storage->databaseDirectory() : QString();
}

AbstractStorageQueuedThread::Fold AbstractStorageQueuedThread::foldOperation(Operation*, const Operation*) const
{
    // Kept on the first comparison ends the search, so each operation is queued on its own.
    return Fold::Kept;
}

AbstractSqliteStorage* AbstractStorageQueuedThread::storageObject() const
{
    return m_storage.data();
}

void AbstractStorageQueuedThread::initStorage(const QString& databaseName, const QString& directory)
{
    // Only queues the request and returns; the store is still in its former state until the worker
    // gets to it.
    auto* operation = new Operation(Operation::Init);
    operation->databaseName = databaseName;
    operation->directory = directory;
    postOperation(operation);
}

void AbstractStorageQueuedThread::recreateStorage()
{
    postSimpleOperation(Operation::Recreate);
}

void AbstractStorageQueuedThread::closeStorage()
{
    postSimpleOperation(Operation::Close);
}

void AbstractStorageQueuedThread::clearStorage()
{
    postSimpleOperation(Operation::Clear);
}

int AbstractStorageQueuedThread::closeIdleConnections(int waitMs)
{
    StoreThreads& registry = storeThreads();
    // Only try-locks: the thread that holds a lock may be the one that crashed.
    if (!registry.mutex.tryLock())
        return 0;
    // One deadline for the whole loop: with 500 ms, a store that takes 300 to become free leaves
    // 200 for the busy ones after it. Once it has passed, free stores are still locked and closed.
    const QDeadlineTimer deadline(waitMs);
    int closed = 0;
    for (AbstractStorageQueuedThread* thread : qAsConst(registry.threads)) {
        if (!thread->m_operationMutex.tryLock(int(deadline.remainingTime())))
            continue;
        // The worker is between operations and cannot start one until this is done.
        AbstractSqliteStorage* storage = thread->m_storage.data();
        if (storage && storage->isConnected()) {
            storage->database().close();
            ++closed;
        }
        thread->m_operationMutex.unlock();
    }
    registry.mutex.unlock();
    return closed;
}

void AbstractStorageQueuedThread::run()
{
    {
        QMutexLocker busy(&m_operationMutex);
        AbstractSqliteStorage* storage = createStorage();
        QMutexLocker locker(&m_mutex);
        // The pointer changes only with both locks held, so holding either one is enough to read
        // it.
        m_storage = storage;
    }
    AbstractSqliteStorage* storage = storageObject();
    qRegisterMetaType<EventStorage::Error>("EventStorage::Error");

    // This object lives in the owner's thread: each emission crosses over queued.
    if (storage) {
        connect(storage, &AbstractSqliteStorage::storageInitialized, this,
                &AbstractStorageQueuedThread::storageInitialized);
        connect(storage, &AbstractSqliteStorage::storageClosed, this, &AbstractStorageQueuedThread::storageClosed);
        connect(storage, &AbstractSqliteStorage::storageCleared, this, &AbstractStorageQueuedThread::storageCleared);
        connect(storage, &AbstractSqliteStorage::error, this, &AbstractStorageQueuedThread::error);
        connect(storage, &AbstractSqliteStorage::openFailed, this, &AbstractStorageQueuedThread::openFailed);
    }

    while (const Operation* operation = takeOperation()) {
        // Held for one operation and released before the next is taken, which gives
        // closeIdleConnections() its chance while the worker waits.
        QMutexLocker busy(&m_operationMutex);
        runOperation(operation);
        delete operation;
    }

    QMutexLocker busy(&m_operationMutex);
    QMutexLocker locker(&m_mutex);
    // Deleted here, in the thread that made it, before run() ends.
    delete m_storage.data();
    m_storage = nullptr;
}

const AbstractStorageQueuedThread::Operation* AbstractStorageQueuedThread::takeOperation()
{
    // The tests and the wait under one hold of the lock: no wake-up is lost.
    QMutexLocker locker(&m_mutex);
    // A loop, since a wait may also end without a wake-up. Null is returned only after a stop with
    // nothing queued, and it ends run().
    while (m_queue.isEmpty() && m_running)
        m_condition.wait(&m_mutex);
    if (m_queue.isEmpty())
        return nullptr;
    return m_queue.takeFirst();
}

void AbstractStorageQueuedThread::runOperation(const Operation* operation)
{
    // Handed over before the store is tested, so processOperation() is called even if
    // createStorage() returned null.
    if (operation->type >= Operation::FirstStoreType) {
        processOperation(operation);
        return;
    }
    AbstractSqliteStorage* storage = m_storage.data();
    if (!storage) {
        qCCritical(lcCore).noquote() << objectName() << "has no store. Skipping operation" << operation->type;
        return;
    }
    switch (operation->type) {
    case Operation::Init:
        storage->initStorage(operation->databaseName, operation->directory);
        break;
    case Operation::Recreate:
        storage->recreateStorage();
        break;
    case Operation::Close:
        storage->closeStorage();
        break;
    case Operation::Clear:
        storage->clearStorage();
        break;
    }
}
