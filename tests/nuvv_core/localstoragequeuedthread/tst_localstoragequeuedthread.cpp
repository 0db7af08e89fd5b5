/*
 * Runs the queued storage worker against a real SQLite file in a temporary folder and checks what
 * it reports back. Operations are posted through the thread object, and a Recorder attached to
 * that object keeps the results as event names in order of arrival. A test normally calls open()
 * first, which waits for "initialized", then posts updates and requests and waits for further
 * results before it compares. An update that succeeds adds no event, so a later request or
 * closeStorage() marks the point where the updates before it have been handled.
 */
#include "testmain.h"

#include "logcapture.h"
#include "storage/sqlitelocalstoragequeuedthread.h"
#include "support/core/localcachefixture.h"

#include <QTemporaryDir>

using namespace LocalCache;

namespace {

// A bare file name: the folder goes to initStorage() separately, and tests that open the file
// directly use root.filePath(kDatabase).
const QString kDatabase = QStringLiteral("alice.db");

// What an owner does: start the worker once constructed, stop it before destruction.
class CacheThread : public SqliteLocalStorageQueuedThread
{
public:
    // Without a store, the worker has no store object to run operations on.
    explicit CacheThread(bool withStore = true)
        : SqliteLocalStorageQueuedThread(QStringLiteral("LocalCache"))
        , m_withStore(withStore)
    {
        // Started in the constructor body, when the base and m_withStore are ready: the worker may
        // call createStorage(), which reads the flag.
        startThread();
    }
    // The worker has to stop while this override and m_withStore still exist; in the base
    // destructor both would already be gone.
    ~CacheThread() override { stopThread(); }

protected:
    AbstractSqliteStorage* createStorage() override
    {
        // The qualified name runs the base version; a plain createStorage() would call this
        // override again without end.
        return m_withStore ? SqliteLocalStorageQueuedThread::createStorage() : nullptr;
    }

private:
    // Set before the worker starts and constant from then on, so both threads can read it without
    // a lock.
    const bool m_withStore;
};

// The order of the members matters: the recorder takes the address of the thread, so it is built
// second and destroyed first.
struct Cache
{
    Cache()
        : recorder(&thread)
    {
    }

    // Returns whether the store reported itself ready. A false result means that about five
    // seconds passed without it: 500 rounds of 10 ms.
    bool open(const QString& folder)
    {
        thread.initStorage(kDatabase, folder);
        // qWait() runs the event loop, which lets results from the worker reach the recorder; a
        // plain sleep here would block them.
        for (int i = 0; i < 500 && !recorder.events.contains("initialized"); ++i)
            QTest::qWait(10);
        return recorder.events.contains("initialized");
    }

    CacheThread thread;
    Recorder recorder;
};

} // namespace

class TestLocalStorageQueuedThread : public QObject
{
    Q_OBJECT

private slots:
    void operationTypesFollowTheInterface()
    {
        // The numbers are fixed because operations can also be posted as plain integers, as
        // postSimpleOperation(99) does below. An enumerator inserted in the middle would shift the
        // later ones and fail here.
        QCOMPARE(int(SqliteLocalStorageQueuedThread::UpdateOwnAccount), 4);
        QCOMPARE(int(SqliteLocalStorageQueuedThread::RequestAccounts), 7);
        QCOMPARE(int(SqliteLocalStorageQueuedThread::RequestLanguagesInfo), 15);
        QCOMPARE(int(SqliteLocalStorageQueuedThread::RemovePaidCallHistory), 18);
    }

    // The owner gets the cached data in a fixed order, then storageInitialized.
    void openingDeliversTheCacheBeforeInitialized()
    {
        QTemporaryDir root;
        {
            // The inner scope ends the first worker before a second one opens the same file.
            Cache cache;
            QVERIFY(cache.open(root.path()));
            // Posted in exactly the reverse of the expected delivery, so the order seen after
            // reopening cannot come from the order of writing.
            cache.thread.updatePaidCallHistory({callEvent("c1", 5)});
            cache.thread.updateAvatars({avatar("bob", "e")}, 2);
            cache.thread.updateAccounts({account("bob", "Bob")}, 1);
            cache.thread.updateOwnAccount(ownAccount("alice", "t"));
            cache.thread.updateLanguagesInfo({language("de", "Deutsch")}, "l");
            cache.thread.updateCountriesInfo({country("DE", "Germany")}, "c");
            cache.thread.updateCallRatesInfo({callRate("DE", 0.1)}, "r");
            // Queued behind the seven updates, so "closed" arrives after they have been run.
            cache.thread.closeStorage();
            QVERIFY(cache.recorder.waitFor(1));
            QCOMPARE(cache.recorder.events, (QStringList{"initialized", "closed"}));
        }

        Cache cache;
        QVERIFY(cache.open(root.path()));
        // "initialized" is the last entry, so the list is complete as soon as open() returns.
        QCOMPARE(cache.recorder.events, (QStringList{"callRates", "countries", "languages", "ownAccount", "accounts",
                                                     "avatars", "paidCallHistory", "initialized"}));
        QCOMPARE(cache.recorder.ownAccount.token(), QString("t"));
        QCOMPARE(cache.recorder.paidCallHistory.first().id(), QString("c1"));
        QCOMPARE(cache.thread.databaseName(), kDatabase);
        QVERIFY(cache.thread.isInitialized());
    }

    void partialCacheIsDeliveredInTheSameOrder()
    {
        QTemporaryDir root;
        {
            Cache cache;
            QVERIFY(cache.open(root.path()));
            cache.thread.updateAccounts({account("bob", "Bob")}, 1);
            cache.thread.updateOwnAccount(ownAccount("alice", "t"));
            cache.thread.updateCallRatesInfo({callRate("DE", 0.1)}, "r");
            // Operations still queued when the thread stops are dropped.
            cache.thread.closeStorage();
            QVERIFY(cache.recorder.waitFor(1));
        }
        Cache cache;
        QVERIFY(cache.open(root.path()));
        // The kinds without stored data (countries, languages, avatars and paid call history) are
        // left out instead of being reported empty.
        QCOMPARE(cache.recorder.events, (QStringList{"callRates", "ownAccount", "accounts", "initialized"}));
    }

    void updateThenRequestKeysByUserName()
    {
        QTemporaryDir root;
        Cache cache;
        QVERIFY(cache.open(root.path()));
        // Written by an update of its own: finding "old" next to bob and carol later shows that an
        // update merges into the stored accounts and does not replace the set.
        cache.thread.updateAccounts({account("old", "Old")}, 1);

        QList<Backend::Account> accounts = {account("bob", "Bob"), account("carol", "Carol")};
        cache.thread.updateAccounts(accounts, 42);
        // Later changes by the caller do not reach what was posted.
        accounts[0].setFirstName("Changed");
        accounts << account("dave", "Dave");

        cache.thread.requestAccounts();
        QVERIFY(cache.recorder.waitFor(1));
        QCOMPARE(cache.recorder.events.last(), QString("accounts"));
        QCOMPARE(cache.recorder.accountsVersion, 42ull);
        // Sorted because the comparison needs a fixed order of keys. dave, appended after the
        // posting, must be missing.
        QStringList keys = cache.recorder.accounts.keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{talk::userJid("bob"), talk::userJid("carol"), talk::userJid("old")}));
        QCOMPARE(cache.recorder.accounts.value(talk::userJid("bob")).firstName(), QString("Bob"));
    }

    void resultsArriveInPostingOrder()
    {
        QTemporaryDir root;
        Cache cache;
        QVERIFY(cache.open(root.path()));
        cache.thread.updateAvatars({avatar("bob", "e")}, 1);
        cache.thread.updateLanguagesInfo({language("de", "Deutsch")}, "l");
        cache.thread.updateAccounts({account("bob", "Bob")}, 1);
        // Drops "initialized", so that the comparison below covers just the answers to the
        // requests.
        cache.recorder.events.clear();

        cache.thread.requestAvatars();
        cache.thread.requestAccounts();
        // A type of no cache operation is skipped.
        cache.thread.postSimpleOperation(99);
        cache.thread.requestLanguagesInfo();
        cache.thread.requestAvatars();
        QVERIFY(cache.recorder.waitFor(4));
        // avatars was requested twice and is answered twice: equal requests are not merged, and
        // the skipped type 99 holds nothing up.
        QCOMPARE(cache.recorder.events, (QStringList{"avatars", "accounts", "languages", "avatars"}));
    }

    void failuresComeBackAsErrors()
    {
        QTemporaryDir root;
        Cache cache;
        QVERIFY(cache.open(root.path()));
        cache.thread.updateLanguagesInfo({language("de", "Deutsch")}, "l");
        // A second connection plants a trigger that aborts inserts into avatars, which SQLite
        // reports as constraint error 19.
        QVERIFY(RawDatabase(root.filePath(kDatabase))
                    .exec("CREATE TRIGGER refuse BEFORE INSERT ON avatars BEGIN SELECT RAISE(ABORT, 'no'); END"));
        cache.thread.updateAvatars({avatar("bob", "e"), avatar("carol", "e")}, 9);
        // Neither of these two requests finds stored data, so they add no event.
        cache.thread.requestAvatars();
        cache.thread.requestOwnAccount();
        // Reports something, so everything before it has been answered when it arrives.
        cache.thread.requestLanguagesInfo();
        QVERIFY(cache.recorder.waitFor(2));
        QCOMPARE(cache.recorder.events, (QStringList{"initialized", "error 19", "languages"}));
        // The version 9 was not written either: the rows and their version are stored together or
        // not at all.
        QCOMPARE(RawDatabase(root.filePath(kDatabase)).metaInfo("avatarsVersion"), QVariant());
    }

    // The owner recreates on a corruption code, as the application does.
    void damagedFileIsReportedAndRebuilt()
    {
        QTemporaryDir root;
        // 4096 bytes of 'Z' lack the header of an SQLite file, which gives error 26, "not a
        // database".
        writeFile(root.filePath(kDatabase), QByteArray(4096, '\x5a'));
        Cache cache;
        // Connected before open(), as the error arrives while open() waits; the rebuild then leads
        // to the "initialized" it waits for.
        QObject::connect(&cache.thread, &CacheThread::error, &cache.thread, [&cache](const EventStorage::Error& error) {
            if (error.isDatabaseCorrupted())
                cache.thread.recreateStorage();
        });
        QVERIFY(cache.open(root.path()));
        QCOMPARE(cache.recorder.events, (QStringList{"error 26", "closed", "initialized"}));
        QVERIFY(cache.thread.isInitialized());

        cache.thread.updateLanguagesInfo({language("fr", "Français")}, "l");
        cache.thread.requestLanguagesInfo();
        QVERIFY(cache.recorder.waitFor(1));
        QCOMPARE(cache.recorder.languages.value("fr").name(), QString::fromUtf8("Français"));
        QCOMPARE(RawDatabase(root.filePath(kDatabase)).metaInfo("version").toInt(), 16);
    }

    void missingStoreDropsTheOperation()
    {
        NuvvTest::LogCapture log;
        CacheThread thread(false);
        Recorder recorder(&thread);
        thread.updateAccounts({account("bob", "Bob")}, 1);
        thread.requestAccounts();
        // One critical message for each of the two posted operations. They are logged from the
        // worker, hence the repeated check.
        QTRY_COMPARE(log.messages().filter("critical: SqliteEventStorage == nullptr").size(), 2);
        // Leaves time for a late result before the list is declared empty.
        QTest::qWait(50);
        QCOMPARE(recorder.events, QStringList());
    }
};

NUVV_TEST_GUILESS_MAIN(TestLocalStorageQueuedThread)
#include "tst_localstoragequeuedthread.moc"
