/*
 * Tests a worker thread that owns one SQLite store and runs posted operations on it one after the
 * other. NumberThread and NumberStorage are a small concrete pair: a posted number reaches
 * processOperation() on the worker, is inserted, and comes back as an appended() signal on the
 * test's thread, where a Recorder logs it. The tests compare these logs for opening, closing,
 * clearing, recreating, stopping and failing. Results cross threads as queued events, so
 * expectations wait with the QTRY macros, which run the event loop that delivers them.
 */
#include "testmain.h"

#include "logcapture.h"
#include "mediafiles.h"
#include "storage/abstractsqlitestorage.h"
#include "storage/abstractstoragequeuedthread.h"

#include <QAtomicInt>
#include <QAtomicPointer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <thread>

using EventStorage::Error;

namespace {

// A store with one table of numbers.
class NumberStorage : public AbstractSqliteStorage
{
    Q_OBJECT

public:
    // A Qt database connection may only be used in the thread that opened it, so the thread that
    // destroys the store matters. The stop test compares this value with the worker.
    ~NumberStorage() override { destroyedIn.storeRelease(QThread::currentThread()); }

    // Emits either error() or appended(), so a number that reaches the Recorder was inserted
    // without an error.
    void append(int number)
    {
        const Error result = insertOrReplace("numbers", {{"n", number, {}, {}}});
        if (result.isError()) {
            emit error(result);
            return;
        }
        emit appended(number, QThread::currentThread());
    }

    // Static because it is read after the store is gone, atomic because the worker writes it and
    // the test reads it. With several stores the last one destroyed wins.
    static QAtomicPointer<QThread> destroyedIn;

signals:
    void appended(int number, QThread* workerThread);
    void allRequested();

protected:
    Error upgradeStorage() override
    {
        QSqlQuery query(database());
        // Every statement is a transaction: without syncing, many of them stay quick.
        const Error result = execQuery(query, "PRAGMA synchronous = OFF");
        if (result.isError())
            return result;
        // The table exists already when a store is opened a second time, so creating it must not
        // fail then.
        return execQuery(query, "CREATE TABLE IF NOT EXISTS numbers (n INTEGER)");
    }

    // Runs during opening, before the thread reports the store as initialized; the relayed signal
    // makes that order visible.
    void requestAll() override { emit allRequested(); }
};

QAtomicPointer<QThread> NumberStorage::destroyedIn;

class NumberThread : public AbstractStorageQueuedThread
{
    Q_OBJECT

public:
    // These numbers share one range with the base class's own operations, such as the 2 that
    // closeStorage() posts, and must not collide with them.
    enum { Append = 4, Block = 5 };

    // Tells the test when it is dropped.
    class AppendOperation : public Operation
    {
    public:
        AppendOperation(int number, QAtomicInt* dropped)
            : Operation(Append)
            , number(number)
            , dropped(dropped)
        {
        }
        ~AppendOperation() override
        {
            // An operation deleted after it ran is not counted, only one thrown away unexecuted.
            // The counter must outlive the operation; null means that nobody counts.
            if (!executed && dropped)
                dropped->ref();
        }

        int number;
        QAtomicInt* dropped;
        // Mutable because processOperation() gets the operation as const and still has to mark it.
        mutable bool executed = false;
    };

    explicit NumberThread(bool start = true)
        : AbstractStorageQueuedThread("Numbers")
    {
        // Started in the constructor's body, when the members are initialized and this class's
        // overrides are in place for the worker to call.
        if (start)
            startThread();
    }
    // The worker must end before this part of the object is destroyed, or it could call overrides
    // and use members that are gone. Some tests have stopped the thread before, so stopping twice
    // has to work.
    ~NumberThread() override { stopThread(); }

    // The operation is given away here and may be deleted at any time afterwards, so callers
    // follow it through the counter or the signals.
    void append(int number, QAtomicInt* dropped = nullptr) { postOperation(new AppendOperation(number, dropped)); }

    // Holds the worker inside an operation until `release` gets `count`.
    void block(QSemaphore* entered, QSemaphore* release, int count)
    {
        // Set before posting, so that the worker finds them when it runs the operation. A second
        // block() while the first is pending would overwrite them.
        m_entered = entered;
        m_release = release;
        m_releaseCount = count;
        postSimpleOperation(Block);
    }

    QAtomicInt executed;
    // A plain bool is enough: the worker writes it and the test reads it only after stopThread()
    // has waited for the worker to end.
    bool blockFinished = false;

signals:
    void appended(int number, QThread* workerThread);
    void allRequested();

protected:
    AbstractSqliteStorage* createStorage() override
    {
        auto* storage = new NumberStorage;
        // The store emits on the worker, while a QThread object lives in the thread that created
        // it, here the test's. The connections are therefore queued, and the signals are emitted
        // again on the test's thread.
        connect(storage, &NumberStorage::appended, this, &NumberThread::appended);
        connect(storage, &NumberStorage::allRequested, this, &NumberThread::allRequested);
        return storage;
    }

    void processOperation(const Operation* operation) override
    {
        // The cast holds because createStorage() returns nothing but a NumberStorage.
        auto* storage = static_cast<NumberStorage*>(storageObject());
        if (operation->type == Append) {
            auto* append = static_cast<const AppendOperation*>(operation);
            // Marked before the insert, so that the destructor does not count this operation as
            // dropped.
            append->executed = true;
            executed.ref();
            storage->append(append->number);
        } else if (operation->type == Block) {
            // First tells the test that the worker is inside the operation, then waits for the
            // permits. Waiting first would leave the test without a sign that the worker is busy.
            m_entered->release();
            m_release->acquire(m_releaseCount);
            blockFinished = true;
        }
    }

private:
    QSemaphore* m_entered = nullptr;
    QSemaphore* m_release = nullptr;
    int m_releaseCount = 0;
};

// Every signal of a thread object, in arrival order.
class Recorder : public QObject
{
public:
    explicit Recorder(NumberThread* thread)
    {
        // With `this` as context the lambdas run on the recorder's thread, so the lists need no
        // lock, and the connections end with the recorder. The tests declare it after the thread,
        // so it is destroyed first.
        connect(thread, &NumberThread::storageInitialized, this, [this] { events << "initialized"; });
        connect(thread, &NumberThread::storageClosed, this, [this] { events << "closed"; });
        connect(thread, &NumberThread::storageCleared, this, [this] { events << "cleared"; });
        connect(thread, &NumberThread::allRequested, this, [this] { events << "requested"; });
        connect(thread, &NumberThread::error, this, [this](const Error& error) {
            events << QStringLiteral("error %1").arg(error.code());
            errors << error;
        });
        connect(thread, &NumberThread::openFailed, this, [this](const Error& error) { openFailures << error.code(); });
        connect(thread, &NumberThread::appended, this, [this](int number, QThread* workerThread) {
            events << QStringLiteral("appended %1").arg(number);
            numbers << number;
            workerThreads << workerThread;
            receivingThreads << QThread::currentThread();
        });
    }

    QStringList events;
    QList<Error> errors;
    // The codes of failed openings; their errors come first in `events`.
    QList<int> openFailures;
    QList<int> numbers;
    QList<QThread*> workerThreads;
    QList<QThread*> receivingThreads;
};

// Reads the file through a second connection, beside the one the worker may still hold. A file
// that does not open and a missing table both give an empty list. Ordering by rowid returns the
// numbers as they were inserted.
QList<int> storedNumbers(const QString& path)
{
    QList<int> numbers;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "check");
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query("SELECT n FROM numbers ORDER BY rowid", database);
            while (query.next())
                numbers << query.value(0).toInt();
        }
    }
    // The inner block has destroyed the query and the database handle by now. Removing a
    // connection that is still referenced makes Qt warn and leaves the query unusable.
    QSqlDatabase::removeDatabase("check");
    return numbers;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A failed check returns from this helper only: the test is marked as failed but goes on. The
    // content reaches the disk when `file` is closed on return.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

} // namespace

class TestStorageQueuedThread : public QObject
{
    Q_OBJECT

private slots:
    // The check for the "already initialized" message depends on debug output being enabled.
    void initTestCase() { QLoggingCategory::setFilterRules("core.debug=true"); }

    void openingRequestsAllBeforeReportingInitialized()
    {
        QTemporaryDir root;
        NumberThread thread;
        Recorder recorder(&thread);
        QVERIFY(!thread.isInitialized());
        // Only posts the opening. Nothing is recorded until the event loop runs in the check
        // below.
        thread.initStorage("numbers.db", root.path());
        QTRY_COMPARE(recorder.events, (QStringList{"requested", "initialized"}));
        QVERIFY(thread.isInitialized());
        QCOMPARE(thread.databaseName(), QString("numbers.db"));
        QCOMPARE(thread.databaseDirectory(), root.path());

        thread.closeStorage();
        QTRY_COMPARE(recorder.events.size(), 3);
        QCOMPARE(recorder.events.last(), QString("closed"));
        QVERIFY(!thread.isInitialized());
        QCOMPARE(thread.databaseName(), QString());

        // Closed stores open again.
        thread.initStorage("numbers.db", root.path());
        // Three events came before, and the second opening adds "requested" and "initialized".
        QTRY_COMPARE(recorder.events.size(), 5);
        QVERIFY(thread.isInitialized());
    }

    // Results arrive queued, in posting order, on the owner's thread.
    void operationsRunInPostingOrder()
    {
        QTemporaryDir root;
        NumberThread thread;
        Recorder recorder(&thread);
        thread.initStorage("numbers.db", root.path());
        QList<int> expected;
        for (int i = 0; i < 200; ++i) {
            thread.append(i);
            expected << i;
        }
        // Still empty even if the worker has inserted numbers already: the results wait as events
        // for this thread, whose event loop has not run since the first post.
        QVERIFY(recorder.numbers.isEmpty());
        QTRY_COMPARE(recorder.numbers.size(), expected.size());
        QCOMPARE(recorder.numbers, expected);
        QCOMPARE(recorder.events.first(), QString("requested"));
        for (QThread* worker : recorder.workerThreads)
            QCOMPARE(worker, static_cast<QThread*>(&thread));
        for (QThread* receiver : recorder.receivingThreads)
            QCOMPARE(receiver, QThread::currentThread());
        // The store is still open, but each insert was committed on its own, so the second
        // connection sees all 200.
        QCOMPARE(storedNumbers(root.filePath("numbers.db")), expected);
    }

    // No wake-up is lost between the worker's test of the queue and its wait.
    void operationPostedToAnIdleWorkerIsPickedUp()
    {
        QTemporaryDir root;
        NumberThread thread;
        Recorder recorder(&thread);
        thread.initStorage("numbers.db", root.path());
        QTRY_VERIFY(thread.isInitialized());
        QSignalSpy appended(&thread, &NumberThread::appended);
        for (int i = 0; i < 100; ++i) {
            thread.append(i);
            // Waiting for each result lets the worker run out of work before the next post. The
            // count is tested first because wait() only notices signals that come after its call.
            // A lost wake-up would show as a timeout of 5 seconds.
            QVERIFY(appended.size() > i || appended.wait(5000));
        }
        QCOMPARE(recorder.numbers.size(), 100);
    }

    void stopDropsQueuedOperationsAfterTheRunningOne()
    {
        QTemporaryDir root;
        NumberThread thread;
        Recorder recorder(&thread);
        thread.initStorage("numbers.db", root.path());
        QTRY_VERIFY(thread.isInitialized());

        // The blocked operation goes on only once the three behind it were dropped,
        // which only the stop does.
        QSemaphore entered;
        QSemaphore dropped;
        QAtomicInt droppedCount;
        thread.block(&entered, &dropped, 3);
        // From here on the worker is inside the operation, so the three numbers posted next must
        // stay in the queue.
        QVERIFY(entered.tryAcquire(1, 10000));
        QSemaphore* release = &dropped;
        for (int i = 0; i < 3; ++i)
            thread.append(i, &droppedCount);
        // stopThread() blocks the test until the worker has ended, so another thread has to let
        // the worker go on. If the stop waited for the running operation before dropping the
        // queue, neither would ever finish.
        std::thread watcher([&] {
            while (droppedCount.loadAcquire() < 3)
                QThread::msleep(1);
            release->release(3);
        });
        thread.stopThread();
        watcher.join();

        QVERIFY(thread.blockFinished);
        QVERIFY(thread.isFinished());
        QCOMPARE(thread.executed.loadAcquire(), 0);
        QCOMPARE(droppedCount.loadAcquire(), 3);
        // Delivers results that may be queued. Without this the list would be empty even if a
        // number had been inserted.
        QCoreApplication::processEvents();
        QVERIFY(recorder.numbers.isEmpty());
        // The store was destroyed on the worker, which then ended.
        QCOMPARE(NumberStorage::destroyedIn.loadAcquire(), static_cast<QThread*>(&thread));
        QVERIFY(!thread.isInitialized());
    }

    // Before a crash, from another thread: an idle store's connection is closed, one
    // busy with an operation is left open; the closed store's next operation reports the
    // closed database.
    void closingBeforeACrashTakesOnlyIdleStores()
    {
        QTemporaryDir root;
        NumberThread idle;
        NumberThread busy;
        Recorder idleRecorder(&idle);
        Recorder busyRecorder(&busy);
        idle.initStorage("idle.db", root.path());
        busy.initStorage("busy.db", root.path());
        QTRY_VERIFY(idle.isInitialized() && busy.isInitialized());
        QSemaphore entered;
        QSemaphore release;
        busy.block(&entered, &release, 1);
        QVERIFY(entered.tryAcquire(1, 10000));

        int closed = -1;
        std::thread crashThread([&closed] { closed = AbstractStorageQueuedThread::closeIdleConnections(0); });
        // Joined before the release, so the busy store is inside its operation for the whole call
        // and only the idle one is counted.
        crashThread.join();
        release.release(1);
        QCOMPARE(closed, 1);

        idle.append(1);
        busy.append(2);
        // The connection left open still takes its number after the blocked operation ends, while
        // the closed one answers with an error and no result.
        QTRY_COMPARE(busyRecorder.numbers, QList<int>{2});
        QTRY_COMPARE(idleRecorder.errors.size(), 1);
        QVERIFY(idleRecorder.numbers.isEmpty());
    }

    void operationsOutsideTheRunningThreadAreDropped()
    {
        NumberThread thread(false);
        QAtomicInt dropped;
        {
            NuvvTest::LogCapture log;
            // Posting to a thread that does not run must not keep the operation for later: it is
            // deleted at once, with a warning that names its type.
            thread.append(1, &dropped);
            QCOMPARE(log.messages(), QStringList{"warning: Numbers was not started. Skipping operation 4"});
        }
        thread.startThread();
        thread.stopThread();
        {
            NuvvTest::LogCapture log;
            // A stopped thread refuses operations just as one that was never started does, with
            // the same message.
            thread.closeStorage();
            QCOMPARE(log.messages(), QStringList{"warning: Numbers was not started. Skipping operation 2"});
        }
        // Still 1 after the start and stop in between: the number was deleted once, without being
        // run.
        QCOMPARE(dropped.loadAcquire(), 1);
    }

    void emptyNameOrFolderFailsAndSecondOpeningEmitsNothing_data()
    {
        QTest::addColumn<bool>("noName");
        QTest::newRow("no name") << true;
        QTest::newRow("no folder") << false;
    }

    // An empty name or folder (no folder for the file) cannot open, and an empty folder
    // clears nothing of the working directory; a second opening emits nothing.
    void emptyNameOrFolderFailsAndSecondOpeningEmitsNothing()
    {
        QFETCH(bool, noName);
        QTemporaryDir root;
        // A working directory of the suite's own: a run from the sources' root writes nothing there.
        QTemporaryDir working;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        // Restores the working directory on every way out, a failed check included. Being declared
        // after `working`, it runs before that temporary folder is removed.
        const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
        const QString bystander = QDir::current().filePath(QStringLiteral("bystander-%1.txt").arg(noName));
        QVERIFY(NuvvTest::writeBytes(bystander, "kept"));
        NumberThread thread;
        Recorder recorder(&thread);
        {
            NuvvTest::LogCapture log;
            thread.initStorage(noName ? QString() : QStringLiteral("numbers.db"), noName ? root.path() : QString());
            thread.initStorage("numbers.db", root.path());
            // One event from the failed opening, "error 14", and two from the good one. Code 14 is
            // SQLite's SQLITE_CANTOPEN.
            QTRY_COMPARE(recorder.events.size(), 3);
            thread.initStorage("numbers.db", root.path());
            // A marker behind the third opening: once its result is here, that opening has been
            // handled, and any event from it would stand before "appended 1".
            thread.append(1);
            QTRY_COMPARE(recorder.numbers.size(), 1);
            QCOMPARE(log.messages().filter(QRegularExpression("^critical: Database name or folder is empty!")).size(), 1);
            QVERIFY(log.messages().contains("debug: Storage numbers.db is already initialized."));
        }
        QCOMPARE(recorder.events, (QStringList{"error 14", "requested", "initialized", "appended 1"}));
        QCOMPARE(recorder.openFailures, QList<int>{14});
        QVERIFY(recorder.errors.first().isCannotOpen());
        QVERIFY(QFile::exists(bystander));
        QVERIFY(QFile::remove(bystander));
    }

    void clearDropsTablesAndStaysOpen()
    {
        QTemporaryDir root;
        NumberThread thread;
        Recorder recorder(&thread);
        thread.initStorage("numbers.db", root.path());
        thread.append(1);
        thread.clearStorage();
        thread.append(2);
        QTRY_COMPARE(recorder.events.size(), 5);
        QCOMPARE(recorder.events.mid(2, 2), (QStringList{"appended 1", "cleared"}));
        // The second number finds no table: clearing drops it and does not create it again, though
        // the store stays open. The five events are "requested", "initialized", "appended 1",
        // "cleared" and this error.
        QCOMPARE(recorder.errors.size(), 1);
        QVERIFY2(recorder.errors.first().message().contains("numbers"), qPrintable(recorder.errors.first().message()));
        QVERIFY(thread.isInitialized());
    }

    void recreateReplacesTheDatabase()
    {
        QTemporaryDir root;
        NumberThread thread;
        Recorder recorder(&thread);
        thread.initStorage("numbers.db", root.path());
        thread.append(1);
        thread.recreateStorage();
        // Recreating is seen from outside as a close followed by a full opening, which adds three
        // events to the first three. The name is kept, but the number stored before is gone.
        QTRY_COMPARE(recorder.events.size(), 6);
        QCOMPARE(recorder.events,
                 (QStringList{"requested", "initialized", "appended 1", "closed", "requested", "initialized"}));
        QVERIFY(thread.isInitialized());
        QCOMPARE(thread.databaseName(), QString("numbers.db"));
        QCOMPARE(storedNumbers(root.filePath("numbers.db")), QList<int>());
    }

    // A file that is no database fails to open; recreating it opens the name that failed.
    void recreateAfterAFailedOpeningOpensTheFailedName()
    {
        QTemporaryDir root;
        writeFile(root.filePath("numbers.db"), QByteArray(4096, 'x'));
        NumberThread thread;
        Recorder recorder(&thread);
        thread.initStorage("numbers.db", root.path());
        QTRY_COMPARE(recorder.errors.size(), 1);
        // Code 26 is SQLite's SQLITE_NOTADB: 4096 times 'x' does not begin with the header of a
        // database file.
        QCOMPARE(recorder.errors.first().code(), 26);
        QVERIFY(recorder.errors.first().isDatabaseCorrupted());
        QVERIFY(!thread.isInitialized());
        QCOMPARE(thread.databaseName(), QString());

        thread.recreateStorage();
        thread.append(7);
        QTRY_COMPARE(recorder.numbers, QList<int>{7});
        // The recreation reports "closed" although the opening before it had failed.
        QCOMPARE(recorder.events, (QStringList{"error 26", "closed", "requested", "initialized", "appended 7"}));
        QCOMPARE(storedNumbers(root.filePath("numbers.db")), QList<int>{7});
    }

    // An owner that recreates on every corruption code meets a folder where no database
    // can ever be opened: one more attempt, then no more.
    void recreateIsTriedOnceThenRefused()
    {
        QTemporaryDir root;
        // A plain file where a folder is needed: "blocker/inside" cannot be created while it
        // exists, so each opening fails with code 14.
        writeFile(root.filePath("blocker"), "x");
        const QString folder = root.filePath("blocker/inside");
        NumberThread thread;
        Recorder recorder(&thread);
        int recreations = 0;
        connect(&thread, &NumberThread::error, &thread, [&](const Error& error) {
            // Code 14 must count as corruption here too, or no recreation would be asked for. The
            // limit of 10 ends the test if the thread never refuses.
            if (error.isDatabaseCorrupted() && ++recreations < 10)
                thread.recreateStorage();
        });

        NuvvTest::LogCapture log;
        thread.initStorage("numbers.db", folder);
        // The first error asks for a recreation, whose own opening fails and asks for another.
        // That second request is the one refused.
        QTRY_COMPARE(recreations, 2);
        // A marker behind the refused recreation: everything before it has run.
        thread.closeStorage();
        QTRY_COMPARE(recorder.events.size(), 4);
        QCoreApplication::processEvents();
        // The first "closed" belongs to the recreation and the last to the marker, so the refused
        // request emitted nothing.
        QCOMPARE(recorder.events, (QStringList{"error 14", "closed", "error 14", "closed"}));
        // The recreation's opening failed as the first did.
        QCOMPARE(recorder.openFailures, (QList<int>{14, 14}));
        QCOMPARE(recreations, 2);
        QCOMPARE(log.messages().filter("Not recreating").size(), 1);

        // Once an opening works again, so does recreating.
        QVERIFY(QFile::remove(root.filePath("blocker")));
        thread.initStorage("numbers.db", folder);
        thread.append(1);
        thread.recreateStorage();
        // Four events from before, then six: two for the opening, one for the number and three for
        // the recreation that is allowed again.
        QTRY_COMPARE(recorder.events.size(), 10);
        QCOMPARE(recorder.events.mid(4),
                 (QStringList{"requested", "initialized", "appended 1", "closed", "requested", "initialized"}));
    }

    // After an explicit close nothing is remembered: the recreated store has no name.
    void recreateOfAClosedStoreHasNoName()
    {
        QTemporaryDir root;
        NumberThread thread;
        Recorder recorder(&thread);
        thread.initStorage("numbers.db", root.path());
        thread.closeStorage();
        NuvvTest::LogCapture log;
        thread.recreateStorage();
        QTRY_COMPARE(recorder.events.size(), 5);
        // The second "closed" comes from the recreation, which closes even a closed store. Its
        // opening then has an empty name and fails with code 14, unlike a recreation after a
        // failed opening, which still knows the name.
        QCOMPARE(recorder.events, (QStringList{"requested", "initialized", "closed", "closed", "error 14"}));
        QCOMPARE(log.messages().filter(QRegularExpression("^critical: Database name or folder is empty!")).size(), 1);
        QVERIFY(!thread.isInitialized());
    }
};

NUVV_TEST_GUILESS_MAIN(TestStorageQueuedThread)
#include "tst_storagequeuedthread.moc"
