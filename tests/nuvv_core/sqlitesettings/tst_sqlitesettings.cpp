/*
 * Checks the settings store through its public calls and signals, and checks the database file
 * behind it by other means. A test usually prepares a folder, opens a Store on it, posts updates,
 * waits for the signals and compares what arrived with what the file holds. Reads and writes are
 * posted and answered by signals, so a test must wait with open(), waitFor() or settle() before it
 * compares. Inner blocks destroy a Store or a raw connection before the next step, which makes a
 * later Store read from the file and not from memory. Starts under different cipher keys run in a
 * helper process, because the key comes from the environment.
 */
#include "testmain.h"

#include "damagedinput.h"
#include "logcapture.h"
#include "storage/sqlitesettingsqueuedthread.h"
#include "support/core/settingsrows.h"

#include <QDataStream>
#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using EventStorage::Error;
using Users = QHash<QString, UserSettings>;

namespace {

const char* const kDatabase = "settings.db";

using SettingsRows::decrypted;
using SettingsRows::encrypted;

// Direct access to a database file, beside the store.
class RawDatabase
{
public:
    // The connection name is fixed, and Qt replaces a connection when its name is added again, so
    // only one object of this class may be alive at a time. Tests keep it in a block or use a
    // temporary.
    explicit RawDatabase(const QString& path)
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "raw");
        database.setDatabaseName(path);
        database.open();
    }
    // Qt wants no query left on a connection when it is removed. exec() and rows() keep their
    // queries local, and a query made by a test must be declared after this object so that it goes
    // first.
    ~RawDatabase() { QSqlDatabase::removeDatabase("raw"); }

    // Values are bound by position to the question marks in the statement. A failure is logged
    // with SQLite's text and returned as false, so callers wrap the call in QVERIFY.
    bool exec(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery query(QSqlDatabase::database("raw"));
        query.prepare(statement);
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec())
            qWarning() << statement << query.lastError().text();
        // A query is active after a successful execution, also for statements that return no rows
        // such as CREATE or BEGIN.
        return query.isActive();
    }

    // Returns the values as stored, still encrypted. A missing table gives an empty hash, since
    // the failed query has no first row.
    QHash<QString, QByteArray> rows(const QString& table = "settingsV2")
    {
        QHash<QString, QByteArray> rows;
        // A table name cannot be a bound value in SQL, so it is put into the text.
        QSqlQuery query(QStringLiteral("SELECT key, value FROM %1").arg(table), QSqlDatabase::database("raw"));
        while (query.next())
            rows.insert(query.value(0).toString(), query.value(1).toByteArray());
        return rows;
    }
};

// Asks the sqlite3 command line tool, which must be on the path, for a view of the file that does
// not go through Qt's driver. If the tool cannot start, the result is empty and a comparison with
// "ok" or a table name fails.
QString sqlite3(const QString& path, const QString& command)
{
    QProcess process;
    process.start("sqlite3", {path, command});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A settings thread object with everything it reports, in arrival order.
class Store : public QObject
{
public:
    // Each signal leaves a short word in `events`, so a test can compare the whole sequence at
    // once. "values" and "initialized" are separate entries, and an error carries its code, as in
    // "error 26".
    Store()
    {
        connect(&thread, &SqliteSettingsQueuedThread::storageInitialized, this, [this] { events << "initialized"; });
        connect(&thread, &SqliteSettingsQueuedThread::storageClosed, this, [this] { events << "closed"; });
        connect(&thread, &SqliteSettingsQueuedThread::error, this, [this](const Error& error) {
            events << QStringLiteral("error %1").arg(error.code());
            errors << error;
        });
        connect(&thread, &SqliteSettingsQueuedThread::requestedValuesReceived, this,
                [this](const QVariantHash& global, const Users& users) {
                    events << "values";
                    // Each delivery replaces the one before. A test that needs an earlier delivery
                    // has to record it with its own spy.
                    this->global = global;
                    this->users = users;
                });
    }

    // Opens and waits for the opening's last signal.
    bool open(const QString& folder)
    {
        thread.initStorage(kDatabase, folder);
        return waitFor(1);
    }

    // Returns false when the events have not come after 500 rounds of 10 ms, about five seconds.
    // The waiting runs the event loop, which queued signals need in order to arrive.
    bool waitFor(int more)
    {
        // The target counts from the moment of the call: with two events already there, waitFor(1)
        // waits for the third. An event that arrived before the call does not count.
        const int target = events.size() + more;
        for (int i = 0; i < 500 && events.size() < target; ++i)
            QTest::qWait(10);
        return events.size() >= target;
    }

    // Everything posted so far has run once a marker behind it reports.
    bool settle()
    {
        // Counts only "values", so an error or another event reported meanwhile does not end the
        // wait early. Afterwards `global` and `users` hold what this read delivered, which is why
        // tests compare them right after settle().
        const int values = events.count("values");
        thread.requestValues();
        for (int i = 0; i < 500 && events.count("values") == values; ++i)
            QTest::qWait(10);
        return events.count("values") > values;
    }

    SqliteSettingsQueuedThread thread{"Settings"};
    QStringList events;
    QList<Error> errors;
    QVariantHash global;
    Users users;
};

// Builds the old settings file: a magic number, a second number and the hash of values, streamed
// in the Qt 4.6 format and then compressed. qCompress() puts the uncompressed length in front of
// the zlib data, so the content can be taken apart again with qUncompress().
QByteArray legacyFile(quint32 magic, const QVariantHash& values)
{
    QByteArray content;
    QDataStream stream(&content, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_6);
    stream << magic << quint32(3) << values;
    return qCompress(content);
}

// The number at the start of a legacy file that gets migrated. The "wrong magic" row differs from
// it in the last byte only.
const quint32 kMagic = 0x4E303056;

// A failed QVERIFY2 leaves only this function: the test is marked as failed, but its caller runs
// on. The file is closed on return, so the content is on disk before a store opens the folder.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// Makes alerts comparable as text, type first and then 1 or 0 for enabled: an enabled alert of
// type 3 becomes "3:1". The order of the list is kept, so a wrong place shows up as well.
QStringList alertTypes(const QList<AlertSound>& alerts)
{
    QStringList types;
    for (const AlertSound& alert : alerts)
        types << QStringLiteral("%1:%2").arg(alert.type()).arg(alert.isEnabled());
    return types;
}

// Turns an object into the stored form of a settings table, an array with one key and value object
// per entry: {"v": 2} becomes [{"key": "v", "value": 2}].
QJsonArray entries(const QJsonObject& object)
{
    QJsonArray array;
    for (auto it = object.begin(); it != object.end(); ++it)
        array.append(QJsonObject{{"key", it.key()}, {"value", it.value()}});
    return array;
}

// What the store helper read from `folder` under `key` (the default key when empty), after
// storing `user` when one is given.
QByteArray runStore(const QString& folder, const QByteArray& key, const QString& user = QString())
{
    // Each call is a new process, so every start reads its key afresh and no state of an earlier
    // start remains in memory.
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited key has to be removed, or a run meant for the default key would use the one set
    // in the tester's environment.
    if (key.isEmpty())
        environment.remove("ZUBB_CIPHER_KEY");
    else
        environment.insert("ZUBB_CIPHER_KEY", QString::fromLatin1(key));
    helper.setProcessEnvironment(environment);
    // The helper's messages go to the test's own error output, so they can be read there and do
    // not mix with the line that is compared.
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{folder};
    if (!user.isEmpty())
        arguments << user;
    helper.start(SETTINGS_STORE_HELPER, arguments);
    // A failure gives a text of its own, since an empty result is a valid answer: a start on an
    // empty store prints only a space and a line end, which are trimmed away.
    if (!helper.waitForFinished(30000) || helper.exitCode() != 0)
        return "helper failed";
    return helper.readAllStandardOutput().trimmed();
}

// A database made by hand, with the current table.
void createCurrentDatabase(const QString& folder, const QHash<QString, QByteArray>& rows)
{
    // The connection closes on return, before the caller opens a store on the file. Because
    // settingsV2 already exists, the store treats the file as current and migrates nothing into
    // it.
    RawDatabase raw(folder + "/settings.db");
    QVERIFY(raw.exec("CREATE TABLE settingsV2 (key TEXT PRIMARY KEY, value BLOB)"));
    for (auto it = rows.begin(); it != rows.end(); ++it)
        QVERIFY(raw.exec("INSERT INTO settingsV2 (key, value) VALUES (?, ?)", {it.key(), it.value()}));
}

// Keys that neither migration carries over. Both migration tests put them into the old data and
// expect exactly the other values back.
const QStringList kObsoleteKeys = {"settings.general.invisibleSignIn", "login.scaleFactorSupport", "i18n.blingalect",
                                   "log.e", "login.autoUpdate", "updates.url", "global.eastereggs"};

} // namespace

class TestSqliteSettings : public QObject
{
    Q_OBJECT

private slots:
    void firstStartCreatesTheTableAndDeliversNothing()
    {
        QTemporaryDir root;
        // The folder does not exist yet, so opening also has to create it.
        const QString folder = root.filePath("Settings");
        Store store;
        QVERIFY(store.open(folder));
        QCOMPARE(store.events, (QStringList{"values", "initialized"}));
        QVERIFY(store.global.isEmpty());
        QVERIFY(store.users.isEmpty());
        QCOMPARE(store.thread.databaseName(), QString(kDatabase));
        // The table list comes from outside the store and must name nothing else, so a helper
        // table left behind by the creation would fail here.
        QCOMPARE(sqlite3(folder + "/settings.db", ".tables"), QString("settingsV2"));
        QCOMPARE(sqlite3(folder + "/settings.db", "PRAGMA integrity_check"), QString("ok"));
    }

    // A fresh store is made in one write transaction (the start waits for its synced
    // commit): SQLite counts the transactions in the file's header.
    void freshStoreIsMadeInOneCommit()
    {
        QTemporaryDir root;
        Store store;
        QVERIFY(store.open(root.path()));
        QFile file(root.filePath(kDatabase));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(100);
        // Bytes 24 to 27 of an SQLite file hold the change counter, stored big-endian. Creating
        // the table and inserting the first row in two commits would leave 2 here.
        QCOMPARE(qFromBigEndian<quint32>(header.constData() + 24), 1u);
        // The one commit also contains the global row, although there are no global values yet.
        QCOMPARE(RawDatabase(root.filePath(kDatabase)).rows().keys(), QStringList{"global"});
    }

    void emptyTableDeliversEmptyTables()
    {
        QTemporaryDir root;
        createCurrentDatabase(root.path(), {});
        Store store;
        QVERIFY(store.open(root.path()));
        QCOMPARE(store.events, (QStringList{"values", "initialized"}));
        QVERIFY(store.global.isEmpty());
        QVERIFY(store.users.isEmpty());
        // Current databases are not migrated: nothing was written.
        QCOMPARE(RawDatabase(root.filePath(kDatabase)).rows().size(), 0);
    }

    void settingsRoundTrip()
    {
        QTemporaryDir root;
        UserSettings alice;
        alice.settings = {{"settings.audio.inputVolume", 42},
                          {"recents", QStringList{"a", "b"}},
                          {"mixed", QVariantList{1, "two", QVariantList{true}}},
                          {"name", QString::fromUtf8("Zoë \"quoted\"")}};
        alice.jidSettings.insert("bob@chat", {{"muted", true}, {"note", "hi"}});
        alice.deviceList = {talk::Device("mic-1", "USB Mic", 0), talk::Device("cam-1", "Camera", 2)};
        // Enables types 0, 3, 6 and so on, so that enabled and disabled alerts alternate unevenly
        // and a flag that moved to another type is noticed.
        for (int type = 0; type < AlertSound::TypeCount; ++type) {
            AlertSound alert(static_cast<AlertSound::Type>(type));
            alert.setEnabled(type % 3 == 0);
            alice.alertSettings << alert;
        }
        {
            Store store;
            QVERIFY(store.open(root.path()));
            store.thread.updateGlobalSettings({{"login.user", "alice"}, {"login.autostart", true}, {"ratio", 1.5}});
            // A user without any settings must still come back as a user, which the second store
            // checks by its name.
            store.thread.updateUserSettings({{"alice", alice}, {"empty", UserSettings()}});
            QVERIFY(store.settle());
            QVERIFY(store.errors.isEmpty());
        }

        Store store;
        // The first store is gone by now, so everything compared from here on was read from the
        // file.
        QVERIFY(store.open(root.path()));
        QCOMPARE(store.global, (QVariantHash{{"login.user", "alice"}, {"login.autostart", true}, {"ratio", 1.5}}));
        QCOMPARE(store.users.keys().size(), 2);
        QVERIFY(store.users.contains("empty"));
        const UserSettings read = store.users.value("alice");

        // Numbers come back as doubles, lists as lists of variants.
        QCOMPARE(read.settings.value("settings.audio.inputVolume").userType(), int(QMetaType::Double));
        QCOMPARE(read.settings.value("settings.audio.inputVolume").toInt(), 42);
        QCOMPARE(read.settings.value("recents"), QVariant(QVariantList{"a", "b"}));
        // The conversion to doubles reaches into nested values too: the 1 in the list returns as
        // 1.0, while the text and the inner list keep their types.
        QCOMPARE(read.settings.value("mixed"), QVariant(QVariantList{1.0, "two", QVariantList{true}}));
        QCOMPARE(read.settings.value("name").toString(), QString::fromUtf8("Zoë \"quoted\""));
        QCOMPARE(read.jidSettings.keys(), QStringList{"bob@chat"});
        QCOMPARE(read.jidSettings.value("bob@chat"), (QVariantHash{{"muted", true}, {"note", "hi"}}));

        QCOMPARE(read.deviceList.size(), 2);
        QCOMPARE(read.deviceList.at(1).id(), QString("cam-1"));
        QCOMPARE(read.deviceList.at(1).name(), QString("Camera"));
        QCOMPARE(read.deviceList.at(1).dname(), QString("Camera"));
        QCOMPARE(read.deviceList.at(1).kind(), 2);
        QVERIFY(!read.deviceList.at(1).isNull());

        QCOMPARE(alertTypes(read.alertSettings), alertTypes(alice.alertSettings));
        // The list is indexed by alert type, so the entry at Calling must be the Calling alert.
        // The test never set a file name, so the expected one follows from the type.
        QCOMPARE(read.alertSettings.at(AlertSound::Calling).fileName(), QString("calling.pcm"));
    }

    void storedValuesHoldNoPlaintext()
    {
        QTemporaryDir root;
        UserSettings alice;
        alice.settings = {{"secret.key.name", "plain-value-of-alice"}};
        {
            Store store;
            QVERIFY(store.open(root.path()));
            store.thread.updateGlobalSettings({{"login.pass", "hunter2-global"}});
            store.thread.updateUserSettings({{"alice", alice}});
            QVERIFY(store.settle());
        }
        QFile file(root.filePath(kDatabase));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Both the values and the names of the settings must be absent from the raw bytes. The
        // user's name is not in the list, because it is the key of the row and is stored readable.
        for (const char* text : {"hunter2-global", "login.pass", "plain-value-of-alice", "secret.key.name"})
            QVERIFY2(!bytes.contains(text), text);

        // The values are indented JSON, encrypted with the program key.
        const auto rows = RawDatabase(root.filePath(kDatabase)).rows();
        QCOMPARE(rows.keys().size(), 2);
        const QJsonDocument global = QJsonDocument::fromJson(decrypted(rows.value("global")));
        // The global row is an array of entries at its top level, while a user's row is an object
        // with four named parts, as the check of the "alice" row below shows.
        QCOMPARE(global.array(), (QJsonArray{QJsonObject{{"key", "login.pass"}, {"value", "hunter2-global"}}}));
        QVERIFY(decrypted(rows.value("global")).contains("\n    "));
        const QJsonObject user = QJsonDocument::fromJson(decrypted(rows.value("alice"))).object();
        QCOMPARE(user.keys(), (QStringList{"alertSettings", "deviceList", "jidSettings", "settings"}));
    }

    void userUpdateRewritesOnlyItsOwnRow()
    {
        QTemporaryDir root;
        Store store;
        QVERIFY(store.open(root.path()));
        UserSettings first;
        first.settings = {{"v", 1}};
        store.thread.updateUserSettings({{"alice", first}, {"bob", first}});
        QVERIFY(store.settle());
        // Both snapshots hold the encrypted bytes as they are in the file, so the comparison does
        // not depend on decrypting them.
        const auto before = RawDatabase(root.filePath(kDatabase)).rows();

        UserSettings second;
        second.settings = {{"v", 2}};
        store.thread.updateUserSettings({{"alice", second}});
        // An empty update names no user and must leave every row alone. It comes after the real
        // one, so it must not take back the new value either.
        store.thread.updateUserSettings({});
        QVERIFY(store.settle());
        const auto after = RawDatabase(root.filePath(kDatabase)).rows();
        QCOMPARE(after.value("bob"), before.value("bob"));
        QCOMPARE(after.value("global"), before.value("global"));
        QVERIFY(after.value("alice") != before.value("alice"));
        QCOMPARE(store.users.value("alice").settings.value("v").toInt(), 2);
        QCOMPARE(store.users.value("bob").settings.value("v").toInt(), 1);
    }

    // Updates posted while the worker waits on the file fold into the waiting one: each
    // row is written at most once more, with the newest values. A read between updates
    // still sees exactly what was posted before it.
    void waitingUpdatesFoldUpToARead()
    {
        QTemporaryDir root;
        Store store;
        QVERIFY(store.open(root.path()));
        {
            RawDatabase raw(root.filePath(kDatabase));
            QVERIFY(raw.exec("CREATE TABLE writeLog (key TEXT)"));
            // The trigger sees inserts only, and so logs one line for each row the store writes
            // with an insert. It works inside SQLite, which makes it independent of what the store
            // reports.
            QVERIFY(raw.exec("CREATE TRIGGER logWrites AFTER INSERT ON settingsV2 "
                             "BEGIN INSERT INTO writeLog VALUES (NEW.key); END"));
        }
        // Two deliveries are expected and Store keeps only the latest, so the spy preserves the
        // first for the checks below.
        QSignalSpy delivered(&store.thread, &SqliteSettingsQueuedThread::requestedValuesReceived);
        const auto user = [](int v) {
            UserSettings settings;
            settings.settings = {{"v", v}};
            return settings;
        };
        {
            // The worker blocks on its first write until the lock goes.
            RawDatabase lock(root.filePath(kDatabase));
            // An exclusive transaction keeps other connections from writing, so the updates posted
            // next pile up behind the blocked worker.
            QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
            store.thread.updateUserSettings({{"alice", user(1)}, {"bob", user(1)}});
            // Posts 49 more updates for alice and as many for the global row, while bob appears
            // only in the update before the loop. Folding must therefore keep a user whom the
            // newer updates do not mention.
            for (int v = 2; v <= 50; ++v) {
                store.thread.updateUserSettings({{"alice", user(v)}});
                store.thread.updateGlobalSettings({{"v", v}});
            }
            store.thread.requestValues();
            // Posted behind the read, this value must not fold into the updates in front of it, or
            // the read would deliver 99 where 50 is expected.
            store.thread.updateUserSettings({{"alice", user(99)}});
            QTest::qWait(100);
            QVERIFY(lock.exec("COMMIT"));
        }
        // The read in between and one behind everything.
        store.thread.requestValues();
        QTRY_COMPARE(delivered.size(), 2);
        QVERIFY(store.errors.isEmpty());

        const auto read = delivered.first();
        // The global values went from 2 to 50 before the read, so only the last of them may
        // arrive, as a double.
        QCOMPARE(read.at(0).toHash(), (QVariantHash{{"v", 50.0}}));
        const Users atTheRead = read.at(1).value<Users>();
        QCOMPARE(atTheRead.value("alice").settings.value("v").toInt(), 50);
        QCOMPARE(atTheRead.value("bob").settings.value("v").toInt(), 1);
        QCOMPARE(store.users.value("alice").settings.value("v").toInt(), 99);
        QCOMPARE(store.users.value("bob").settings.value("v").toInt(), 1);

        QStringList writes;
        {
            RawDatabase raw(root.filePath(kDatabase));
            QSqlQuery query("SELECT key FROM writeLog", QSqlDatabase::database("raw"));
            while (query.next())
                writes << query.value(0).toString();
        }
        // Taken before the lock or not, the first update may run alone; the rest fold.
        QVERIFY2(writes.count("alice") >= 2 && writes.count("alice") <= 3, qPrintable(writes.join(' ')));
        // bob was posted once and is written once, whether the first update ran alone or was
        // folded with the later ones.
        QVERIFY2(writes.count("bob") == 1, qPrintable(writes.join(' ')));
        QVERIFY2(writes.count("global") == 1, qPrintable(writes.join(' ')));
    }

    // The key "global" is the global row, whoever is named so.
    void userNamedGlobalNeverOverwritesTheGlobalRow()
    {
        QTemporaryDir root;
        Store store;
        QVERIFY(store.open(root.path()));
        store.thread.updateGlobalSettings({{"login.user", "global"}});
        QVERIFY(store.settle());
        // The stored bytes are kept for comparison, since the global row must stay untouched and
        // not merely decrypt to the same values.
        const QByteArray globalRow = RawDatabase(root.filePath(kDatabase)).rows().value("global");

        UserSettings user;
        user.settings = {{"v", 1}};
        NuvvTest::LogCapture log;
        // Carol shares the update with the refused name, which shows that only that one entry is
        // dropped and the rest is stored.
        store.thread.updateUserSettings({{"global", user}, {"carol", user}});
        QVERIFY(store.settle());
        QCOMPARE(log.messages().filter("are not stored").size(), 1);
        const auto rows = RawDatabase(root.filePath(kDatabase)).rows();
        QCOMPARE(rows.value("global"), globalRow);
        QVERIFY(rows.contains("carol"));
        QCOMPARE(store.global, (QVariantHash{{"login.user", "global"}}));
        QCOMPARE(store.users.keys(), QStringList{"carol"});
        QVERIFY(store.errors.isEmpty());
    }

    // A failed write reports its error and leaves the row as it was.
    void failedWriteKeepsTheStoredRow()
    {
        QTemporaryDir root;
        UserSettings old;
        old.settings = {{"v", "old"}};
        {
            Store store;
            QVERIFY(store.open(root.path()));
            store.thread.updateUserSettings({{"alice", old}});
            QVERIFY(store.settle());
        }
        {
            RawDatabase raw(root.filePath(kDatabase));
            // The trigger refuses inserts for alice alone. The stored row was written before it
            // existed, and bob's insert passes, so one update contains both a failing and a
            // working write.
            QVERIFY(raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON settingsV2 WHEN NEW.key = 'alice' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }
        Store store;
        QVERIFY(store.open(root.path()));
        UserSettings changed;
        changed.settings = {{"v", "new"}};
        store.thread.updateUserSettings({{"alice", changed}, {"bob", changed}});
        QVERIFY(store.settle());
        QCOMPARE(store.errors.size(), 1);
        // 19 is SQLite's code for a violated constraint, which RAISE(ABORT) produces, and the text
        // given to RAISE becomes the message.
        QCOMPARE(store.errors.first().code(), 19);
        QVERIFY(store.errors.first().message().contains("refused"));
        // A refused write must not count as corruption, because an owner may answer that by
        // recreating the storage, and with it the settings would be lost.
        QVERIFY(!store.errors.first().isDatabaseCorrupted());
        QCOMPARE(store.users.value("alice").settings.value("v").toString(), QString("old"));
        QCOMPARE(store.users.value("bob").settings.value("v").toString(), QString("new"));
    }

    void alertEntriesOfUnknownTypesAreSkipped_data()
    {
        QTest::addColumn<QList<int>>("storedTypes");
        QTest::addColumn<QStringList>("expected");
        // Of 19, -1, 3, 25 and 5 only 3 and 5 are valid types, so two alerts remain. A type that
        // is out of range must be skipped before it is used as a position.
        QTest::newRow("out of range") << QList<int>{19, -1, 3, 25, 5} << QStringList{"3:1", "5:1"};
        QList<int> all;
        QStringList allExpected;
        for (int type = 0; type < AlertSound::TypeCount; ++type) {
            all << type;
            allExpected << QStringLiteral("%1:1").arg(type);
        }
        QTest::newRow("every type in order") << all << allExpected;
        // Stored as 2, 0, 1 and expected as 0, 1, 2: the type decides the place, not the order in
        // the record.
        QTest::newRow("each put at the place of its type")
            << QList<int>{2, 0, 1} << QStringList{"0:1", "1:1", "2:1"};
    }

    void alertEntriesOfUnknownTypesAreSkipped()
    {
        QFETCH(QList<int>, storedTypes);
        QJsonArray alerts;
        for (int type : storedTypes)
            alerts.append(QJsonObject{{"type", type}, {"playSound", true}});
        // The record has only the alert part. A user's row must load even though its other three
        // parts are absent.
        const QByteArray record = QJsonDocument(QJsonObject{{"alertSettings", alerts}}).toJson();
        QTemporaryDir root;
        createCurrentDatabase(root.path(), {{"alice", encrypted(record)}});
        Store store;
        QVERIFY(store.open(root.path()));
        QTEST(alertTypes(store.users.value("alice").alertSettings), "expected");
    }

    // A row that cannot be decrypted leaves the store, kept aside in a copy of the database
    // under a name that says so; the others still load.
    void unreadableRowIsKeptAside()
    {
        QTemporaryDir root;
        const QJsonObject good{{"settings", entries({{"v", 1}, {"v", 2}})}};
        // Only "garbled" fails to decrypt. "global" and "notjson" decrypt to JSON that breaks off,
        // so they count as readable rows without usable values and cause the two "Unreadable"
        // warnings.
        createCurrentDatabase(root.path(), {{"global", encrypted("[{\"key\": \"a\", \"value\": 1}")},
                                            {"garbled", "not encrypted at all"},
                                            {"notjson", encrypted("{\"settings\": [")},
                                            {"good", encrypted(QJsonDocument(good).toJson())}});
        NuvvTest::LogCapture log;
        {
            Store store;
            QVERIFY(store.open(root.path()));
            QCOMPARE(store.events, (QStringList{"values", "initialized"}));
            QVERIFY(store.global.isEmpty());
            // The two users are "notjson", which loads without settings, and "good". "garbled" is
            // not delivered as a user.
            QCOMPARE(store.users.keys().size(), 2);
            QVERIFY(store.users.value("notjson").settings.isEmpty());
            // The later entry of a key wins.
            QCOMPARE(store.users.value("good").settings, (QVariantHash{{"v", 2.0}}));
            QCOMPARE(log.messages().filter(QRegularExpression("^warning: Unreadable")).size(), 2);
        }
        const QStringList aside = QDir(root.path()).entryList({"settings-unreadable-*.db"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        const QStringList kept = log.messages().filter(QRegularExpression("^critical: The settings of 1 of 4 rows "
                                                                          "\\(garbled\\) cannot be decrypted"));
        QCOMPARE(kept.size(), 1);
        // The message must end with the full path of the copy, so that whoever reads the log can
        // find the file.
        QVERIFY2(kept.first().endsWith(QDir(root.path()).filePath(aside.first())), qPrintable(kept.first()));
        {
            RawDatabase raw(QDir(root.path()).filePath(aside.first()));
            QCOMPARE(raw.rows().value("garbled"), QByteArray("not encrypted at all"));
            // The copy holds the whole database with all four rows, not just the row that could
            // not be decrypted.
            QCOMPARE(raw.rows().size(), 4);
        }
        // Gone from the store, it is kept aside once.
        Store again;
        QVERIFY(again.open(root.path()));
        QCOMPARE(QDir(root.path()).entryList({"settings-unreadable-*.db"}, QDir::Files), aside);
    }

    // A start under another key neither reads nor overwrites the settings of the original
    // key, which come back whole when that key does.
    void originalKeysSettingsOutliveAnotherKey()
    {
        QTemporaryDir root;
        const QByteArray otherKey = "00112233445566778899aabbccddeeff";
        // The helper prints what it read before it stores, so the first start on an empty folder
        // answers with nothing although alice is stored by the end of it.
        QCOMPARE(runStore(root.path(), {}, "alice"), QByteArray());
        QCOMPARE(runStore(root.path(), {}), QByteArray("alice alice"));
        // The other key finds nothing it can read and prints nothing, then stores bob. The one
        // copy counted next was made by this start.
        QCOMPARE(runStore(root.path(), otherKey, "bob"), QByteArray());
        QCOMPARE(QDir(root.path()).entryList({"settings-unreadable-*.db"}, QDir::Files).size(), 1);
        QCOMPARE(runStore(root.path(), {}), QByteArray("alice alice"));
        QCOMPARE(runStore(root.path(), otherKey), QByteArray("bob bob"));
        // Going back and forth between the keys keeps both sets of settings, and the count after
        // this shows that these later starts made no further copy.
        QCOMPARE(runStore(root.path(), {}), QByteArray("alice alice"));
        QCOMPARE(QDir(root.path()).entryList({"settings-unreadable-*.db"}, QDir::Files).size(), 1);
    }

    void legacyFileIsMigratedOnce()
    {
        QTemporaryDir root;
        QVariantHash legacy = {{"login.user", "bob"},
                               {"i18n.language", "fr"},
                               {"settings.general.awayAutoMins", 5},
                               {"recentSearches", QVariant::fromValue(QSet<QString>{"x"})},
                               {"hiddenIds", QVariant::fromValue(QList<int>{3, 1})}};
        for (const QString& key : kObsoleteKeys)
            legacy.insert(key, true);

        {
            // The store makes the old value types known; the file is written after that.
            Store store;
            writeFile(root.filePath("settings.zb"), legacyFile(kMagic, legacy));
            // A file that has nothing to do with the settings. The listing after the migration
            // shows that it is removed along with the legacy file.
            writeFile(root.filePath("stray.log"), "x");
            QVERIFY(store.open(root.path()));
            QCOMPARE(store.events, (QStringList{"values", "initialized"}));
            // The obsolete keys are gone and the rest has passed through JSON: 5 became 5.0, and
            // the string set and the integer list both became lists of variants.
            QCOMPARE(store.global, (QVariantHash{{"login.user", "bob"},
                                                 {"i18n.language", "fr"},
                                                 {"settings.general.awayAutoMins", 5.0},
                                                 {"recentSearches", QVariantList{"x"}},
                                                 {"hiddenIds", QVariantList{3.0, 1.0}}}));
            QVERIFY(store.users.isEmpty());
        }
        QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList{kDatabase});

        // Already current: a legacy file that turns up later stays where it is.
        writeFile(root.filePath("settings.zb"), legacyFile(kMagic, {{"login.user", "mallory"}}));
        // A second legacy file with another user tells the sources apart: "bob" can come only from
        // the database, "mallory" only from the file.
        Store store;
        QVERIFY(store.open(root.path()));
        QCOMPARE(store.global.value("login.user").toString(), QString("bob"));
        QVERIFY(QFile::exists(root.filePath("settings.zb")));
    }

    void unusableLegacyFileIsDeletedAndNothingMigrated_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("wrong magic") << legacyFile(0x4E30304F, {{"login.user", "bob"}});
        QTest::newRow("not compressed") << QByteArray("plain text, not zlib");
        // The content is unpacked, shortened by six bytes and packed again, so decompression
        // succeeds and the damage is met only while the table is read.
        QByteArray truncated = qUncompress(legacyFile(kMagic, {{"login.user", "bob"}, {"other", "value"}}));
        truncated.chop(6);
        QTest::newRow("truncated table") << qCompress(truncated);
        // A string list that claims two thousand million entries.
        QByteArray hugeList = qUncompress(legacyFile(kMagic, {{"recent", QStringList{"a"}}}));
        // The hash ends with the string list: four bytes of count, four bytes of string length and
        // two bytes for the one UTF-16 letter. The count therefore starts ten bytes before the end
        // and becomes 0x7fffffff, or 2147483647.
        hugeList.replace(hugeList.size() - 10, 4, QByteArray("\x7f\xff\xff\xff", 4));
        QTest::newRow("huge list count") << qCompress(hugeList);
        QTest::newRow("inflates to 250 MiB") << NuvvTest::compressedZeros(250 * 1024 * 1024, 4096);
    }

    void unusableLegacyFileIsDeletedAndNothingMigrated()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir root;
        writeFile(root.filePath("settings.zb"), content);
        NuvvTest::LogCapture log;
        Store store;
        QVERIFY(store.open(root.path()));
        QVERIFY(store.global.isEmpty());
        // The unusable file is deleted as well, so the next start does not try it again, and the
        // opening itself still succeeds.
        QVERIFY(!QFile::exists(root.filePath("settings.zb")));
        QVERIFY(log.messages().contains("warning: Invalid or corrupted settings file"));
    }

    void oldTableIsMigratedOnceAndKept()
    {
        QTemporaryDir root;
        QVariantHash old = {{"login.user", "dora"}, {"settings.alerts.muteAllSounds", true}};
        for (const QString& key : kObsoleteKeys)
            old.insert(key, 1);
        // The old table's value is a bare streamed hash, encrypted but without the magic number
        // and the compression of the legacy file.
        const auto stored = [](const QVariantHash& values) {
            QByteArray data;
            QDataStream stream(&data, QIODevice::WriteOnly);
            stream << values;
            return encrypted(data);
        };
        {
            RawDatabase raw(root.filePath(kDatabase));
            QVERIFY(raw.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value BLOB)"));
            QVERIFY(raw.exec("INSERT INTO settings (key, value) VALUES ('global', ?)", {stored(old)}));
        }
        const QVariantHash expected = {{"login.user", "dora"}, {"settings.alerts.muteAllSounds", true}};
        {
            Store store;
            QVERIFY(store.open(root.path()));
            QCOMPARE(store.global, expected);
        }
        {
            RawDatabase raw(root.filePath(kDatabase));
            const QJsonDocument global = QJsonDocument::fromJson(decrypted(raw.rows().value("global")));
            QCOMPARE(global.array().size(), 2);
            QVERIFY(raw.rows("settings").contains("global"));
            // Changes the old table after the migration. If a later start read it again, "eve"
            // would replace "dora" in the final comparison.
            QVERIFY(raw.exec("UPDATE settings SET value = ?", {stored({{"login.user", "eve"}})}));
        }
        Store store;
        QVERIFY(store.open(root.path()));
        QCOMPARE(store.global, expected);
    }

    void damagedOldTableMigratesNothing()
    {
        QTemporaryDir root;
        QByteArray data;
        {
            QDataStream stream(&data, QIODevice::WriteOnly);
            // The hash has a single entry, so its string list is certain to be at the end, where
            // the count is overwritten next.
            stream << QVariantHash{{"recent", QStringList{"a"}}};
        }
        // The string list's count, just before its one entry.
        data.replace(data.size() - 10, 4, QByteArray("\x7f\xff\xff\xff", 4));
        {
            RawDatabase raw(root.filePath(kDatabase));
            QVERIFY(raw.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value BLOB)"));
            QVERIFY(raw.exec("INSERT INTO settings (key, value) VALUES ('global', ?)", {encrypted(data)}));
        }
        NuvvTest::LogCapture log;
        Store store;
        QVERIFY(store.open(root.path()));
        // Damaged old settings do not stop the opening: the same two signals arrive as on a first
        // start, and no error is reported.
        QCOMPARE(store.events, (QStringList{"values", "initialized"}));
        QVERIFY(store.global.isEmpty());
        QVERIFY(log.messages().contains("warning: Unreadable old settings"));
    }

    // The owner recreates a damaged file; the values of the new one arrive as usual.
    void garbageDatabaseIsReportedAndRecreated()
    {
        QTemporaryDir root;
        // The bytes do not begin with SQLite's file header, so SQLite reports code 26, "not a
        // database".
        writeFile(root.filePath(kDatabase), QByteArray(8192, '\xA5'));
        Store store;
        // Store's own handler was connected first, so the error is already in `events` when this
        // one asks for the recreation.
        connect(&store.thread, &SqliteSettingsQueuedThread::error, &store, [&](const Error& error) {
            if (error.isDatabaseCorrupted())
                store.thread.recreateStorage();
        });
        // Starts the thread directly, because open() waits for one event while four are expected
        // here: the error, the closing and the two signals of the new file.
        store.thread.initStorage(kDatabase, root.path());
        QVERIFY(store.waitFor(4));
        QCOMPARE(store.events, (QStringList{"error 26", "closed", "values", "initialized"}));
        QVERIFY(store.errors.first().isDatabaseCorrupted());
        QVERIFY(store.global.isEmpty());
        QCOMPARE(sqlite3(root.filePath(kDatabase), "PRAGMA integrity_check"), QString("ok"));
        QCOMPARE(sqlite3(root.filePath(kDatabase), ".tables"), QString("settingsV2"));

        // The recreated store must also take updates, not only open.
        store.thread.updateGlobalSettings({{"a", "b"}});
        QVERIFY(store.settle());
        QCOMPARE(store.global, (QVariantHash{{"a", "b"}}));
    }

    // Where no database can ever be made, the owner's recreation runs once.
    void unopenableDatabaseIsRecreatedOnlyOnce()
    {
        QTemporaryDir root;
        // A plain file stands where the parent folder should be, so the settings folder below it
        // cannot be created, however often it is tried.
        writeFile(root.filePath("blocker"), "x");
        Store store;
        int recreations = 0;
        connect(&store.thread, &SqliteSettingsQueuedThread::error, &store, [&](const Error& error) {
            // The bound of ten stops this handler from asking for ever, so a store that kept
            // recreating would fail the comparisons below and not loop endlessly.
            if (error.isDatabaseCorrupted() && ++recreations < 10)
                store.thread.recreateStorage();
        });
        store.thread.initStorage(kDatabase, root.filePath("blocker/Settings"));
        QVERIFY(store.waitFor(3));
        // Three events have come: error, closed and the second error. The last "closed" is the
        // answer to this call, not to another recreation.
        store.thread.closeStorage();
        QVERIFY(store.waitFor(1));
        // Gives a late third attempt time to report, which would then show up as extra events.
        QTest::qWait(50);
        QCOMPARE(store.events, (QStringList{"error 14", "closed", "error 14", "closed"}));
        // The handler ran twice and asked both times, but the events show only one new attempt, so
        // the second request was ignored.
        QCOMPARE(recreations, 2);
    }
};

NUVV_TEST_GUILESS_MAIN(TestSqliteSettings)
#include "tst_sqlitesettings.moc"
