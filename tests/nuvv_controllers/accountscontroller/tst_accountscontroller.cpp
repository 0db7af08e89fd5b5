/*
 * Exercises a controller that answers lookups from memory and keeps the same records in a database
 * file through its own worker thread. Some tests call the onRequested... slots directly and so
 * fill the memory caches without a file; others open a file in a temporary folder and go through
 * the update and request calls. File work is queued, so a test calls drain() before it counts rows
 * written. Row counting needs a fixed order: open the file, countInserts(), the action, drain(),
 * then insertsInto().
 */
#include "testmain.h"

#include "accountscontroller.h"
#include "accountscontroller_p.h"
#include "models/avatarpixmap.h"
#include "support/controllers/accountsfixture.h"
#include "util/apppath.h"

#include <QAtomicInt>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <functional>

using namespace LocalCache;

namespace {

const QString kAlice = QStringLiteral("alice");
const QString kDatabase = QStringLiteral("alice.db");

// Turns a list into a hash under the key that `key` reads from each record. When two records share
// a key the later one replaces the earlier, so the hash can be smaller than the list.
template <class T> QHash<QString, T> keyed(const QList<T>& records, const std::function<QString(const T&)>& key)
{
    QHash<QString, T> hash;
    for (const T& record : records)
        hash.insert(key(record), record);
    return hash;
}

// The hash is keyed by username(), which holds the full JID: account("bob", ...) is found under
// talk::userJid("bob").
QHash<QString, Backend::Account> accountsOf(const QList<Backend::Account>& records)
{
    // The type is spelled out because a pointer to a member function does not let the compiler
    // deduce T through std::function.
    return keyed<Backend::Account>(records, &Backend::Account::username);
}

// Alice signed in, one contact, one of each reference list.
void fillCaches(AccountsController& controller)
{
    controller.onRequestedOwnAccountReceived(signedIn(kAlice, "de", 3, "Alice"));
    controller.onRequestedAccountsReceived(accountsOf({account("bob", "Bob")}), 5);
    // Alice gets no avatar, which the "unknown avatar" row of lookups_data() depends on.
    controller.onRequestedAvatarsReceived({{talk::userJid("bob"), avatar("bob", "e")}}, 6);
    controller.onRequestedCountriesInfoReceived({{"DE", country("DE", "Germany")}}, "c");
    controller.onRequestedCallRatesInfoReceived({{"DE", callRate("DE", 0.2)}}, "r");
    controller.onRequestedLanguagesInfoReceived({{"de", language("de", "Deutsch")}}, "l");
}

// Sorted, so that a comparison does not depend on the order in which the events come back.
QStringList ids(const QList<EventStorage::Event>& events)
{
    QStringList ids;
    for (const EventStorage::Event& event : events)
        ids << event.id();
    return sorted(ids);
}

// Opens the cache file of `folder` and waits until it reports being open.
bool open(AccountsController& controller, const QString& folder)
{
    // Waiting runs the event loop, so slots connected by the test, such as the error handler in
    // damagedCacheIsRecreatedOnce(), do their work before this returns. The result is false after
    // five seconds without the signal.
    QSignalSpy initialized(&controller, &AccountsController::storageInitialized);
    controller.initStorage(kDatabase, folder);
    return initialized.wait(5000);
}

// Everything before it on the worker's queue has run when its answer arrives.
bool drain(AccountsController& controller)
{
    QSignalSpy languages(&controller, &AccountsController::requestedLanguagesInfoReceived);
    // This leaves traces in the file: the language is added to the stored ones and the etag is
    // replaced. A file written with "de" and "l-tag" therefore holds "de" and "xx" with the etag
    // "drain" afterwards.
    controller.updateLanguagesInfo({language("xx", "Drain")}, "drain");
    controller.requestLanguagesInfo();
    return languages.wait(5000);
}

// Counts the rows the store writes into a table of a cache file, from now on.
void countInserts(const QString& path, const QString& table, const QString& condition = QStringLiteral("1"))
{
    // The trigger is stored in the file itself, so it also fires for rows the controller writes
    // over its own connection. The table has to exist already, which means the controller must
    // have opened the file first.
    RawDatabase raw(path);
    // A failed check returns from this helper only; the test is marked as failed but its remaining
    // lines still run.
    QVERIFY(raw.exec("CREATE TABLE IF NOT EXISTS inserts (tableName TEXT)"));
    // `condition` becomes the WHEN clause and may refer to the new row as NEW; the default of 1
    // counts every row. The trigger is named after the table, so a second call for the same table
    // and file fails.
    QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER count_%1 AFTER INSERT ON %1 WHEN %2 "
                                    "BEGIN INSERT INTO inserts VALUES ('%1'); END")
                         .arg(table, condition)));
}

int insertsInto(const QString& path, const QString& table)
{
    // Each counted row left one entry with its table's name, so the number of equal entries is the
    // number of inserts. Writes still waiting on the worker's queue are not in it.
    return RawDatabase(path).column(QStringLiteral("SELECT tableName FROM inserts")).count(table);
}

} // namespace

class TestAccountsController : public QObject
{
    Q_OBJECT

private slots:
    void runsTheCacheWorker()
    {
        // The constructor alone starts the thread; nothing here calls start().
        AccountsController controller;
        QCOMPARE(controller.objectName(), QString("AccountsController"));
        QVERIFY(controller.isRunning());
        // A QThread reports its set priority only while it runs, and InheritPriority otherwise, so
        // this check needs the one above it.
        QCOMPARE(controller.priority(), QThread::LowestPriority);

        QVERIFY(open(controller, Util::appPath(Util::History)));
        QVERIFY(controller.isInitialized());
        QVERIFY(QDir(Util::appPath(Util::History)).exists(kDatabase));

        QSignalSpy closed(&controller, &AccountsController::storageClosed);
        controller.closeStorage();
        QVERIFY(closed.wait(5000));
        // Closing also forgets which file was open, so the controller no longer names a database.
        QVERIFY(controller.databaseName().isEmpty());
    }

    // What the last session stored is in the caches, list by list in a fixed
    // order, before anyone hears that the cache is open.
    void storedCacheMergesBeforeInitialized()
    {
        QTemporaryDir root;
        {
            // The inner block destroys the writer before the second controller opens the same
            // file.
            AccountsController writer;
            QVERIFY(open(writer, root.path()));
            // The lists are written in exactly the reverse of the order expected from the merge
            // below, so merging in the order of writing would fail the test.
            writer.updateAvatars({avatar("bob", "e1"), avatar(kAlice, "e0")}, 21);
            writer.updateAccounts({account("bob", "Bob"), account("carol", "Carol")}, 20);
            writer.updateOwnAccount(signedIn(kAlice, "at", 7, "Alice"));
            writer.updateLanguagesInfo({language("de", "Deutsch")}, "l-tag");
            writer.updateCountriesInfo({country("DE", "Germany"), country("AT", "Austria")}, "c-tag");
            writer.updateCallRatesInfo({callRate("DE", 0.1)}, "r-tag");
            // The updates are only queued; they have to be in the file before the writer goes
            // away.
            QVERIFY(drain(writer));
        }
        // Set up between the two controllers: the writer's own row is not counted, and the single
        // insert expected at the end can come only from the reader.
        countInserts(root.filePath(kDatabase), "metaInfo", "NEW.key = 'ownAccount'");

        AccountsController controller;
        // Connected before the file is opened, since the merges are announced while open() is
        // still waiting.
        ChangeLog log(&controller);
        QVERIFY(open(controller, root.path()));
        QCOMPARE(log.entries,
                 (QStringList{"callRates DE", "countries AT,DE", "languages de,xx", "ownAccount",
                              "accounts " + talk::userJid("bob") + ',' + talk::userJid("carol"),
                              "avatars " + talk::userJid(kAlice) + ',' + talk::userJid("bob"), "initialized"}));

        QCOMPARE(controller.account(talk::userJid("carol")).firstName(), QString("Carol"));
        QCOMPARE(controller.ownAccount().token(), QString("token"));
        QCOMPARE(controller.ownAvatar().etag(), QString("e0"));
        QCOMPARE(controller.countryInfo("at").name(), QString("Austria"));
        QCOMPARE(controller.callRateInfo("DE").rates().first().value, 0.1);
        QCOMPARE(controller.languageInfo("de").name(), QString("Deutsch"));
        // The own profile carries the size of the user's network.
        QCOMPARE(controller.account(talk::userJid(kAlice)).networkSize(), 7);
        QCOMPARE(controller.account(talk::userJid(kAlice)).firstName(), QString("Alice"));

        // The versions and etags are checked in the private data, where each list keeps the value
        // it was stored with: 20 for the accounts, 21 for the avatars.
        auto* d = AccountsControllerPrivate::get(&controller);
        QCOMPARE(d->accountsVersion, 20ull);
        QCOMPARE(d->avatarsVersion, 21ull);
        QCOMPARE(d->callRatesETag, QByteArray("r-tag"));
        QCOMPARE(d->countriesETag, QByteArray("c-tag"));
        QCOMPARE(d->languagesETag, QByteArray("drain"));

        // The stored own account goes back to the store, as every own account does.
        QVERIFY(drain(controller));
        // One insert, although nothing here called updateOwnAccount() on this controller: merging
        // the stored account has queued the write.
        QCOMPARE(insertsInto(root.filePath(kDatabase), "metaInfo"), 1);
    }

    void emptyCacheMergesNothing()
    {
        QTemporaryDir root;
        AccountsController controller;
        ChangeLog log(&controller);
        QVERIFY(open(controller, root.path()));
        // Empty lists are not announced at all; a listener hears nothing but that the cache is
        // open.
        QCOMPARE(log.entries, QStringList{"initialized"});
        QVERIFY(controller.accounts().isEmpty());
        QVERIFY(controller.ownAccount().account().username().isEmpty());
        QCOMPARE(AccountsControllerPrivate::get(&controller)->accountsVersion, 0ull);
    }

    // Every own account that arrives is written back and announced; the newest
    // wins.
    void ownAccountsAreWrittenBack()
    {
        QTemporaryDir root;
        AccountsController controller;
        QVERIFY(open(controller, root.path()));
        // The table metaInfo exists only once the file is open, so the counter cannot be set up
        // earlier.
        countInserts(root.filePath(kDatabase), "metaInfo", "NEW.key = 'ownAccount'");
        QSignalSpy changed(&controller, &AccountsController::ownAccountChanged);

        controller.onRequestedOwnAccountReceived(signedIn(kAlice, "de", 3, "Stored"));
        controller.onRequestedOwnAccountReceived(signedIn(kAlice, "de", 4, "Sign-in"));
        QCOMPARE(changed.size(), 2);
        QVERIFY(drain(controller));
        // Two arrivals give two rows written, even though the second follows before the worker is
        // waited for: the first is not skipped in favour of the newer one.
        QCOMPARE(insertsInto(root.filePath(kDatabase), "metaInfo"), 2);
        QCOMPARE(controller.account(talk::userJid(kAlice)).firstName(), QString("Sign-in"));

        Recorder recorder(&controller);
        // The lookup above read the memory; the answer to a request has to carry the same newest
        // record.
        controller.requestOwnAccount();
        QVERIFY(recorder.waitFor(1));
        QCOMPARE(recorder.ownAccount.account().firstName(), QString("Sign-in"));
    }

    void lookups_data()
    {
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<QString>("key");
        // The identifying field of the record returned, empty for a miss. The containsAccount rows
        // hold the text "true" or "false" instead.
        QTest::addColumn<QString>("found");

        const QString alice = talk::userJid(kAlice);
        const QString bob = talk::userJid("bob");
        QTest::newRow("cached account") << "account" << bob << bob;
        QTest::newRow("unknown account") << "account" << talk::userJid("zoe") << "";
        // The own account is found by its JID although accounts() does not list it.
        QTest::newRow("own account") << "account" << alice << alice;
        QTest::newRow("empty JID") << "account"
                                   << ""
                                   << "";
        QTest::newRow("contains cached") << "containsAccount" << bob << "true";
        QTest::newRow("contains own") << "containsAccount" << alice << "true";
        QTest::newRow("contains unknown") << "containsAccount" << talk::userJid("zoe") << "false";
        QTest::newRow("contains empty") << "containsAccount"
                                        << ""
                                        << "false";
        QTest::newRow("cached avatar") << "avatar" << bob << bob;
        // Alice is signed in, but that alone gives her no avatar: only Bob's was put into the
        // cache.
        QTest::newRow("unknown avatar") << "avatar" << alice << "";
        QTest::newRow("avatar of empty JID") << "avatar"
                                             << ""
                                             << "";
        // Country codes are found in either case, while call rates and languages need the stored
        // one: "de" finds the country "DE" but no call rate.
        QTest::newRow("country in lower case") << "countryInfo"
                                               << "de"
                                               << "DE";
        QTest::newRow("country as stored") << "countryInfo"
                                           << "DE"
                                           << "DE";
        QTest::newRow("unknown country") << "countryInfo"
                                         << "fr"
                                         << "";
        QTest::newRow("empty country code") << "countryInfo"
                                            << ""
                                            << "";
        QTest::newRow("call rate as stored") << "callRateInfo"
                                             << "DE"
                                             << "DE";
        QTest::newRow("call rate in other case") << "callRateInfo"
                                                 << "de"
                                                 << "";
        QTest::newRow("empty call rate code") << "callRateInfo"
                                              << ""
                                              << "";
        QTest::newRow("language as stored") << "languageInfo"
                                            << "de"
                                            << "de";
        QTest::newRow("language in other case") << "languageInfo"
                                                << "DE"
                                                << "";
        QTest::newRow("empty language code") << "languageInfo"
                                             << ""
                                             << "";
    }

    // Answers come from memory only: a miss downloads nothing.
    void lookups()
    {
        QFETCH(QString, lookup);
        QFETCH(QString, key);
        QFETCH(QString, found);

        AccountsController controller;
        fillCaches(controller);
        // Created after the caches are filled, so the merges of fillCaches() do not count as a
        // reaction to the lookup.
        QSignalSpy accountsChanged(&controller, &AccountsController::accountsChanged);

        // Every row's `lookup` has to be a key of this table. Each entry reduces its answer to a
        // string, so that one comparison serves all kinds of record.
        const QHash<QString, std::function<QString()>> lookups = {
            {"account", [&] { return controller.account(key).username(); }},
            {"containsAccount", [&] { return QVariant(controller.containsAccount(key)).toString(); }},
            {"avatar", [&] { return controller.avatar(key).userName(); }},
            {"countryInfo", [&] { return controller.countryInfo(key).code(); }},
            {"callRateInfo", [&] { return controller.callRateInfo(key).country(); }},
            {"languageInfo", [&] { return controller.languageInfo(key).code(); }},
        };
        // An unknown name yields an empty std::function, and calling that throws instead of
        // failing the comparison.
        QCOMPARE(lookups.value(lookup)(), found);

        // Gives the event loop a moment to deliver anything the lookup might have set off later.
        QTest::qWait(20);
        QCOMPARE(accountsChanged.size(), 0);
        QCOMPARE(QStringList(controller.accounts().keys()), QStringList{talk::userJid("bob")});
        // A miss must not queue the name for a later refresh either.
        QVERIFY(AccountsControllerPrivate::get(&controller)->pendingAccountUsers.isEmpty());
    }

    void ownLookups()
    {
        AccountsController controller;
        // The avatar arrives before anyone is signed in. It becomes the own one only when the own
        // account names Alice, without being delivered a second time.
        controller.onRequestedAvatarsReceived({{talk::userJid(kAlice), avatar(kAlice, "own")}}, 1);
        // Before sign-in nothing is own.
        QVERIFY(controller.ownAvatar().userName().isEmpty());
        QVERIFY(controller.ownAccount().account().username().isEmpty());

        controller.onRequestedOwnAccountReceived(signedIn(kAlice, "de", 3, "Alice"));
        QCOMPARE(controller.ownAvatar().etag(), QString("own"));
        QCOMPARE(controller.ownAccount().account().firstName(), QString("Alice"));
        // The own account is not among the others.
        QVERIFY(controller.accounts().isEmpty());
    }

    void currentCountry_data()
    {
        QTest::addColumn<Backend::OwnAccount>("own");
        QTest::addColumn<QString>("country");

        QTest::newRow("nobody signed in: the system's territory") << Backend::OwnAccount() << "US";
        // Without an id the profile is not a signed-in user's.
        QTest::newRow("profile without id") << ownAccount(kAlice, "t") << "US";
        QTest::newRow("signed in") << signedIn(kAlice, "de", 1, "Alice") << "DE";
        // An uncached country gives an empty record: there is no fallback to the system's "US"
        // once somebody is signed in.
        QTest::newRow("signed in, country not cached") << signedIn(kAlice, "fr", 1, "Alice") << "";
    }

    // The test environment runs with LANG=en_US.UTF-8.
    void currentCountry()
    {
        QFETCH(Backend::OwnAccount, own);
        QFETCH(QString, country);

        AccountsController controller;
        // The qualification is needed because the fetched string `country` hides the function of
        // the same name.
        controller.onRequestedCountriesInfoReceived({{"DE", LocalCache::country("DE", "Germany")},
                                                     {"US", LocalCache::country("US", "United States")}},
                                                    "c");
        // Set directly in the private data, so that each row takes effect as it stands;
        // onRequestedOwnAccountReceived() ignores an account without a name.
        AccountsControllerPrivate::get(&controller)->cachedOwnAccount = own;
        QCOMPARE(controller.currentCountryInfo().code(), country);
    }

    // Sign-out empties everything but the profile names waiting for the next
    // refresh, and tells nobody: the models are cleared at the same moment.
    void clearCacheKeepsOnlyQueuedProfiles()
    {
        AccountsController controller;
        fillCaches(controller);
        auto* d = AccountsControllerPrivate::get(&controller);
        // The two queues behave differently: names waiting for an account survive the clearing,
        // names waiting for an avatar are dropped.
        d->pendingAccountUsers = QStringList{"carol"};
        d->pendingAvatarUsers = QStringList{"dave"};
        // Set by hand so that the last check can see it reset.
        d->started = true;

        // Connected after the caches are filled, so an empty log means that clearing itself sent
        // nothing.
        ChangeLog log(&controller);
        controller.clearCache();
        QCOMPARE(log.entries, QStringList());

        QVERIFY(controller.ownAccount().account().username().isEmpty());
        QVERIFY(controller.account(talk::userJid(kAlice)).username().isEmpty());
        QVERIFY(controller.accounts().isEmpty());
        QVERIFY(controller.avatar(talk::userJid("bob")).userName().isEmpty());
        QVERIFY(controller.countries().isEmpty());
        QVERIFY(controller.callRateInfo("DE").country().isEmpty());
        QVERIFY(controller.languages().isEmpty());
        QVERIFY(d->pendingAvatarUsers.isEmpty());
        QCOMPARE(d->pendingAccountUsers, QStringList{"carol"});
        QVERIFY(d->callRatesETag.isEmpty() && d->countriesETag.isEmpty() && d->languagesETag.isEmpty());
        // Zero is also the version a controller has after opening an empty file, so clearing
        // returns it to that state.
        QCOMPARE(d->accountsVersion, 0ull);
        QCOMPARE(d->avatarsVersion, 0ull);
        QVERIFY(!d->started);
    }

    // A list from the database or a roster reply replaces its cache; the signal
    // names what arrived, not what went.
    void mergeReplacesTheWholeList()
    {
        AccountsController controller;
        controller.onRequestedAccountsReceived(accountsOf({account("bob", "Bob"), account("carol", "Carol")}), 1);
        // Connected after the first merge, so the one signal counted belongs to the second.
        QSignalSpy changed(&controller, &AccountsController::accountsChanged);
        controller.onRequestedAccountsReceived(accountsOf({account("dave", "Dave")}), 2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toStringList(), QStringList{talk::userJid("dave")});
        QCOMPARE(QStringList(controller.accounts().keys()), QStringList{talk::userJid("dave")});
        QCOMPARE(AccountsControllerPrivate::get(&controller)->accountsVersion, 2ull);
    }

    // Records without a name never become answers, and nobody's own account never
    // replaces the signed-in user's, in memory or in the store.
    void nullRecordsAreNotCached()
    {
        QTemporaryDir root;
        AccountsController controller;
        QVERIFY(open(controller, root.path()));
        // Nobody is signed in, so the own account's name is empty and equals the JID asked for.
        // That must not count as a match.
        QVERIFY(!controller.containsAccount(QString()));
        QVERIFY(controller.account(QString()).username().isEmpty());

        controller.onRequestedOwnAccountReceived(signedIn(kAlice, "de", 3, "Alice"));
        // Alice's write has to be finished before counting starts; still queued, it would show up
        // as an insert and spoil the expected 0.
        QVERIFY(drain(controller));
        countInserts(root.filePath(kDatabase), "metaInfo", "NEW.key = 'ownAccount'");
        ChangeLog log(&controller);
        controller.onRequestedOwnAccountReceived(Backend::OwnAccount());
        // The nameless record is dropped on its own; Bob, in the same list, is still cached and
        // announced.
        controller.onRequestedAccountsReceived({{QString(), Backend::Account()},
                                                {talk::userJid("bob"), account("bob", "Bob")}},
                                               3);
        // With its only record dropped the list is empty, yet it is announced: the log shows
        // "countries " with no code after it.
        controller.onRequestedCountriesInfoReceived({{QString(), Backend::CountryInfo()}}, "c");

        // There is no "ownAccount" entry: the ignored account is not announced either.
        QCOMPARE(log.entries, (QStringList{"accounts " + talk::userJid("bob"), "countries "}));
        QCOMPARE(controller.ownAccount().account().firstName(), QString("Alice"));
        QCOMPARE(QStringList(controller.accounts().keys()), QStringList{talk::userJid("bob")});
        QVERIFY(controller.countries().isEmpty());
        QVERIFY(!controller.containsAccount(QString()));
        QVERIFY(drain(controller));
        QCOMPARE(insertsInto(root.filePath(kDatabase), "metaInfo"), 0);
    }

    // The lists hear of a change at once; the cache stores it behind their backs,
    // once.
    void paidCallHistoryChangesAreAnnouncedWhenPosted()
    {
        QTemporaryDir root;
        AccountsController controller;
        QVERIFY(open(controller, root.path()));
        countInserts(root.filePath(kDatabase), "callsHistory");

        QSignalSpy changed(&controller, &AccountsController::paidCallHistoryChanged);
        // Both signals share a name and differ only in their arguments, so the overload has to be
        // selected explicitly.
        QSignalSpy removed(&controller,
                           qOverload<const QList<EventStorage::Event>&>(&AccountsController::paidCallHistoryRemoved));
        QSignalSpy removedForJid(&controller,
                                 qOverload<const QString&, const QList<EventStorage::Event>&>(
                                     &AccountsController::paidCallHistoryRemoved));
        Recorder recorder(&controller);

        controller.updatePaidCallHistory({callEvent("c1", 1), callEvent("c2", 2), callEvent("c3", 3)});
        // Checked with no event loop in between: the signal is sent inside
        // updatePaidCallHistory(), before the worker's result is waited for.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(ids(changed.first().first().value<QList<EventStorage::Event>>()), (QStringList{"c1", "c2", "c3"}));

        controller.removePaidCallHistory({callEvent("c1", 1)});
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removedForJid.size(), 0);
        QCOMPARE(ids(removed.first().first().value<QList<EventStorage::Event>>()), QStringList{"c1"});

        const QString number = QStringLiteral("+4930123456@talk.zubbapp.example");
        controller.removePaidCallHistoryForJid(number, {callEvent("c2", 2)});
        // Still 1 from the removal before: a removal for a JID sends only the signal that carries
        // the JID.
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removedForJid.size(), 1);
        QCOMPARE(removedForJid.first().first().toString(), number);
        QCOMPARE(ids(removedForJid.first().at(1).value<QList<EventStorage::Event>>()), QStringList{"c2"});

        // Nobody asked for it: the history comes back only on request.
        QCOMPARE(recorder.events, QStringList());
        controller.requestPaidCallHistory();
        QVERIFY(recorder.waitFor(1));
        // The answer shows that both kinds of removal reached the store: of c1, c2 and c3 only the
        // last is left.
        QCOMPARE(ids(recorder.paidCallHistory), QStringList{"c3"});
        // Three events, three inserts: announcing them did not store them twice, and the removals
        // add no rows.
        QCOMPARE(insertsInto(root.filePath(kDatabase), "callsHistory"), 3);
    }

    // The application's reaction to error() is one recreate of a damaged file;
    // the new file is empty and merges nothing.
    void damagedCacheIsRecreatedOnce()
    {
        QTemporaryDir root;
        // The file exists but is not a database, so opening it reports an error first.
        writeFile(root.filePath(kDatabase), QByteArray(4096, '\x5a'));
        AccountsController controller;
        ChangeLog log(&controller);
        int recreated = 0;
        // With `this` as context the slot runs in the test's thread. It is called while open()
        // waits, and the recreated file's storageInitialized is what ends that wait.
        connect(&controller, &AccountsController::error, this, [&](const EventStorage::Error& error) {
            // Other errors do not recreate the file, so the counter stands for damage alone.
            if (error.isDatabaseCorrupted()) {
                ++recreated;
                controller.recreateStorage();
            }
        });
        QVERIFY(open(controller, root.path()));
        QCOMPARE(recreated, 1);
        QCOMPARE(log.entries, (QStringList{"error 26", "initialized"}));
        QVERIFY(controller.isInitialized());
        QVERIFY(controller.countries().isEmpty());
        QVERIFY(controller.ownAccount().account().username().isEmpty());

        // The new file works.
        controller.updateAccounts({account("bob", "Bob")}, 4);
        // Connected before the request, so that the answer cannot be missed.
        Recorder recorder(&controller);
        controller.requestAccounts();
        QVERIFY(recorder.waitFor(1));
        QCOMPARE(controller.account(talk::userJid("bob")).firstName(), QString("Bob"));
        QCOMPARE(recreated, 1);
    }

    // Models look up from the thread pool while the GUI thread merges: every
    // answer is one whole generation of the data.
    void poolLookupsDuringMerges()
    {
        AccountsController controller;
        const QString alice = talk::userJid(kAlice);
        QStringList jids;
        for (int i = 0; i < 50; ++i)
            jids << talk::userJid(QStringLiteral("user%1").arg(i));

        // Writes one number into everything that can change, so that a reader can tell a mixture:
        // in generation 7 every contact is named "7" and the own account has the name "7" and a
        // network of 7.
        auto merge = [&](int generation) {
            const QString name = QString::number(generation);
            QList<Backend::Account> records;
            for (const QString& jid : jids)
                records << account(talk::jidNode(jid), name);
            controller.onRequestedAccountsReceived(accountsOf(records), quint64(generation));
            controller.onRequestedCountriesInfoReceived({{"DE", country("DE", name)}}, name.toLatin1());
            controller.onRequestedOwnAccountReceived(signedIn(kAlice, "de", generation, name));
        };
        // The readers expect full caches from their first round on, so one generation must be in
        // place before they start.
        merge(0);

        QAtomicInt stop;
        // Counted rather than checked on the spot: a failing QVERIFY in a pool thread would leave
        // only the lambda and not the test.
        QAtomicInt failures;
        QAtomicInt rounds;
        QThreadPool pool;
        // Each of the eight tasks keeps its thread until `stop` is set, so with fewer threads some
        // would not read during the merges.
        pool.setMaxThreadCount(8);
        for (int t = 0; t < 8; ++t) {
            pool.start([&] {
                while (!stop.loadAcquire()) {
                    // One call, one copy: everything in it has to come from the same merge, which
                    // the first contact's name identifies.
                    const QHash<QString, Backend::Account> all = controller.accounts();
                    const QString generation = all.value(jids.first()).firstName();
                    for (auto it = all.cbegin(); it != all.cend(); ++it) {
                        if (it.value().firstName() != generation || it.value().username() != it.key())
                            failures.ref();
                    }
                    if (all.size() != jids.size())
                        failures.ref();
                    // Each lookup is a separate call and a merge may fall between two of them, so
                    // only the presence of the contact is checked, not its generation.
                    for (const QString& jid : jids) {
                        if (controller.account(jid).username() != jid || !controller.containsAccount(jid))
                            failures.ref();
                    }
                    const Backend::Account own = controller.account(alice);
                    // Name and network size come from a single answer and must show the same
                    // generation.
                    if (own.username() != alice || own.networkSize() != own.firstName().toInt())
                        failures.ref();
                    if (controller.countryInfo("de").code() != "DE" || controller.currentCountryInfo().code() != "DE")
                        failures.ref();
                    rounds.ref();
                }
            });
        }
        for (int generation = 1; generation <= 300; ++generation) {
            merge(generation);
            // Lets this thread handle the events that the merges have queued, as a running program
            // would.
            QCoreApplication::processEvents();
        }
        // Every reader got through at least a few rounds while merges ran.
        while (rounds.loadAcquire() < 16)
            QThread::yieldCurrentThread();
        // Must come before waitForDone(), which would otherwise wait for good. For the same reason
        // no check that can return early may stand between starting the tasks and this line: the
        // pool's destructor waits for them too.
        stop.storeRelease(1);
        pool.waitForDone();
        QCOMPARE(failures.loadAcquire(), 0);
        // The last merge stays in place once the readers are gone.
        QCOMPARE(controller.account(jids.last()).firstName(), QString("300"));
    }

    void ownPictures()
    {
        QTemporaryDir root;
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(root.filePath("alice.jpg")));

        AccountsController controller;
        controller.onRequestedOwnAccountReceived(signedIn(kAlice, "de", 1, "Alice"));
        const QImage initials = controller.ownDefaultAvatarPixmap(48).toImage();
        // Without a stored avatar the own picture is the default one, pixel for pixel.
        QCOMPARE(controller.ownAvatarPixmap(48).toImage(), initials);

        Backend::Avatar own = avatar(kAlice, "e");
        // The avatar record carries only a path; the picture is taken from that file.
        own.setPath(root.filePath("alice.jpg"));
        controller.onRequestedAvatarsReceived({{talk::userJid(kAlice), own}}, 1);
        const QPixmap stored = controller.ownAvatarPixmap(48);
        // The file is 64 pixels wide, but the result has the size the default picture gets for 48.
        QCOMPARE(stored.size(), controller.ownDefaultAvatarPixmap(48).size());
        QVERIFY(stored.toImage() != initials);
        // The default picture stays available unchanged beside the stored one.
        QCOMPARE(controller.ownDefaultAvatarPixmap(48).toImage(), initials);
    }
};

// The pixmaps in ownPictures() need a GUI application, so a main function with only a core
// application will not do.
NUVV_TEST_MAIN(TestAccountsController)
#include "tst_accountscontroller.moc"
