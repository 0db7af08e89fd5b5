/*
 * Checks that SqliteLocalStorage creates, fills, rereads and rebuilds its database file, and what
 * it reports on the way. Tests drive a store directly and collect its answers in a Recorder, then
 * often look at the same file from outside through a RawDatabase or the sqlite3 command. Where a
 * test needs old, damaged or refusing content, it puts that into the file by hand and lets a store
 * meet it. Opening a store makes it report what it holds before "initialized", so closing one
 * OpenStore and opening another on the same folder serves as the round trip. Since the events a
 * Recorder notes pile up, tests clear them or compare the whole list so far.
 */
#include "testmain.h"

#include "logcapture.h"
#include "storage/sqlitelocalstorage.h"
#include "support/core/localcachefixture.h"
#include "util/streamcipherencryption.h"
#include "util/usableprocessors.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sched.h>

using namespace LocalCache;
using EventStorage::Error;

namespace {

// The store and the raw connections must name the same file, so tests build the path from this
// constant together with their temporary folder.
const QString kDatabase = QStringLiteral("alice.db");

// Kept in alphabetical order: the tests compare this whole list with the names read from the file,
// and such a comparison depends on order.
const QStringList kTables = {"accounts", "avatars", "callRates", "callsHistory", "countries", "languages", "metaInfo"};

// A store used directly on the test's thread: every call answers before it returns.
struct OpenStore
{
    // The recorder is attached before initStorage() runs, because cached records and "initialized"
    // are reported during that call and would otherwise be missed.
    explicit OpenStore(const QString& folder, const QString& name = kDatabase)
        : recorder(&store)
    {
        store.initStorage(name, folder);
    }

    // Declared before the recorder, which takes its address: members are built in this order and
    // destroyed in reverse, so the store outlives the recorder.
    SqliteLocalStorage store;
    Recorder recorder;
};

// A cache file of another version made by hand, with records and a table of its own.
void createOldDatabase(const QString& path, const QVariant& version)
{
    // Has the same file name and two of the same table names as a real cache, so the store finds
    // something plausible to open. The account row, the version 7 and the table "leftover" are
    // there to be missed afterwards. A failing QVERIFY leaves only this helper, not the test that
    // called it.
    RawDatabase raw(path);
    QVERIFY(raw.exec("CREATE TABLE metaInfo (key TEXT PRIMARY KEY NOT NULL, value BLOB)"));
    QVERIFY(raw.exec("CREATE TABLE accounts (id TEXT PRIMARY KEY NOT NULL, metaInfo BLOB)"));
    QVERIFY(raw.exec("CREATE TABLE leftover (x INTEGER)"));
    QVERIFY(raw.exec("INSERT INTO accounts VALUES ('old', x'0102')"));
    QVERIFY(raw.exec("INSERT INTO metaInfo VALUES ('accountsVersion', 7)"));
    // An invalid QVariant stands for a file that has a metaInfo table but no version row in it.
    if (version.isValid())
        QVERIFY(raw.exec("INSERT INTO metaInfo VALUES ('version', ?)", {version}));
}


// Accounts of every shape the stored form writes: nested objects and arrays, text beyond
// ASCII, text that needs escapes, and next to nothing.
QList<Backend::Account> fixtureAccounts()
{
    // These values are tied to the rows in stored_accounts.txt:
    // storedFormsAreThoseOfEarlierReleases compares the enciphered bytes, so changing a field
    // here, or adding an account, breaks that test unless the rows fit too.
    Backend::Account full = account("anna", "Anna");
    full.setLastName(QStringLiteral("Schmidt"));
    full.setCountry(QStringLiteral("de"));
    full.setCity(QStringLiteral("Berlin"));
    full.setTimezone(QStringLiteral("Europe/Berlin"));
    full.setAboutMe(QStringLiteral("Likes long walks and short calls."));
    full.setLanguages({QStringLiteral("de"), QStringLiteral("en")});
    Backend::Account::Phone mobile;
    mobile.number = QStringLiteral("+4917012345678");
    mobile.type = Backend::Account::PhoneType::MOBILE;
    mobile.validated = true;
    Backend::Account::Phone home;
    home.number = QStringLiteral("+49301234567");
    home.type = Backend::Account::PhoneType::HOME;
    full.setPhones({mobile, home});
    full.setBirthday({12, 3, 1980});
    full.setGender(Backend::Account::Gender::FEMALE);
    full.setNetworkSize(42);
    Backend::Account accented = account("zoe", QStringLiteral("Zo\u00eb \u5f20"));
    accented.setCity(QStringLiteral("K\u00f6ln"));
    Backend::Account quoted = account("quinn", QStringLiteral("\"Q\" \\ Quinn\tTab"));
    // The last account has an empty first name and nothing else set.
    // damagedRowsLeaveTheNextRowsIntact picks from this list by position, so the order decides
    // which shapes get damaged there.
    return {full, accented, quoted, account("min", QString())};
}

// The rows of a fixture file: a key, a tab and the hexadecimal enciphered stored form a line.
QHash<QString, QByteArray> fixtureRows(const QByteArray& text)
{
    // A later line with the same key replaces an earlier one, so the caller's comparison of sizes
    // also notices duplicates.
    QHash<QString, QByteArray> rows;
    for (const QByteArray& line : text.split('\n')) {
        const int tab = line.indexOf('\t');
        // Zero is excluded along with -1, so a line with an empty key is skipped just like one
        // without a tab, such as the empty piece after a final newline.
        if (tab > 0)
            rows.insert(QString::fromUtf8(line.left(tab)), QByteArray::fromHex(line.mid(tab + 1)));
    }
    return rows;
}

// A deliberately damaged stored value for a row of the accounts table.
QByteArray damagedValue(const QString& kind, const Backend::Account& record)
{
    // The stored form has layers: JSON, compressed by qCompress(), written as Base64, then
    // enciphered. Each kind breaks one layer and keeps those outside it valid, so that reading
    // gets as far as the broken layer before it fails.
    StreamCipherEncryption encryptor(StreamCipherEncryption::Encrypt, StreamCipherEncryption::BlowfishCbc);
    const QByteArray stored = record.toBinaryData();
    if (kind == "ciphertext flipped") {
        QByteArray bytes = encryptor.encrypt(stored);
        // In CBC mode a changed ciphertext byte garbles its own block and flips the same bits in
        // the following one, while the length stays right. Damage in the middle thus leaves a good
        // beginning and end.
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x5a);
        return bytes;
    }
    // Blowfish works on blocks of eight bytes, so taking three bytes off leaves the last block
    // with five.
    if (kind == "last block cut")
        return encryptor.encrypt(stored).chopped(3);
    // The 20 bytes are taken off before the Base64 step, so the text is still well formed and only
    // the compressed stream inside ends too early.
    if (kind == "deflate stream cut")
        return encryptor.encrypt(QByteArray::fromBase64(stored).chopped(20).toBase64());
    if (kind == "deflate stream garbled") {
        QByteArray compressed = QByteArray::fromBase64(stored);
        // qCompress() puts a four-byte length before the zlib data, whose header takes two more
        // bytes. Starting at 8 spares both, so decompression starts normally and meets the
        // inverted bytes 8, 15, 22 and so on inside the stream.
        for (int i = 8; i < compressed.size(); i += 7)
            compressed[i] = char(compressed.at(i) ^ 0xff);
        return encryptor.encrypt(compressed.toBase64());
    }
    if (kind == "claims a huge length") {
        QByteArray compressed = QByteArray::fromBase64(stored);
        // The length before the zlib data is big-endian, so 0x7f in its first byte claims at least
        // 0x7f000000, or 2130706432, uncompressed bytes for a record of a few hundred at most. The
        // stream itself stays intact.
        compressed[0] = char(0x7f);
        return encryptor.encrypt(compressed.toBase64());
    }
    // Deciphers without trouble; braces and spaces do not belong to the Base64 alphabet, so it is
    // the next step that meets the damage.
    if (kind == "not Base64")
        return encryptor.encrypt("{ this is no stored form }");
    // Compression, Base64 and cipher are all sound here. Only the JSON parser sees that the text
    // stops after 30 bytes.
    if (kind == "JSON cut")
        return encryptor.encrypt(qCompress(QJsonDocument(record.toJson()).toJson().left(30)).toBase64());
    // An unknown kind gives an empty value and no failure, so the names above must match those in
    // damagedRowsLeaveTheNextRowsIntact_data() letter for letter.
    return QByteArray();
}

} // namespace

// QTest runs the private slots, and takes the rows for a test from the slot of the same name
// ending in _data. The tests work in temporary folders of their own, so none depends on a file
// left by another.
class TestSqliteLocalStorage : public QObject
{
    Q_OBJECT

private slots:
    void newFileGetsTheSchemaAndReportsNothing()
    {
        // The log capture has to exist before the store is opened, since a version mismatch would
        // be logged while opening. "mistmach" is spelled as in the message that
        // otherVersionsAreRebuiltEmpty expects; a corrected spelling here would match nothing and
        // let the check pass for the wrong reason.
        QTemporaryDir root;
        NuvvTest::LogCapture log;
        OpenStore open(root.path());
        QCOMPARE(open.recorder.events, QStringList{"initialized"});
        QVERIFY(open.store.isInitialized());
        QVERIFY(log.messages().filter("mistmach").isEmpty());

        RawDatabase raw(root.filePath(kDatabase));
        QCOMPARE(raw.column("SELECT name FROM sqlite_master WHERE type = 'table'"), kTables);
        // The expected names follow from the key column of each table: "accounts" gives
        // "accounts_id_idx", while metaInfo, keyed by "key", gives "metaInfo_key_idx". The query
        // leaves out names starting with "sqlite_", which SQLite gives to the indexes it makes
        // itself for the text primary keys.
        QStringList indexes;
        for (const QString& table : kTables)
            indexes << table + (table == "metaInfo" ? "_key_idx" : "_id_idx");
        indexes.sort();
        QCOMPARE(raw.column("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'"),
                 indexes);
        // A new file holds the schema version and nothing else; no list has a version marker
        // before its first update.
        QCOMPARE(raw.column("SELECT key FROM metaInfo"), QStringList{"version"});
        QCOMPARE(raw.metaInfo("version").toInt(), 16);
    }

    void schemaAsTheSqliteCommandSeesIt()
    {
        if (!hasSqlite3())
            QSKIP("the sqlite3 command is not installed");
        QTemporaryDir root;
        {
            // The inner block closes the store before the sqlite3 command opens the file as a
            // separate process.
            OpenStore open(root.path());
            QVERIFY(open.store.isInitialized());
        }
        const QString path = root.filePath(kDatabase);
        QCOMPARE(sqlite3(path, ".tables").split(QRegularExpression("\\s+")).size(), kTables.size());
        for (const QString& table : kTables)
            QVERIFY2(sqlite3(path, ".tables").contains(table), qPrintable(table));
        // The value column is declared BLOB, which makes SQLite keep the type it is given, so
        // typeof() shows whether the version was bound as a number or as text.
        QCOMPARE(sqlite3(path, "SELECT value, typeof(value) FROM metaInfo WHERE key = 'version'"),
                 QString("16|integer"));
        QCOMPARE(sqlite3(path, ".schema accounts"),
                 QString("CREATE TABLE accounts (id TEXT PRIMARY KEY NOT NULL, metaInfo BLOB);\n"
                         "CREATE INDEX accounts_id_idx ON accounts(id);"));
        QCOMPARE(sqlite3(path, "PRAGMA integrity_check"), QString("ok"));
    }

    void otherVersionsAreRebuiltEmpty_data()
    {
        // An older and a newer number, a text and a missing row all count as another version: only
        // an exact match keeps the file.
        QTest::addColumn<QVariant>("version");
        QTest::newRow("15") << QVariant(15);
        QTest::newRow("17") << QVariant(17);
        QTest::newRow("text") << QVariant("x");
        QTest::newRow("no version row") << QVariant();
    }

    void otherVersionsAreRebuiltEmpty()
    {
        QFETCH(QVariant, version);
        QTemporaryDir root;
        createOldDatabase(root.filePath(kDatabase), version);

        NuvvTest::LogCapture log;
        OpenStore open(root.path());
        // The old account and its version 7 would show up as an "accounts" event before
        // "initialized"; a single event means they were dropped before anything was read.
        QCOMPARE(open.recorder.events, QStringList{"initialized"});
        QVERIFY(log.messages().contains("debug: The db version mistmach. Dropping old db."));
        RawDatabase raw(root.filePath(kDatabase));
        // Comparing the complete list also proves that "leftover" is gone, a table the store knows
        // nothing about. Emptying just the known tables would not pass.
        QCOMPARE(raw.column("SELECT name FROM sqlite_master WHERE type = 'table'"), kTables);
        QCOMPARE(raw.column("SELECT id FROM accounts"), QStringList());
        QCOMPARE(raw.column("SELECT key FROM metaInfo"), QStringList{"version"});
        QCOMPARE(raw.metaInfo("version").toInt(), 16);
    }

    void currentVersionIsUsedUnchanged()
    {
        QTemporaryDir root;
        {
            OpenStore open(root.path());
            open.store.updateAccounts({account("bob", "Bob")}, 3);
        }
        // Marks the file: the extra table survives only if opening leaves the schema alone. The
        // temporary connection is closed again at the end of this statement, before the store
        // opens the file.
        RawDatabase(root.filePath(kDatabase)).exec("CREATE TABLE extra (x INTEGER)");

        NuvvTest::LogCapture log;
        OpenStore open(root.path());
        QCOMPARE(open.recorder.events, (QStringList{"accounts", "initialized"}));
        QCOMPARE(open.recorder.accounts.keys(), QStringList{talk::userJid("bob")});
        QCOMPARE(open.recorder.accountsVersion, 3ull);
        QVERIFY(log.messages().filter("mistmach").isEmpty());
        QVERIFY(RawDatabase(root.filePath(kDatabase)).column("SELECT name FROM sqlite_master").contains("extra"));
    }

    void metaInfoWithoutItsTable()
    {
        QTemporaryDir root;
        SqliteLocalStorage store;
        // createConnection() alone opens the file without making the schema, which initStorage()
        // would do. That leaves metaInfo() and setMetaInfo() to work without their table.
        QVERIFY(!store.createConnection(kDatabase, root.path()).isError());

        // Writing without the table reports no error, and reading gives an invalid value and
        // leaves the caller's error as it was, hence the recognisable "untouched". A null error
        // pointer is accepted too. The last check shows that none of these calls created a table.
        QVERIFY(!store.setMetaInfo("version", 16).isError());
        Error error("untouched", 5);
        QVERIFY(!store.metaInfo("version", &error).isValid());
        QCOMPARE(error.message(), QString("untouched"));
        QVERIFY(!store.metaInfo("version", nullptr).isValid());
        QCOMPARE(RawDatabase(root.filePath(kDatabase)).column("SELECT name FROM sqlite_master"), QStringList());
    }

    void metaInfoOfAMissingKey()
    {
        QTemporaryDir root;
        OpenStore open(root.path());
        Error error;
        // A key that is not there is no error: the invalid QVariant alone tells the caller that
        // nothing was found.
        QVERIFY(!open.store.metaInfo("nothing", &error).isValid());
        QVERIFY(!error.isError());
        QVERIFY(!open.store.setMetaInfo("some", QByteArray("tag")).isError());
        QCOMPARE(open.store.metaInfo("some", &error).toByteArray(), QByteArray("tag"));
    }

    void everyKindComesBackAfterReopening()
    {
        QTemporaryDir root;
        const QList<Backend::Account> accounts = {account("bob", "Bob"), account("carol", "Carol")};
        const QList<Backend::Avatar> avatars = {avatar("bob", "e1")};
        const QList<Backend::CallRateInfo> rates = {callRate("DE", 0.02), callRate("FR", 0.05)};
        const QList<Backend::CountryInfo> countries = {country("DE", "Germany")};
        const QList<Backend::LanguageInfo> languages = {language("de", "Deutsch"), language("en", "English")};
        const QList<EventStorage::Event> calls = {callEvent("call-1", 60000), callEvent("call-2", 0)};
        const Backend::OwnAccount own = ownAccount("alice", "token-1");
        // The largest quint64, 18446744073709551615, does not fit SQLite's signed 64-bit integers,
        // so this checks that a version survives storage even beyond that range.
        const quint64 bigVersion = std::numeric_limits<quint64>::max();
        {
            OpenStore open(root.path());
            open.store.updateOwnAccount(own);
            open.store.updateAccounts(accounts, 1700000000123);
            open.store.updateAvatars(avatars, bigVersion);
            // The tags keep their quotes and the W/ prefix, and one has neither: they are opaque
            // bytes and must come back exactly as given.
            open.store.updateCallRatesInfo(rates, "\"rates-tag\"");
            open.store.updateCountriesInfo(countries, "W/\"countries\"");
            open.store.updateLanguagesInfo(languages, "languages");
            open.store.updatePaidCallHistory(calls);
            QVERIFY(open.recorder.errors.isEmpty());
        }

        OpenStore open(root.path());
        const Recorder& got = open.recorder;
        // The order is part of what is checked: the lists and the own account are reported first
        // and "initialized" last, so a listener that waits for "initialized" already has the
        // cached records.
        QCOMPARE(got.events, (QStringList{"callRates", "countries", "languages", "ownAccount", "accounts", "avatars",
                                          "paidCallHistory", "initialized"}));
        QCOMPARE(jsonTexts(got.accounts), jsonTexts(accounts));
        QCOMPARE(got.accounts.keys().size(), 2);
        QVERIFY(got.accounts.contains(talk::userJid("carol")));
        QCOMPARE(got.accountsVersion, 1700000000123ull);
        QCOMPARE(jsonTexts(got.avatars), jsonTexts(avatars));
        QVERIFY(got.avatars.contains(talk::userJid("bob")));
        QCOMPARE(got.avatarsVersion, bigVersion);
        // Call rates and the own account are compared with copies put through the stored form, not
        // with the originals, so a difference that the form itself makes does not count against
        // the database.
        QCOMPARE(jsonTexts(got.callRates), jsonTexts(QList<Backend::CallRateInfo>{throughStoredForm(rates.at(0)),
                                                                                throughStoredForm(rates.at(1))}));
        QCOMPARE(got.callRates.value("FR").firstRate().value, 0.05);
        QCOMPARE(got.callRatesETag, QByteArray("\"rates-tag\""));
        QCOMPARE(jsonTexts(got.countries), jsonTexts(countries));
        QCOMPARE(got.countriesETag, QByteArray("W/\"countries\""));
        QCOMPARE(jsonTexts(got.languages), jsonTexts(languages));
        QVERIFY(got.languages.contains("en"));
        QCOMPARE(got.languagesETag, QByteArray("languages"));
        QCOMPARE(got.ownAccount.toJson(), throughStoredForm(own).toJson());
        QCOMPARE(jsonTexts(got.paidCallHistory), jsonTexts(calls));
        for (const EventStorage::Event& event : got.paidCallHistory)
            QCOMPARE(event.type(), 7);
    }

    void longListsComeBackWhole_data()
    {
        QTest::addColumn<int>("poolThreads");
        QTest::addColumn<bool>("oneProcessor");
        QTest::newRow("every pool thread") << QThreadPool::globalInstance()->maxThreadCount() << false;
        // The writer makes most parts itself while the one pool thread holds another.
        QTest::newRow("one pool thread") << 1 << false;
        // Pinned to one processor no pool thread helps: the writer and reader do it all.
        QTest::newRow("one processor") << QThreadPool::globalInstance()->maxThreadCount() << true;
    }

    // Long lists are enciphered and deciphered in parts at once: every row still holds
    // its own record's stored form, and a key given twice keeps the later record.
    void longListsComeBackWhole()
    {
        QFETCH(int, poolThreads);
        QFETCH(bool, oneProcessor);
        QThreadPool* pool = QThreadPool::globalInstance();
        // The pool and the processor mask belong to the whole test process or its thread, so the
        // old values are saved first and put back by scope guards. A failing QCOMPARE returns from
        // the function at once, and the guards still run then.
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(poolThreads);
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        cpu_set_t processors;
        QCOMPARE(sched_getaffinity(0, sizeof(processors), &processors), 0);
        const auto unpin = qScopeGuard([processors] { sched_setaffinity(0, sizeof(processors), &processors); });
        if (oneProcessor) {
            // Looks for a processor within the current mask, because number 0 need not be allowed:
            // with a mask of 2 and 3 the loop stops at 2. It ends because the mask of a running
            // thread has at least one processor set.
            int first = 0;
            while (!CPU_ISSET(first, &processors))
                ++first;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(first, &one);
            QCOMPARE(sched_setaffinity(0, sizeof(one), &one), 0);
            // Makes sure the pinning is visible to the code under test; otherwise this row would
            // silently repeat the first one.
            QCOMPARE(Util::usableProcessorCount(), 1);
        }
        QTemporaryDir root;
        QList<Backend::Account> accounts;
        QList<EventStorage::Event> calls;
        for (int i = 0; i < 1000; ++i) {
            accounts << account(QStringLiteral("user%1").arg(i), QStringLiteral("First %1").arg(i));
            calls << callEvent(QStringLiteral("call-%1").arg(i), i * 1000);
        }
        // The 1001st entry has the key of entry 3. The file must end up with 1000 rows, and with
        // "Later" under user3 although the two entries lie far apart in the list.
        accounts << account("user3", "Later");
        {
            OpenStore open(root.path());
            open.store.updateAccounts(accounts, 9);
            open.store.updatePaidCallHistory(calls);
            QVERIFY(open.recorder.errors.isEmpty());
        }

        RawDatabase raw(root.filePath(kDatabase));
        StreamCipherEncryption decryptor(StreamCipherEncryption::Decrypt, StreamCipherEncryption::BlowfishCbc);
        // Takes both ends and a neighbouring pair from the list, so a value written to the wrong
        // row would show. User3 is not usable here, as its row holds the later record. The loop
        // must stay ahead of removeAt(3) below, after which accounts.at(255) would be user256.
        for (int i : {0, 255, 256, 999}) {
            const QString id = talk::userJid(QStringLiteral("user%1").arg(i));
            QCOMPARE(decryptor.decrypt(raw.value(QStringLiteral("SELECT metaInfo FROM accounts WHERE id = '%1'").arg(id))
                                           .toByteArray()),
                     accounts.at(i).toBinaryData());
        }

        OpenStore open(root.path());
        const Recorder& got = open.recorder;
        QCOMPARE(got.accounts.size(), 1000);
        QCOMPARE(got.accounts.value(talk::userJid("user3")).firstName(), QString("Later"));
        // Drops the first user3, the record that was replaced, so the expected list has the same
        // 1000 accounts as the store.
        accounts.removeAt(3);
        QCOMPARE(jsonTexts(got.accounts), jsonTexts(accounts));
        QCOMPARE(got.accountsVersion, 9ull);
        QCOMPARE(jsonTexts(got.paidCallHistory), jsonTexts(calls));
    }

    // Rows written by earlier releases of the cache read back as the records they were made
    // from, and this release writes those records to the same bytes, which earlier releases
    // therefore read.
    void storedFormsAreThoseOfEarlierReleases()
    {
        const QHash<QString, QByteArray> earlier = fixtureRows(NuvvTest::TestEnvironment::fixture("stored_accounts.txt"));
        const QList<Backend::Account> accounts = fixtureAccounts();
        // Without this check a line lost from the file would go unnoticed in the second half of
        // the test, and a missing account in the first.
        QCOMPARE(earlier.size(), accounts.size());

        QTemporaryDir written;
        {
            OpenStore open(written.path());
            open.store.updateAccounts(accounts, 5);
        }
        RawDatabase raw(written.filePath(kDatabase));
        for (const Backend::Account& record : accounts) {
            const QByteArray bytes = raw.value(QStringLiteral("SELECT metaInfo FROM accounts WHERE id = '%1'")
                                                   .arg(record.username()))
                                         .toByteArray();
            // Compared as hexadecimal so that a failure prints readable text. Equal bytes are
            // needed, not just equal records: the same input must give the same ciphertext in each
            // run.
            QCOMPARE(bytes.toHex(), earlier.value(record.username()).toHex());
        }

        QTemporaryDir old;
        {
            // Opened only to create the schema, so that the earlier rows can be inserted into a
            // file of the current version. With any other version the next opening would drop
            // them.
            OpenStore open(old.path());
        }
        {
            RawDatabase rows(old.filePath(kDatabase));
            for (auto row = earlier.cbegin(); row != earlier.cend(); ++row)
                QVERIFY(rows.exec("INSERT INTO accounts VALUES (?, ?)", {row.key(), row.value()}));
        }
        // No accountsVersion row was written to this file, so the records are reported on the
        // strength of the rows alone.
        OpenStore open(old.path());
        QCOMPARE(jsonTexts(open.recorder.accounts), jsonTexts(accounts));
        QCOMPARE(open.recorder.accounts.value(talk::userJid("anna")).phones(), accounts.first().phones());
    }

    // A damaged row between good ones, in short lists and in long ones read in parts: the
    // decoding state a thread keeps from row to row carries nothing of the damage over.
    void damagedRowsLeaveTheNextRowsIntact_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        // Seven kinds with two counts each give 14 rows. The short list has one damaged row; the
        // long one has many, spread over the parts.
        for (const char* kind : {"ciphertext flipped", "last block cut", "deflate stream cut", "deflate stream garbled",
                                 "claims a huge length", "not Base64", "JSON cut"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, 3 rows").arg(kind))) << QString(kind) << 3;
            QTest::newRow(qPrintable(QStringLiteral("%1, 150 rows").arg(kind))) << QString(kind) << 150;
        }
    }

    void damagedRowsLeaveTheNextRowsIntact()
    {
        QFETCH(QString, kind);
        QFETCH(int, count);
        QTemporaryDir root;
        QList<Backend::Account> good;
        {
            OpenStore open(root.path());
        }
        {
            RawDatabase raw(root.filePath(kDatabase));
            StreamCipherEncryption encryptor(StreamCipherEncryption::Encrypt, StreamCipherEncryption::BlowfishCbc);
            const QList<Backend::Account> shapes = fixtureAccounts();
            for (int i = 0; i < count; ++i) {
                // The shapes repeat every four rows, so each record gets a user name of its own;
                // otherwise the inserts would collide on the primary key.
                Backend::Account record = shapes.at(i % shapes.size());
                record.setUsername(talk::userJid(QStringLiteral("user%1").arg(i)));
                // Every other row is damaged, each between two good ones.
                const bool damaged = i % 2 == 1 && i + 1 < count;
                // With 3 rows only number 1 is damaged. With 150 rows the odd numbers from 1 to
                // 147 are, which makes 74 damaged and 76 good, as number 149 has no good row after
                // it.
                const QByteArray value = damaged ? damagedValue(kind, record) : encryptor.encrypt(record.toBinaryData());
                QVERIFY(raw.exec("INSERT INTO accounts VALUES (?, ?)", {record.username(), value}));
                if (!damaged)
                    good << record;
            }
        }
        NuvvTest::LogCapture log;
        OpenStore open(root.path());
        QHash<QString, Backend::Account> got = open.recorder.accounts;
        QHash<QString, Backend::Account> intact;
        // take() removes each good record from what was read, so the rest can only come from
        // damaged rows. A good record that was lost gives a default-made account here and fails
        // the comparison below.
        for (const Backend::Account& record : qAsConst(good))
            intact.insert(record.username(), got.take(record.username()));
        QCOMPARE(jsonTexts(intact), jsonTexts(good));
        // What is left is the damaged rows, read as one record of nothing.
        QCOMPARE(got.size(), 1);
        QVERIFY(got.cbegin().value().firstName().isEmpty());
        QVERIFY(got.cbegin().value().phones().isEmpty());
    }

    // The record's stored form, enciphered with the program key; the key in clear.
    void storedValuesAreEnciphered()
    {
        QTemporaryDir root;
        const Backend::Account bob = account("bob", "Bobbington");
        {
            OpenStore open(root.path());
            open.store.updateOwnAccount(ownAccount("alice", "secret-session-token"));
            open.store.updateAccounts({bob}, 1);
        }
        // Reads the raw bytes after the store is closed. Finding the key in clear first shows that
        // the account really is in these bytes, without which the two checks for absent text would
        // prove little. "Bobbington" is not part of the key, so it can only come from the record.
        QFile file(root.filePath(kDatabase));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains(talk::userJid("bob").toUtf8()));
        QVERIFY(!bytes.contains("secret-session-token"));
        QVERIFY(!bytes.contains("Bobbington"));

        const QByteArray stored = RawDatabase(root.filePath(kDatabase)).value("SELECT metaInfo FROM accounts").toByteArray();
        StreamCipherEncryption decryptor(StreamCipherEncryption::Decrypt, StreamCipherEncryption::BlowfishCbc);
        QCOMPARE(decryptor.decrypt(stored), bob.toBinaryData());
    }

    void requestsReportOnlyWhatIsThere()
    {
        QTemporaryDir root;
        OpenStore open(root.path());
        Recorder& got = open.recorder;
        // Removes the "initialized" from opening, so the lists below hold only answers to the
        // requests.
        got.events.clear();

        open.store.requestAccounts();
        open.store.requestOwnAccount();
        open.store.requestCallRatesInfo();
        open.store.requestPaidCallHistory();
        QCOMPARE(got.events, QStringList());

        // A version alone is something to report; an empty tag with no records is not.
        open.store.updateAccounts({}, 5);
        open.store.updateCallRatesInfo({}, QByteArray());
        open.store.requestAccounts();
        open.store.requestCallRatesInfo();
        QCOMPARE(got.events, QStringList{"accounts"});
        QVERIFY(got.accounts.isEmpty());
        QCOMPARE(got.accountsVersion, 5ull);

        open.store.updateCallRatesInfo({callRate("DE", 0.1)}, QByteArray());
        open.store.requestCallRatesInfo();
        // Records without a tag are reported as well. So a list is left out only when it has
        // neither records nor a marker.
        QCOMPARE(got.events, (QStringList{"accounts", "callRates"}));
        QCOMPARE(got.callRates.keys(), QStringList{"DE"});
        QVERIFY(got.callRatesETag.isEmpty());
    }

    void updatesAddAndReplaceButNeverDelete()
    {
        QTemporaryDir root;
        OpenStore open(root.path());
        open.store.updateAccounts({account("a", "A1"), account("b", "B1")}, 1);
        // Covers a replacement across two updates and a duplicate within one: b goes from B1 to
        // B2, c is given as C2 and then C3 and keeps the last, and a is kept although the second
        // list does not mention it.
        open.store.updateAccounts({account("b", "B2"), account("c", "C2"), account("c", "C3")}, 2);
        open.store.requestAccounts();

        const Recorder& got = open.recorder;
        QCOMPARE(got.accountsVersion, 2ull);
        QCOMPARE(got.accounts.size(), 3);
        QCOMPARE(got.accounts.value(talk::userJid("a")).firstName(), QString("A1"));
        QCOMPARE(got.accounts.value(talk::userJid("b")).firstName(), QString("B2"));
        QCOMPARE(got.accounts.value(talk::userJid("c")).firstName(), QString("C3"));
        QCOMPARE(RawDatabase(root.filePath(kDatabase)).column("SELECT id FROM accounts").size(), 3);
    }

    // A list update is all or nothing, its version included.
    void failureInTheMiddleOfAListLeavesNothing_data()
    {
        QTest::addColumn<QString>("trigger");
        // In the list used below FR comes after DE and AT, so two rows have already been written
        // when the trigger refuses.
        QTest::newRow("third row") << QString("CREATE TRIGGER refuse BEFORE INSERT ON countries "
                                              "WHEN NEW.id = 'FR' BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // Here all four countries are written and only the marker after them is refused. The cast
        // is needed because the tag is stored as a blob, and SQLite never finds a blob equal to a
        // text.
        QTest::newRow("version marker") << QString("CREATE TRIGGER refuse BEFORE INSERT ON metaInfo "
                                                   "WHEN NEW.key = 'countriesVersion' "
                                                   "AND CAST(NEW.value AS TEXT) = 'new' "
                                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    void failureInTheMiddleOfAListLeavesNothing()
    {
        QFETCH(QString, trigger);
        QTemporaryDir root;
        OpenStore open(root.path());
        // Written before the trigger exists, as the state that must still be there after the
        // refused update.
        open.store.updateCountriesInfo({country("DE", "Germany")}, "old");
        QVERIFY(RawDatabase(root.filePath(kDatabase)).exec(trigger));

        NuvvTest::LogCapture log;
        open.store.updateCountriesInfo({country("DE", "Deutschland"), country("AT", "Austria"), country("FR", "France"),
                                        country("IT", "Italy")},
                                       "new");
        // One refused row gives one reported error and one critical log line for the whole update,
        // with the trigger's own message passed through.
        QCOMPARE(open.recorder.errors.size(), 1);
        QCOMPARE(open.recorder.errors.first().code(), 19);
        QVERIFY(open.recorder.errors.first().message().contains("refused"));
        QCOMPARE(log.messages().filter(QRegularExpression("^critical: updateCountriesInfo failed")).size(), 1);

        RawDatabase raw(root.filePath(kDatabase));
        // AT must be gone, and DE must again be "Germany" and not "Deutschland": undoing the
        // update has to restore replaced rows as well as remove added ones.
        QCOMPARE(raw.column("SELECT id FROM countries"), QStringList{"DE"});
        QCOMPARE(raw.metaInfo("countriesVersion").toByteArray(), QByteArray("old"));
        open.store.requestCountriesInfo();
        QCOMPARE(open.recorder.countries.value("DE").name(), QString("Germany"));
        QCOMPARE(open.recorder.countriesETag, QByteArray("old"));
    }

    // A long list's later parts are still being made when a row fails early: nothing is
    // written, and the parts left behind end on their own.
    void failureEarlyInALongListLeavesNothing()
    {
        QTemporaryDir root;
        OpenStore open(root.path());
        open.store.updateAccounts({account("kept", "Kept")}, 1);
        QList<Backend::Account> accounts;
        for (int i = 0; i < 2000; ++i)
            accounts << account(QStringLiteral("user%1").arg(i), QStringLiteral("First %1").arg(i));
        // Refuses the 71st of 2000 rows, early enough for much of the list to be unprepared, yet
        // with 70 rows already written that must be rolled back.
        QVERIFY(RawDatabase(root.filePath(kDatabase))
                    .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON accounts WHEN NEW.id = '%1' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                              .arg(talk::userJid("user70"))));

        open.store.updateAccounts(accounts, 2);
        QCOMPARE(open.recorder.errors.size(), 1);
        QVERIFY(open.recorder.errors.first().message().contains("refused"));
        // A caller may let go of its list as soon as the update returns, so parts still in work
        // must not depend on this variable.
        accounts.clear();

        RawDatabase raw(root.filePath(kDatabase));
        QCOMPARE(raw.column("SELECT id FROM accounts"), QStringList{talk::userJid("kept")});
        QCOMPARE(raw.metaInfo("accountsVersion").toInt(), 1);
    }

    void paidCallHistoryRemoval()
    {
        QTemporaryDir root;
        OpenStore open(root.path());
        Recorder& got = open.recorder;
        open.store.updatePaidCallHistory({callEvent("c1", 1), callEvent("c2", 2), callEvent("c3", 3)});
        // The events differ from the stored ones in their second value, 0 instead of 1, so c1 is
        // found by its id alone. An id that was never stored is passed over without an error.
        open.store.removePaidCallHistory({callEvent("c1", 0), callEvent("never-stored", 0)});
        got.events.clear();
        open.store.requestPaidCallHistory();
        QCOMPARE(got.events, QStringList{"paidCallHistory"});
        QStringList ids;
        for (const EventStorage::Event& event : got.paidCallHistory)
            ids << event.id();
        ids.sort();
        QCOMPARE(ids, (QStringList{"c2", "c3"}));

        // Once the last event is gone a request reports nothing, so the event list still has the
        // single entry from before.
        open.store.removePaidCallHistory({callEvent("c2", 0), callEvent("c3", 0)});
        open.store.removePaidCallHistory({callEvent("gone", 0)});
        open.store.requestPaidCallHistory();
        QCOMPARE(got.events, QStringList{"paidCallHistory"});
        QVERIFY(got.errors.isEmpty());
    }

    void ownAccountIsOneMetaInfoRow()
    {
        QTemporaryDir root;
        OpenStore open(root.path());
        Recorder& got = open.recorder;
        open.store.requestOwnAccount();
        QCOMPARE(got.events, QStringList{"initialized"});

        open.store.updateOwnAccount(ownAccount("alice", "t1"));
        // The second update must replace the first one's row: the key list at the end has one
        // "ownAccount" beside "version", and the token read back is "t2".
        const Backend::OwnAccount second = ownAccount("alice", "t2");
        open.store.updateOwnAccount(second);
        open.store.requestOwnAccount();
        QCOMPARE(got.events, (QStringList{"initialized", "ownAccount"}));
        QCOMPARE(got.ownAccount.toJson(), throughStoredForm(second).toJson());
        QCOMPARE(got.ownAccount.token(), QString("t2"));
        QCOMPARE(RawDatabase(root.filePath(kDatabase)).column("SELECT key FROM metaInfo"),
                 (QStringList{"ownAccount", "version"}));
    }

    void nothingHappensWhileClosed()
    {
        QTemporaryDir root;
        SqliteLocalStorage store;
        Recorder got(&store);
        // Gathers the updates, the removal and the requests in one place because they run twice:
        // once on a store never opened, once on a store closed again. A new operation on the store
        // belongs in here as well.
        auto everything = [&store] {
            store.updateOwnAccount(ownAccount("alice", "t"));
            store.updateAccounts({account("bob", "Bob")}, 1);
            store.updateAvatars({avatar("bob", "e")}, 1);
            store.updateCallRatesInfo({callRate("DE", 1)}, "e");
            store.updateCountriesInfo({country("DE", "Germany")}, "e");
            store.updateLanguagesInfo({language("de", "Deutsch")}, "e");
            store.updatePaidCallHistory({callEvent("c", 1)});
            store.removePaidCallHistory({callEvent("c", 1)});
            store.requestOwnAccount();
            store.requestAccounts();
            store.requestAvatars();
            store.requestCallRatesInfo();
            store.requestCountriesInfo();
            store.requestLanguagesInfo();
            store.requestPaidCallHistory();
        };
        everything();
        QCOMPARE(got.events, QStringList());

        store.initStorage(kDatabase, root.path());
        store.closeStorage();
        // Opening and closing report events of their own, which would hide whether the calls after
        // them stay silent.
        got.events.clear();
        everything();
        QCOMPARE(got.events, QStringList());

        // Nothing of it reached the file either.
        OpenStore open(root.path());
        // Had an update slipped through, opening would report its list ahead of "initialized".
        QCOMPARE(open.recorder.events, QStringList{"initialized"});
    }

    void emptyKeyIsStoredUnderTheEmptyId()
    {
        QTemporaryDir root;
        OpenStore open(root.path());
        NuvvTest::LogCapture log;
        open.store.updateCountriesInfo({country("", "Nowhere")}, "e");
        // An empty key is logged as critical but not refused: the record is stored and comes back
        // under the empty id.
        QCOMPARE(log.messages().filter("critical: Storing a record of type 47 under an empty key").size(), 1);
        QCOMPARE(RawDatabase(root.filePath(kDatabase)).column("SELECT id FROM countries"), QStringList{""});
        open.store.requestCountriesInfo();
        QCOMPARE(open.recorder.countries.keys(), QStringList{""});
        QCOMPARE(open.recorder.countries.value("").name(), QString("Nowhere"));
    }

    // Rows that do not decipher: a record still comes back, empty and under the empty
    // key, an event as an empty event, the own account not at all.
    void rowsThatDoNotDecipher()
    {
        QTemporaryDir root;
        {
            OpenStore open(root.path());
        }
        {
            RawDatabase raw(root.filePath(kDatabase));
            // Five bytes do not make up one whole Blowfish block, so none of these three values
            // can be deciphered.
            QVERIFY(raw.exec("INSERT INTO languages VALUES ('de', x'0102030405')"));
            QVERIFY(raw.exec("INSERT INTO callsHistory VALUES ('c1', x'0102030405')"));
            QVERIFY(raw.exec("INSERT INTO metaInfo VALUES ('ownAccount', x'0102030405')"));
        }
        NuvvTest::LogCapture log;
        OpenStore open(root.path());
        const Recorder& got = open.recorder;
        QCOMPARE(got.events, (QStringList{"languages", "paidCallHistory", "initialized"}));
        QCOMPARE(got.languages.size(), 1);
        // The key in the result comes from the record's content and not from the row's id, which
        // is why the row "de" turns up under the empty key.
        QCOMPARE(got.languages.keys(), QStringList{""});
        QVERIFY(got.languages.cbegin().value().name().isEmpty());
        QCOMPARE(got.paidCallHistory.size(), 1);
        QCOMPARE(got.paidCallHistory.first().type(), 0);
        QVERIFY(got.errors.isEmpty());
        // The damaged row is named, not the empty record made of it.
        QVERIFY(log.messages().contains("critical: Could not decipher the record \"de\""));
        QVERIFY(log.messages().contains("critical: meta info decryption error"));
        QVERIFY(log.messages().contains("critical: Could not decipher the own account"));
    }

    void damagedFileIsReportedAndRecreated()
    {
        QTemporaryDir root;
        // 31 characters repeated 200 times make 6200 bytes of plain text, so the file is neither
        // empty, which SQLite would accept as a new database, nor does it start with SQLite's
        // header.
        writeFile(root.filePath(kDatabase), QByteArray("this is no database, only text ").repeated(200));

        SqliteLocalStorage store;
        Recorder got(&store);
        store.initStorage(kDatabase, root.path());
        // The store only reports the damage and stays uninitialised; it does not replace the file
        // unasked. That decision is left to the caller, who can tell the case by
        // isDatabaseCorrupted().
        QCOMPARE(got.events, QStringList{"error 26"});
        QVERIFY(got.errors.first().isDatabaseCorrupted());
        QVERIFY(!store.isInitialized());

        // Takes no arguments, so the store must still know the name and folder from the failed
        // initStorage(). It reports "closed" before "initialized", and the result is a file of the
        // current version.
        store.recreateStorage();
        QCOMPARE(got.events, (QStringList{"error 26", "closed", "initialized"}));
        QVERIFY(store.isInitialized());
        QCOMPARE(RawDatabase(root.filePath(kDatabase)).metaInfo("version").toInt(), 16);
    }

    // The user name is outside input: whatever it holds, the file stays in its folder.
    void userNamesThatAreNoFileNames_data()
    {
        // Covers separators that lead out of the folder or into one below it, a name made only of
        // dots, and a path that ignores the folder altogether.
        QTest::addColumn<QString>("userName");
        QTest::newRow("parent folder") << QString("../../evil");
        QTest::newRow("sub folder") << QString("a/b");
        QTest::newRow("dots") << QString("..");
        QTest::newRow("absolute") << QString("/tmp/evil");
    }

    void userNamesThatAreNoFileNames()
    {
        QFETCH(QString, userName);
        QTemporaryDir root;
        // This folder does not exist yet; opening the store has to create it.
        const QString history = root.filePath("History");
        OpenStore open(history, userName + ".db");
        QCOMPARE(open.recorder.events, QStringList{"initialized"});

        const QStringList files = QDir(history).entryList(QDir::Files | QDir::Hidden);
        // Two of the names would lead outside the temporary folder, where the search below does
        // not look. This count catches them: a file that went elsewhere would leave the history
        // folder empty.
        QCOMPARE(files.size(), 1);
        QVERIFY(QFileInfo(open.store.databaseFilePath()).absolutePath() == QFileInfo(history).absoluteFilePath());
        // Searches the whole temporary folder, so a file beside the history folder or in a new
        // folder below it shows up as a second entry or under another path.
        QDirIterator all(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList everywhere;
        while (all.hasNext())
            everywhere << all.next();
        QCOMPARE(everywhere, QStringList{QDir(history).filePath(files.first())});
    }
};

NUVV_TEST_GUILESS_MAIN(TestSqliteLocalStorage)
#include "tst_sqlitelocalstorage.moc"
