/*
 * Exercises SqliteStorage against real SQLite database files in temporary folders. A typical test
 * makes a QTemporaryDir and a store, calls createConnection(), and only then runs statements,
 * because the store has no database to work on before that. Statements take two routes: through a
 * QSqlQuery with execQuery() and the helpers built on it, or straight to SQLite with
 * selectTextAndBytes() and TextAndBytesStatement. Several tests run both routes on the same data
 * and require equal results, error codes and retry counts. Failures are produced on demand by an
 * SQL function registered on the driver's own connection handle.
 */
#include "testmain.h"

#include "storage/sqlitestorage.h"
#include "storage/storageerror.h"

#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

using EventStorage::Error;

// Lets the bindings travel through QVariant, which Qt Test needs for addColumn() and QFETCH() in
// selectBuildsItsStatement().
Q_DECLARE_METATYPE(SqliteStorage::Bindings)

namespace {

// A failed open marks the running test as failed, but QVERIFY2 returns from this helper only, so
// the caller goes on to its next line. WriteOnly truncates, so writing a name a second time
// replaces its content.
void writeFile(const QString& path, const QByteArray& content = "x")
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// Lists names only, without folders. Hidden files must be asked for explicitly or ".hidden" would
// be missing from the clean-up test, and the explicit sort gives a fixed order to compare with.
QStringList filesIn(const QString& directory)
{
    QStringList files = QDir(directory).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

// Gives the raw connection behind a Qt database, or null when the driver's handle is invalid or of
// another type. The driver keeps ownership, so callers must not close it. The sqlite3 functions
// called here act on the driver's connection, which requires that both use the same SQLite
// library.
sqlite3* handleOf(const QSqlDatabase& database)
{
    const QVariant handle = database.driver()->handle();
    // The type name is checked first because the cast below is unchecked. The variant holds the
    // pointer itself, so constData() is the address of a sqlite3* and has to be dereferenced once.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// An SQL function "flaky()" that fails with a chosen result code a chosen number of
// times, then returns 1; counts its calls.
struct FlakyFunction
{
    // Number of leading calls that fail. Since it is compared with the running total in calls, a
    // second round needs calls set back to 0 as well.
    int failures = 0;
    int code = SQLITE_ERROR;
    int calls = 0;

    // Static because SQLite takes a plain function pointer. The object arrives through the user
    // data pointer given at registration, so it has to outlive every statement that calls the
    // function.
    static void call(sqlite3_context* context, int, sqlite3_value**)
    {
        auto* self = static_cast<FlakyFunction*>(sqlite3_user_data(context));
        // The call is counted before the comparison: with failures = 3, calls 1 to 3 report the
        // code and call 4 returns 1.
        if (++self->calls <= self->failures) {
            sqlite3_result_error_code(context, self->code);
            return;
        }
        sqlite3_result_int(context, 1);
    }
};

} // namespace

// The slots share no member state, so a test does not depend on another having run before it. A
// slot whose name ends in _data supplies the rows for the slot of the same name.
class TestSqliteStorage : public QObject
{
    Q_OBJECT

private slots:
    // A code of -1 means that no code is set. Either a message or a code is enough to make an
    // error, as the second and third rows show. Transient and corrupted are independent flags: an
    // error may have one, both or neither.
    void errorClassification_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<bool>("isTransient");
        QTest::addColumn<bool>("isCorrupted");

        QTest::newRow("success") << QString() << -1 << false << false << false;
        QTest::newRow("message only") << "failed" << -1 << true << false << false;
        QTest::newRow("code only") << QString() << 1 << true << false << false;
        QTest::newRow("nomem") << "m" << 7 << true << true << false;
        QTest::newRow("ioerr") << "m" << 10 << true << true << false;
        // The low byte of an extended SQLite code is its primary code: 522 = 2 * 256 + 10, so this
        // has to be classed like the plain 10 above.
        QTest::newRow("ioerr short read (extended)") << "m" << 522 << true << true << false;
        QTest::newRow("corrupt") << "m" << 11 << true << false << true;
        QTest::newRow("cantopen is both") << "m" << 14 << true << true << true;
        QTest::newRow("auth") << "m" << 23 << true << false << true;
        QTest::newRow("format") << "m" << 24 << true << false << true;
        QTest::newRow("notadb") << "m" << 26 << true << false << true;
        QTest::newRow("constraint") << "m" << 19 << true << false << false;
        // A busy database is an error but not a transient one, which is why the retry tests below
        // expect a single call for it.
        QTest::newRow("busy") << "m" << 5 << true << false << false;
    }

    void errorClassification()
    {
        QFETCH(QString, message);
        QFETCH(int, code);
        const Error error(message, code);
        QTEST(error.isError(), "isError");
        QTEST(error.isTransient(), "isTransient");
        QTEST(error.isDatabaseCorrupted(), "isCorrupted");
        QVERIFY(!Error().isError());
    }

    // None of a, b and c exists beforehand, so the whole chain of folders has to be made before
    // SQLite can open a file in it.
    void connectionCreatesFolderAndOpensNamedFile()
    {
        QTemporaryDir root;
        const QString folder = root.filePath("a/b/c");
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("settings.db", folder).isError());
        QVERIFY(storage.isConnected());
        QVERIFY(QFileInfo(folder).isDir());

        QSqlQuery query(storage.database());
        // Creating a table makes SQLite write to the database, so the check on the file does not
        // depend on when an opened but unused database appears on disk.
        QVERIFY(!storage.execQuery(query, "CREATE TABLE t (x)").isError());
        QVERIFY(QFileInfo::exists(folder + "/settings.db"));
        QCOMPARE(storage.databaseFilePath(), QDir::toNativeSeparators(folder + "/settings.db"));
    }

    // Letters, digits and the characters - . _ ~ stay as they are; other characters become the
    // percent codes of their UTF-8 bytes, so "ü" gives two codes. Because a slash turns into %2F,
    // "../up/x.db" is one file name and cannot lead out of the folder.
    void fileNameIsPercentEncoded_data()
    {
        QTest::addColumn<QString>("databaseName");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("at sign") << "user@example.com.db" << "user%40example.com.db";
        QTest::newRow("slash stays inside the folder") << "../up/x.db" << "..%2Fup%2Fx.db";
        QTest::newRow("unreserved kept") << "A-z_0.9~.db" << "A-z_0.9~.db";
        QTest::newRow("utf-8 bytes") << QString::fromUtf8("ü.db") << "%C3%BC.db";
    }

    void fileNameIsPercentEncoded()
    {
        QFETCH(QString, databaseName);
        QFETCH(QString, fileName);
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection(databaseName, root.path()).isError());
        QSqlQuery query(storage.database());
        QVERIFY(!storage.execQuery(query, "CREATE TABLE t (x)").isError());
        // The whole listing is compared, so the test also fails if a second file, such as a
        // journal, is left beside the database.
        QCOMPARE(filesIn(root.path()), QStringList{fileName});
    }

    // Stray files go; databases, SQLite's companions of them and hidden files stay.
    void cleanUpKeepsDatabasesAndTheirCompanions()
    {
        QTemporaryDir root;
        // The companions of "other.db" stay although "other.db" itself is absent: the name alone
        // decides. "plain" and "plain-journal" stay because createConnection() is asked to open
        // "plain".
        const QStringList kept = {".hidden",          "a.db",          "other.db-journal", "other.db-shm",
                                  "other.db-wal",     "plain",         "plain-journal",    "z.db"};
        // Near misses of the rule. "c.DB" shows that the ending is matched with its case,
        // "x.db.bak" that ".db" must come at the end, and "notes-journal" that a companion needs a
        // database name in front of its suffix.
        const QStringList removed = {"b.txt", "c.DB", "notes-journal", "settings.zb", "x.db.bak"};
        for (const QString& name : kept + removed)
            writeFile(root.filePath(name));

        // "plain" is the database being opened, though its name lacks ".db".
        SqliteStorage storage;
        // Replaces the "x" written by the loop with nothing, because SQLite takes an empty file
        // for a new database but would reject one holding a stray byte. The other files may keep
        // their "x", as they are not opened.
        writeFile(root.filePath("plain"), QByteArray());
        QVERIFY(!storage.createConnection("plain", root.path()).isError());
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(filesIn(root.path()), expected);
    }

    // A second createConnection() on a connected store reports success but changes nothing: the
    // first file stays open, its path is still the one reported, and the folder is not cleaned
    // again.
    void secondConnectionLeavesFolderAlone()
    {
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("one.db", root.path()).isError());
        // Written after the first connection on purpose, since the clean-up done there would
        // already have removed a .txt file.
        writeFile(root.filePath("stray.txt"));
        QVERIFY(!storage.createConnection("two.db", root.path()).isError());
        QVERIFY(QFileInfo::exists(root.filePath("stray.txt")));
        QCOMPARE(storage.databaseFilePath(), QDir::toNativeSeparators(root.filePath("one.db")));
    }

    // A failed open leaves nothing registered, so the next attempt really opens.
    void failedOpenCanBeRetried()
    {
        QTemporaryDir root;
        // A regular file stands where a folder is needed, so "blocker/inside" cannot be created
        // and the open has to fail, whatever permissions the test runs with.
        writeFile(root.filePath("blocker"));
        const QString folder = root.filePath("blocker/inside");
        SqliteStorage storage;

        const Error error = storage.createConnection("x.db", folder);
        // 14 is SQLITE_CANTOPEN, which shows that the failure to make the folder surfaces as
        // SQLite's own error for the open.
        QCOMPARE(error.code(), 14);
        QVERIFY(!error.message().isEmpty());
        QVERIFY(!QSqlDatabase::contains(storage.connectionName()));
        QVERIFY(!storage.isConnected());
        // The path is known even though the open failed, so a caller can still name the file
        // concerned.
        QCOMPARE(storage.databaseFilePath(), QDir::toNativeSeparators(folder + "/x.db"));

        // With the blocking file gone the same store object is tried again with the same
        // arguments; nothing else is reset in between.
        QVERIFY(QFile::remove(root.filePath("blocker")));
        QVERIFY(!storage.createConnection("x.db", folder).isError());
        QVERIFY(storage.isConnected());
    }

    // Closing has to remove the connection from Qt's global registry as well as close it, and must
    // leave the store able to open the same file again.
    void closeUnregistersAndReopens()
    {
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        storage.closeDatabase();
        QVERIFY(!QSqlDatabase::contains(storage.connectionName()));
        QVERIFY(!storage.isConnected());
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        QVERIFY(storage.isConnected());
    }

    void destroyedStoreUnregistersItsConnection()
    {
        QTemporaryDir root;
        QString name;
        {
            SqliteStorage storage;
            QVERIFY(!storage.createConnection("x.db", root.path()).isError());
            // The name is copied out because the check must run after the inner scope has
            // destroyed the store.
            name = storage.connectionName();
        }
        QVERIFY(!QSqlDatabase::contains(name));
    }

    // One first attempt and up to three retries make at most four calls. Three failures therefore
    // still end in success on call 4, with -1 for no error, while a fourth failure uses up the
    // attempts and its code is returned. Codes that are not transient stop after the first call,
    // however many failures are left.
    void transientFailuresAreRetriedThreeTimes_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("expectedCode");
        QTest::addColumn<int>("expectedCalls");

        QTest::newRow("ioerr three times") << 3 << SQLITE_IOERR << -1 << 4;
        QTest::newRow("ioerr four times") << 4 << SQLITE_IOERR << SQLITE_IOERR << 4;
        QTest::newRow("nomem once") << 1 << SQLITE_NOMEM << -1 << 2;
        QTest::newRow("cantopen twice") << 2 << SQLITE_CANTOPEN << -1 << 3;
        QTest::newRow("constraint not retried") << 1 << SQLITE_CONSTRAINT << SQLITE_CONSTRAINT << 1;
        QTest::newRow("busy not retried") << 5 << SQLITE_BUSY << SQLITE_BUSY << 1;
    }

    // Drives the retry in execQuery() with a function that fails on demand, so the number of
    // attempts can be read from flaky.calls.
    void transientFailuresAreRetriedThreeTimes()
    {
        QFETCH(int, failures);
        QFETCH(int, code);
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        sqlite3* handle = handleOf(storage.database());
        QVERIFY(handle);
        FlakyFunction flaky;
        flaky.failures = failures;
        flaky.code = code;
        // Registered on the driver's own connection, as SQL functions belong to one connection. No
        // destructor callback is passed because flaky is a local of the test. The function is not
        // flagged as deterministic, so SQLite has no leave to reuse an earlier result.
        QCOMPARE(sqlite3_create_function_v2(handle, "flaky", 0, SQLITE_UTF8, &flaky, &FlakyFunction::call, nullptr,
                                            nullptr, nullptr),
                 SQLITE_OK);

        QSqlQuery query(storage.database());
        const Error error = storage.execQuery(query, "SELECT flaky()");
        QTEST(error.code(), "expectedCode");
        QTEST(flaky.calls, "expectedCalls");
        // A row exists only if the last attempt succeeded. The 1 read here is the function's
        // normal return value, so a retried statement still delivers its result.
        if (!error.isError()) {
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 1);
        }
    }

    // The two ways that bypass the driver retry as execQuery() does.
    void directReadsAndWritesRetryTransientFailures_data() { transientFailuresAreRetriedThreeTimes_data(); }

    // Runs the rows of the previous test against the two direct routes, first a read and then a
    // write, with the function armed anew for each.
    void directReadsAndWritesRetryTransientFailures()
    {
        QFETCH(int, failures);
        QFETCH(int, code);
        QFETCH(int, expectedCalls);
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        sqlite3* handle = handleOf(storage.database());
        FlakyFunction flaky;
        // Only the code is set for now. failures stays 0 until the table exists and is then set
        // right before each part.
        flaky.code = code;
        QCOMPARE(sqlite3_create_function_v2(handle, "flaky", 0, SQLITE_UTF8, &flaky, &FlakyFunction::call, nullptr,
                                            nullptr, nullptr),
                 SQLITE_OK);
        QSqlQuery create(storage.database());
        QVERIFY(!storage.execQuery(create, "CREATE TABLE t (key TEXT, value BLOB)").isError());

        flaky.failures = failures;
        QStringList keys;
        Error error = storage.selectTextAndBytes(
            "SELECT 'k', flaky()",
            [&keys](const char* key, int keyBytes, const char*, int) { keys << QString::fromUtf8(key, keyBytes); });
        QTEST(error.code(), "expectedCode");
        QCOMPARE(flaky.calls, expectedCalls);
        // The callback must see the row once, from the attempt that succeeded. A row handed over
        // by a failed attempt, or twice, would show up as extra entries in keys.
        QCOMPARE(keys, error.isError() ? QStringList() : QStringList{"k"});

        flaky.failures = failures;
        // Without this the count would carry on from the read. In the row with three failures it
        // stands at 4, so the next call would be number 5, past the limit of 3: nothing would fail
        // and the count would be wrong.
        flaky.calls = 0;
        // The function sits in the WHERE clause, so it runs when the statement is executed and not
        // when it is prepared; that is why error() must be clear at first. Its result 1 lets
        // exactly one row through.
        SqliteStorage::TextAndBytesStatement insert(storage, "INSERT INTO t (key, value) SELECT ?, ? WHERE flaky()");
        QVERIFY(!insert.error().isError());
        error = insert.run("k", "v");
        QTEST(error.code(), "expectedCode");
        QCOMPARE(flaky.calls, expectedCalls);
        QSqlQuery rows(storage.database());
        QVERIFY(!storage.execQuery(rows, "SELECT count(*) FROM t").isError());
        QVERIFY(rows.next());
        // Failed attempts must leave nothing behind: one row after a success, even one reached by
        // retries, and none after a final failure.
        QCOMPARE(rows.value(0).toInt(), error.isError() ? 0 : 1);
    }

    // Rows read straight from SQLite read as the driver hands them: text of any stored
    // type for the key, bytes for the value, NULL as a null value.
    void directReadsGiveWhatTheDriverGives()
    {
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        QSqlQuery create(storage.database());
        // key and value have no declared type, so SQLite converts nothing on insert and the
        // literals below keep their own storage types.
        QVERIFY(!storage.execQuery(create, "CREATE TABLE t (n INTEGER PRIMARY KEY, key, value)").isError());
        // Written as SQL literals so that the text fixes the stored type: quoted text, x'' blobs,
        // integers, reals and NULL. The first blob starts with a zero byte, which would cut off a
        // reader that looks for a terminator instead of using the length.
        const QStringList rows = {"'plain', x'00ff10'", "7, 'text value'", "NULL, NULL", "'', x''",
                                  "'grüße ✓', 'ü'", "2.5, 12", "x'6b6579', 1.5"};
        for (const QString& row : rows) {
            QSqlQuery insert(storage.database());
            QVERIFY(!storage.execQuery(insert, "INSERT INTO t (key, value) VALUES (" + row + ")").isError());
        }

        QList<QPair<QString, QByteArray>> direct;
        const Error error = storage.selectTextAndBytes(
            "SELECT key, value FROM t ORDER BY n",
            [&direct](const char* key, int keyBytes, const char* value, int valueBytes) {
                // Builds both values from pointer and length. A null pointer gives a null QString
                // or QByteArray, which keeps NULL apart from empty. The data is copied here, so
                // nothing depends on how long the pointers stay valid.
                direct.append({QString::fromUtf8(key, keyBytes), QByteArray(value, valueBytes)});
            });
        QVERIFY(!error.isError());
        QSqlQuery query(storage.database());
        QVERIFY(!storage.execQuery(query, "SELECT key, value FROM t ORDER BY n").isError());
        QList<QPair<QString, QByteArray>> driver;
        while (query.next())
            driver.append({query.value(0).toString(), query.value(1).toByteArray()});
        // Checked before the loop because at() must not be called beyond the end of direct.
        QCOMPARE(direct.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(direct.at(i).first, driver.at(i).first);
            // Compared separately because Qt treats a null string and an empty one as equal, so
            // the line above could not tell NULL from ''.
            QCOMPARE(direct.at(i).first.isNull(), driver.at(i).first.isNull());
            // The driver gives the digits of a real its own way; only the bytes of others count.
            if (!rows.at(i).endsWith("1.5"))
                QCOMPARE(direct.at(i).second, driver.at(i).second);
            // This holds for the real number as well: its digits may differ, but it must not come
            // out as null.
            QCOMPARE(direct.at(i).second.isNull(), driver.at(i).second.isNull());
        }
    }

    // Values bound straight to SQLite are stored as the driver stores them.
    void directWritesStoreWhatTheDriverStores()
    {
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        QSqlQuery create(storage.database());
        // Both tables have the same columns and types, so any difference found later comes from
        // the way the values were bound.
        QVERIFY(!storage.execQuery(create, "CREATE TABLE direct (n INTEGER PRIMARY KEY, key TEXT, value BLOB)")
                     .isError());
        QVERIFY(!storage.execQuery(create, "CREATE TABLE driver (n INTEGER PRIMARY KEY, key TEXT, value BLOB)")
                     .isError());
        // The pairs cover a zero byte inside a blob, null against empty, text beyond ASCII
        // including a character that takes two UTF-16 units, and text that looks like SQL. The
        // explicit length 3 keeps the bytes after the zero.
        const QList<QPair<QString, QByteArray>> values = {{"k", QByteArray("\0v\xff", 3)},
                                                          {QString(), QByteArray()},
                                                          {"", QByteArray("")},
                                                          {QString::fromUtf8("grüße ✓ 😀"), "x"},
                                                          {"x'); DROP TABLE direct; --", "y"}};
        // One prepared statement serves all the rows, so run() has to replace both bindings each
        // time. The null pair comes right after a filled one and would expose values left over
        // from it.
        SqliteStorage::TextAndBytesStatement insert(storage, "INSERT INTO direct (key, value) VALUES (?, ?)");
        for (const auto& value : values) {
            QVERIFY(!insert.run(value.first, value.second).isError());
            QSqlQuery byDriver(storage.database());
            // The statement has bare question marks, so the bindings fill them in the order of the
            // list; key must come before value.
            QVERIFY(!storage.execQuery(byDriver, "INSERT INTO driver (key, value) VALUES (?, ?)",
                                       {{"key", value.first, {}, {}}, {"value", value.second, {}, {}}})
                         .isError());
        }
        // quote() and typeof() turn the stored form into text. NULL, '' and X'' would otherwise
        // all read as an empty string and the comparison would miss a wrong type.
        const QString stored = "SELECT quote(key), typeof(key), quote(value), typeof(value) FROM %1 ORDER BY n";
        QSqlQuery direct(storage.database());
        QVERIFY(!storage.execQuery(direct, stored.arg("direct")).isError());
        QSqlQuery driver(storage.database());
        QVERIFY(!storage.execQuery(driver, stored.arg("driver")).isError());
        int rows = 0;
        for (; driver.next(); ++rows) {
            QVERIFY(direct.next());
            for (int column = 0; column < 4; ++column)
                QCOMPARE(direct.value(column).toString(), driver.value(column).toString());
        }
        // The loop follows the driver's rows, so without this count two empty tables would pass.
        // The check after it catches surplus rows in the other table.
        QCOMPARE(rows, values.size());
        QVERIFY(!direct.next());
    }

    void directFailuresCarrySqliteCodeAndText()
    {
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        QSqlQuery create(storage.database());
        // NOT NULL is spelled out because SQLite accepts NULL in a TEXT primary key otherwise. The
        // table thus offers two ways to fail: a duplicate key and a null key.
        QVERIFY(!storage.execQuery(create, "CREATE TABLE t (key TEXT PRIMARY KEY NOT NULL, value BLOB)").isError());

        int rows = 0;
        const auto count = [&rows](const char*, int, const char*, int) { ++rows; };
        Error error = storage.selectTextAndBytes("SELECT key, value FROM missing", count);
        QCOMPARE(error.code(), SQLITE_ERROR);
        QVERIFY2(error.message().contains("missing"), qPrintable(error.message()));
        QCOMPARE(rows, 0);

        // The constructor cannot return an error, so a failed prepare is kept in error(). run() on
        // such a statement gives the same code instead of executing anything.
        SqliteStorage::TextAndBytesStatement wrong(storage, "INSERT INTO missing VALUES (?, ?)");
        QCOMPARE(wrong.error().code(), SQLITE_ERROR);
        QCOMPARE(wrong.run("k", "v").code(), SQLITE_ERROR);

        SqliteStorage::TextAndBytesStatement insert(storage, "INSERT INTO t (key, value) VALUES (?, ?)");
        QVERIFY(!insert.run("k", "v").isError());
        error = insert.run("k", "again");
        // The plain constraint code is expected, not one of SQLite's extended codes for the kind
        // of constraint; the kind can still be read from the message.
        QCOMPARE(error.code(), SQLITE_CONSTRAINT);
        QVERIFY2(error.message().contains("UNIQUE"), qPrintable(error.message()));
        // A failed row leaves the statement ready for the next one.
        QCOMPARE(insert.run(QString(), "v").code(), SQLITE_CONSTRAINT);
        // The new key goes in after two failed runs, one for a duplicate and one for a null key,
        // so neither leaves the statement stuck.
        QVERIFY(!insert.run("k2", "v").isError());

        // With the connection closed there is no handle to use; both direct routes must return an
        // error, and the callback must not be called.
        storage.closeDatabase();
        QVERIFY(storage.selectTextAndBytes("SELECT 1, 2", count).isError());
        QVERIFY(SqliteStorage::TextAndBytesStatement(storage, "SELECT ?, ?").error().isError());
        QCOMPARE(rows, 0);
    }

    // The table is unknown when the statement is compiled, so the failure comes from preparing.
    // execQuery() has to return that error with SQLite's code and text.
    void prepareFailureIsReturned()
    {
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        QSqlQuery query(storage.database());
        const Error error = storage.execQuery(query, "SELECT * FROM missing");
        QVERIFY(error.isError());
        QCOMPARE(error.code(), SQLITE_ERROR);
        QVERIFY2(error.message().contains("missing"), qPrintable(error.message()));
    }

    // A binding lists column, value, comparison and the word that joins it to the condition before
    // it. The first condition has nothing before it, so its last field stays empty. Values appear
    // in the text as question marks only.
    void selectBuildsItsStatement_data()
    {
        QTest::addColumn<SqliteStorage::Bindings>("bindings");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("keys");

        QTest::newRow("all rows") << SqliteStorage::Bindings{} << "*" << QString() << "SELECT * FROM t"
                                  << QStringList{"a", "b", "global"};
        QTest::newRow("one condition")
            << SqliteStorage::Bindings{{"key", "global", "=", {}}} << "*" << QString()
            << "SELECT * FROM t WHERE key = ?" << QStringList{"global"};
        // Traced on the three rows: key <> "global" leaves a and b, n >= 1 keeps both as they hold
        // 1 and 2, and the descending order gives b, then a.
        QTest::newRow("two conditions and a suffix")
            << SqliteStorage::Bindings{{"key", "global", "<>", {}}, {"n", 1, ">=", "AND"}} << "key, n"
            << "ORDER BY key DESC" << "SELECT key, n FROM t WHERE key <> ? AND n >= ? ORDER BY key DESC"
            << QStringList{"b", "a"};
        QTest::newRow("or") << SqliteStorage::Bindings{{"key", "a", "=", {}}, {"key", "b", "=", "OR"}} << "key"
                            << "ORDER BY key" << "SELECT key FROM t WHERE key = ? OR key = ? ORDER BY key"
                            << QStringList{"a", "b"};
    }

    void selectBuildsItsStatement()
    {
        QFETCH(SqliteStorage::Bindings, bindings);
        QFETCH(QString, columns);
        QFETCH(QString, suffix);
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        QSqlQuery create(storage.database());
        QVERIFY(!storage.execQuery(create, "CREATE TABLE t (key TEXT PRIMARY KEY, n INTEGER)").isError());
        // Inserted neither in ascending nor in descending order of key, so the expected order
        // cannot come about by mere insertion order.
        for (const auto& row : {std::make_pair("global", 0), std::make_pair("a", 1), std::make_pair("b", 2)})
            QVERIFY(!storage.insertOrReplace("t", {{"key", row.first, {}, {}}, {"n", row.second, {}, {}}}).isError());

        QSqlQuery query(storage.database());
        QVERIFY(!storage.select(query, "t", bindings, columns, suffix).isError());
        // Compares the exact text, so stray spaces count: with no bindings and no suffix the
        // statement must end at the table name.
        QTEST(query.lastQuery(), "statement");
        QStringList keys;
        while (query.next())
            keys << query.value("key").toString();
        // SQLite promises no order without ORDER BY, so the keys are sorted before comparing. With
        // a suffix the order is part of what is tested and stays untouched.
        if (suffix.isEmpty())
            keys.sort();
        QTEST(keys, "keys");
    }

    void insertOrReplaceAndRemove()
    {
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        QSqlQuery create(storage.database());
        QVERIFY(!storage.execQuery(create, "CREATE TABLE t (key TEXT PRIMARY KEY, value BLOB)").isError());

        // Values are bound, never part of the statement.
        const QString hostile = "x'); DROP TABLE t; --";
        QVERIFY(!storage.insertOrReplace("t", {{"key", "k", {}, {}}, {"value", hostile, {}, {}}}).isError());
        // Uses the key of the row above, so it must replace that row. The explicit length 3 keeps
        // the leading zero byte in the value.
        QVERIFY(!storage.insertOrReplace("t", {{"key", "k", {}, {}}, {"value", QByteArray("\0v2", 3), {}, {}}})
                     .isError());
        QVERIFY(!storage.insertOrReplace("t", {{"key", hostile, {}, {}}, {"value", "other", {}, {}}}).isError());

        QSqlQuery query(storage.database());
        QVERIFY(!storage.select(query, "t", {{"key", "k", "=", {}}}).isError());
        QVERIFY(query.next());
        QCOMPARE(query.value("value").toByteArray(), QByteArray("\0v2", 3));
        // A second row here would mean that the insert had added to the old row for "k" instead of
        // replacing it.
        QVERIFY(!query.next());

        // The same text as a condition has to match its own row and no other; "k" must still be
        // there afterwards.
        QVERIFY(!storage.remove("t", {{"key", hostile, "=", {}}}).isError());
        QSqlQuery rest(storage.database());
        QVERIFY(!storage.select(rest, "t", {}, "key").isError());
        QVERIFY(rest.next());
        QCOMPARE(rest.value(0).toString(), QString("k"));
        QVERIFY(!rest.next());

        // Without conditions remove() empties the table but does not drop it, as the select that
        // follows must still succeed.
        QVERIFY(!storage.remove("t").isError());
        QSqlQuery none(storage.database());
        QVERIFY(!storage.select(none, "t").isError());
        QVERIFY(!none.next());
    }

    void scriptRunsEveryStatementInOrder()
    {
        QTemporaryDir root;
        // Besides two statements the script holds a comment line, an empty line and a lone
        // semicolon after spaces. None of these may be reported as a failed statement.
        writeFile(root.filePath("two.sql"), "--Two tables\nCREATE TABLE a (x);\n\nCREATE TABLE b (y);\n  ;\n");
        SqliteStorage storage;
        // The database gets a folder of its own because connecting removes stray files beside it,
        // and the .sql file in the root would be one of them.
        QVERIFY(!storage.createConnection("x.db", root.path() + "/db").isError());
        QVERIFY(!storage.executeScript(root.filePath("two.sql")).isError());
        QStringList tables;
        QVERIFY(!storage.tableNames(&tables).isError());
        QCOMPARE(tables, (QStringList{"a", "b"}));
    }

    void scriptStopsAtTheFirstFailure()
    {
        QTemporaryDir root;
        // The second statement fails because table a exists by then. The first stays in effect, so
        // the script is not undone as a whole, and table c is not reached.
        writeFile(root.filePath("bad.sql"), "CREATE TABLE a (x); CREATE TABLE a (x); CREATE TABLE c (z);");
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path() + "/db").isError());
        const Error error = storage.executeScript(root.filePath("bad.sql"));
        QCOMPARE(error.code(), SQLITE_ERROR);
        QStringList tables;
        QVERIFY(!storage.tableNames(&tables).isError());
        QCOMPARE(tables, QStringList{"a"});
    }

    void missingScriptGivesTheFileError()
    {
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        const Error error = storage.executeScript(root.filePath("none.sql"));
        // This code comes from QFileDevice and not from SQLite. The ranges overlap: OpenError is
        // 5, like SQLITE_BUSY, so a code from executeScript() cannot be read without knowing which
        // step failed.
        QCOMPARE(error.code(), int(QFileDevice::OpenError));
        QVERIFY(!error.message().isEmpty());
    }

    void purgeDropsEveryTable()
    {
        QTemporaryDir root;
        SqliteStorage storage;
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        // Purging a database without tables counts as success.
        QVERIFY(!storage.purgeStorage().isError());

        QSqlQuery query(storage.database());
        // The name with a space can be dropped only if purgeStorage() quotes it. AUTOINCREMENT
        // makes SQLite keep an internal table, sqlite_sequence, which cannot be dropped, so the
        // purge must pass over it and tableNames() must not list it.
        for (const char* statement : {"CREATE TABLE a (x)", "CREATE TABLE \"odd name\" (y)",
                                      "CREATE TABLE c (k INTEGER PRIMARY KEY AUTOINCREMENT)",
                                      "INSERT INTO c (k) VALUES (1)"})
            QVERIFY(!storage.execQuery(query, statement).isError());
        // Releases the statement held by the query, since one still open on the connection can
        // make DROP TABLE fail with a lock.
        query.finish();

        QVERIFY(!storage.purgeStorage().isError());
        QStringList tables;
        QVERIFY(!storage.tableNames(&tables).isError());
        QCOMPARE(tables, QStringList());
    }

    void removeDeletesTheFileAndItsCompanions()
    {
        QTemporaryDir root;
        SqliteStorage storage;
        // No connection has been made yet, so there is no file to remove, and this must count as
        // success.
        QVERIFY(!storage.removeStorage().isError());
        QVERIFY(!storage.createConnection("x.db", root.path()).isError());
        QSqlQuery query(storage.database());
        QVERIFY(!storage.execQuery(query, "CREATE TABLE a (x)").isError());
        query.finish();
        storage.closeDatabase();
        // Made by hand after the close, so SQLite does not meet these false companions while the
        // database is in use. y.db stands for another database in the folder, which must survive.
        for (const char* companion : {"x.db-journal", "x.db-wal", "x.db-shm"})
            writeFile(root.filePath(companion));
        writeFile(root.filePath("y.db"));

        QVERIFY(!storage.removeStorage().isError());
        QCOMPARE(filesIn(root.path()), QStringList{"y.db"});
        // Nothing left to remove is no failure.
        QVERIFY(!storage.removeStorage().isError());
    }

    // Needs no connection: the store encrypts and decrypts values without a database.
    void valuesEncryptAndDecrypt()
    {
        SqliteStorage storage;
        bool ok = false;
        // This text is 23 bytes long, which does not fill whole 8-byte blocks, so the size check
        // below also covers the padding of the last block.
        const QByteArray plain = "[{\"key\": \"login.user\"}]";
        const QByteArray encrypted = storage.encrypt(plain, &ok);
        QVERIFY(ok);
        QVERIFY(!encrypted.contains("login.user"));
        QCOMPARE(encrypted.size() % 8, 0);
        // Every call starts afresh: the same value gives the same bytes.
        QCOMPARE(storage.encrypt(plain, &ok), encrypted);
        QCOMPARE(storage.decrypt(encrypted, &ok), plain);
        QVERIFY(ok);
        // A separately made cipher object reads the same bytes, so the store adds nothing of its
        // own around the encrypted data.
        QCOMPARE(StreamCipherEncryption(StreamCipherEncryption::Decrypt, StreamCipherEncryption::BlowfishCbc)
                     .decrypt(encrypted),
                 plain);

        // These 16 bytes make two whole blocks, so the failure cannot be put down to an incomplete
        // block. A failed call gives an empty result and sets ok to false.
        QCOMPARE(storage.decrypt("not a ciphertext", &ok), QByteArray());
        QVERIFY(!ok);
        // The same store must decrypt correctly right after a failure, so no state of the failed
        // call may linger.
        QCOMPARE(storage.decrypt(encrypted, &ok), plain);
        QVERIFY(ok);
    }
};

NUVV_TEST_GUILESS_MAIN(TestSqliteStorage)
#include "tst_sqlitestorage.moc"
