/*
 * Wraps one SQLite connection: it creates the tables, runs statements and converts values between
 * QVariant and SQLite. Callers work through a Transaction, which holds the database's mutex from
 * its construction to its end, so one transaction runs at a time. Its methods go through run() and
 * turn a failure into a 500 answer. A transaction that is not committed is rolled back when it is
 * destroyed.
 */
#include "devdatabase.h"

#include "resterror.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include <sqlite3.h>

namespace {

// Executed at every open, so each statement must be harmless when repeated. CREATE TABLE IF NOT
// EXISTS leaves an existing table as it is: a column added here does not reach older data folders,
// whereas a new table does.
const char* const schema = R"(
PRAGMA journal_mode = WAL;
-- A commit is in the log when the statement returns, so a killed service keeps it; only
-- a crash of the machine may lose the newest ones.
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS accounts (
    id TEXT PRIMARY KEY, username TEXT NOT NULL UNIQUE, phone TEXT, salt BLOB NOT NULL,
    hash BLOB NOT NULL, iterations INTEGER NOT NULL, profile TEXT NOT NULL, flags TEXT NOT NULL,
    privacy TEXT NOT NULL, under_gdpr INTEGER NOT NULL, wallet_balance TEXT NOT NULL,
    earnings_balance TEXT NOT NULL, earnings_delta TEXT NOT NULL, on_hold_balance TEXT NOT NULL,
    network_size INTEGER NOT NULL, network_delta INTEGER NOT NULL, avatar_etag TEXT, avatar BLOB,
    combined_earnings TEXT NOT NULL);
-- An account's status when it is not ENABLED; a table of its own so that data folders from
-- before it keep working.
CREATE TABLE IF NOT EXISTS account_status (
    account_id TEXT PRIMARY KEY REFERENCES accounts(id), status TEXT NOT NULL);
-- Who is whose friend is the engine's record alone (its contact lists, kept by parts below);
-- the copy that services from before it seeded once is dropped, so that nothing reads it.
DROP TABLE IF EXISTS contacts;
CREATE TABLE IF NOT EXISTS tokens (
    digest TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id), expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS reference_data (name TEXT PRIMARY KEY, etag TEXT NOT NULL, list TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS notifications (
    id INTEGER PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id), created INTEGER NOT NULL,
    status TEXT NOT NULL, group_name TEXT NOT NULL, type_name TEXT NOT NULL, item TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS earnings (
    id INTEGER PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id), item TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS do_good (
    account_id TEXT PRIMARY KEY REFERENCES accounts(id), counter INTEGER NOT NULL, highscore INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS do_good_items (
    id INTEGER PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id), item_id TEXT NOT NULL,
    time INTEGER NOT NULL, amount TEXT NOT NULL, status TEXT NOT NULL, UNIQUE (account_id, item_id));
CREATE TABLE IF NOT EXISTS user_log (
    id INTEGER PRIMARY KEY, time INTEGER NOT NULL, username TEXT NOT NULL, event_type TEXT NOT NULL,
    operation TEXT NOT NULL, content TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS received (
    id INTEGER PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id), kind TEXT NOT NULL,
    time INTEGER NOT NULL, body TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS crash_reports (id INTEGER PRIMARY KEY, time INTEGER NOT NULL, body TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS cloud_objects (
    key TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id), content_type TEXT NOT NULL,
    md5 TEXT NOT NULL, stored INTEGER NOT NULL, bytes BLOB NOT NULL);
-- Upload forms handed out for a private session: their objects go when it ends, and a
-- form of a session that no longer runs stores nothing.
CREATE TABLE IF NOT EXISTS private_uploads (
    key TEXT PRIMARY KEY, session TEXT NOT NULL, username TEXT NOT NULL, peer TEXT NOT NULL,
    expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS gifs (
    id TEXT PRIMARY KEY, position INTEGER NOT NULL, title TEXT NOT NULL, tags TEXT NOT NULL, rating TEXT NOT NULL,
    original BLOB NOT NULL, original_width INTEGER NOT NULL, original_height INTEGER NOT NULL,
    downsampled BLOB NOT NULL, downsampled_width INTEGER NOT NULL, downsampled_height INTEGER NOT NULL);
-- A whole engine world as nuvv::sim::exportServiceState gives it, taken over into the
-- tables below at the next start (the form of services from before them).
CREATE TABLE IF NOT EXISTS engine_state (id INTEGER PRIMARY KEY CHECK (id = 1), state TEXT NOT NULL);
-- The engine's world by parts: the export's format and counters (each value as the one
-- element of a JSON array; before the entries below, every key but "conversations" and
-- "lists"), each account's conversations entry without its chats (before engine_chats,
-- with them), each chat without its items, and the items, in time order and in the
-- order they came at equal times.
CREATE TABLE IF NOT EXISTS engine_parts (key TEXT PRIMARY KEY, value TEXT NOT NULL);
-- The entries of the export's "accounts", "groups", "privateSessions" and "scriptedPeers"
-- under the keys the engine gives them (each as the one element of a JSON array), and the
-- items waiting for each account by their place in its queue.
CREATE TABLE IF NOT EXISTS engine_entries (
    part TEXT NOT NULL, key TEXT NOT NULL, entry TEXT NOT NULL, PRIMARY KEY (part, key));
CREATE TABLE IF NOT EXISTS engine_waiting (
    account TEXT NOT NULL, place INTEGER NOT NULL, item TEXT NOT NULL, PRIMARY KEY (account, place));
CREATE TABLE IF NOT EXISTS engine_conversations (account TEXT PRIMARY KEY, entry TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS engine_chats (
    account TEXT NOT NULL, jid TEXT NOT NULL, chat TEXT NOT NULL, PRIMARY KEY (account, jid));
-- Each account's list versions, and its list items under the keys the engine files them
-- by (the export's "lists"; before them a part "lists" held all of them).
CREATE TABLE IF NOT EXISTS engine_lists (account TEXT PRIMARY KEY, versions TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS engine_list_items (
    account TEXT NOT NULL, list TEXT NOT NULL, id TEXT NOT NULL, item TEXT NOT NULL, PRIMARY KEY (account, list, id));
CREATE TABLE IF NOT EXISTS engine_items (
    seq INTEGER PRIMARY KEY, account TEXT NOT NULL, chat TEXT NOT NULL, id TEXT NOT NULL, time REAL NOT NULL,
    item TEXT NOT NULL, UNIQUE (account, chat, id));
)";

// The tables dump() writes out. A table added to the schema appears there only when it is listed
// here too.
const char* const tables[] = {"accounts", "account_status", "tokens", "reference_data", "notifications",
                              "earnings", "do_good", "do_good_items", "user_log", "received", "crash_reports", "settings", "cloud_objects",
                              "private_uploads", "gifs", "engine_state", "engine_parts", "engine_conversations",
                              "engine_items", "engine_lists", "engine_list_items", "engine_entries",
                              "engine_waiting", "engine_chats"};

// `index` counts from 1, as SQLite numbers its parameters.
void bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    switch (value.userType()) {
    // An invalid QVariant is how a caller stores NULL.
    case QMetaType::UnknownType:
        sqlite3_bind_null(statement, index);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes; `bytes` is gone when this function
        // returns, before the statement is stepped.
        sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    // Every type not listed above is stored as its text. A null QString becomes an empty text and
    // not NULL, so a NOT NULL column accepts it.
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    }
}

QVariant column(sqlite3_stmt* statement, int index)
{
    // The type is that of the stored value, not the declared type of the column, so one column can
    // give different QVariant types from row to row.
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_BLOB:
        // The size is passed along because a blob may contain zero bytes.
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, index)),
                          sqlite3_column_bytes(statement, index));
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, index)),
                                 sqlite3_column_bytes(statement, index));
    // NULL comes back as an invalid QVariant, the counterpart of what bind() does.
    default:
        return QVariant();
    }
}

} // namespace

DevDatabase::DevDatabase() = default;

DevDatabase::~DevDatabase()
{
    // Does nothing for a null handle. After a failed open it releases the handle that SQLite may
    // have given even so.
    sqlite3_close(m_db);
}

bool DevDatabase::open(const QString& file, QString* error)
{
    if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        *error = QStringLiteral("cannot open %1: %2").arg(file, QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    // Password hashes and token digests: for the user alone.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Waits up to 5 seconds for a lock held by another connection instead of failing at once. Set
    // before the schema runs, as that already needs locks.
    sqlite3_busy_timeout(m_db, 5000);
    char* message = nullptr;
    // Runs the statements in turn and stops at the first failure; what was done before it stays.
    if (sqlite3_exec(m_db, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = QStringLiteral("cannot set up %1: %2").arg(file, QString::fromUtf8(message));
        // The message was allocated by SQLite and has to be released with its own function.
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Takes no lock itself: the caller must hold m_mutex, as dump() and Transaction do. Runs a single
// statement, since anything after the first one in `sql` is ignored. On failure it returns false
// with the reason in `error`; `each` may already have been given some rows by then.
bool DevDatabase::run(const char* sql, const QVariantList& values,
                      const std::function<void(const QVariantList& row)>& each, QString* error)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    // Finalised however the rows' reader leaves, a throw included.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalised(statement, sqlite3_finalize);
    for (int i = 0; i < values.size(); ++i)
        bind(statement, i + 1, values.at(i));
    // Steps to the end even without a reader, because the statement has taken full effect only at
    // SQLITE_DONE.
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!each)
            continue;
        QVariantList row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            row.append(column(statement, c));
        each(row);
    }
    if (result != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
    return result == SQLITE_DONE;
}

// Gives every listed table as an array of rows, each row an array of values in column order
// without the column names. Locks the mutex itself, so a thread that has a Transaction open must
// not call it: the mutex is not recursive.
QByteArray DevDatabase::dump()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonObject all;
    for (const char* table : tables) {
        QJsonArray list;
        QString error;
        // A table name cannot be a bound parameter, so it is joined into the text; the names come
        // from the constant list alone. ORDER BY 1 sorts by the first column, which keeps the
        // order of two dumps comparable.
        run((QByteArrayLiteral("SELECT * FROM ") + table + " ORDER BY 1").constData(), {},
            [&list](const QVariantList& row) {
                QJsonArray values;
                // Blobs are written as Base64, since JSON has no binary type.
                for (const QVariant& value : row)
                    values.append(value.userType() == QMetaType::QByteArray
                                      ? QJsonValue(QString::fromLatin1(value.toByteArray().toBase64()))
                                      : QJsonValue::fromVariant(value));
                list.append(values);
            },
            &error);
        all.insert(QLatin1String(table), list);
    }
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

// The lock is taken before BEGIN, as the connection can hold only one transaction. If BEGIN fails,
// the constructor throws and the lock is released with the members. A second Transaction on the
// same database in the same thread would block on the mutex.
DevDatabase::Transaction::Transaction(DevDatabase& database)
    : m_database(database)
    , m_lock(database.m_mutex)
{
    // IMMEDIATE takes the write lock at the start, so that a transaction which first reads and
    // then writes does not fail halfway over another connection's write.
    exec("BEGIN IMMEDIATE");
}

// Covers every way out without a commit, an exception from a handler included. The mutex is still
// held during the rollback, because members are destroyed after this body.
DevDatabase::Transaction::~Transaction()
{
    if (!m_done) {
        QString error;
        // Calls run() and not exec(), which would raise on failure; an exception leaving a
        // destructor ends the program.
        m_database.run("ROLLBACK", {}, {}, &error);
    }
}

// Collects all rows in memory before it returns. For large results forEach() passes on one row at
// a time.
QList<QVariantList> DevDatabase::Transaction::query(const char* sql, const QVariantList& values)
{
    QList<QVariantList> rows;
    QString error;
    if (!m_database.run(sql, values, [&rows](const QVariantList& row) { rows.append(row); }, &error))
        RestError::raise(500, QStringLiteral("database: %1").arg(error));
    return rows;
}

// Takes no parameters for the statement. The reader runs while the statement is still open; if it
// throws, the statement is finalised and the exception reaches the caller.
void DevDatabase::Transaction::forEach(const char* sql, const std::function<void(const QVariantList& row)>& each)
{
    QString error;
    if (!m_database.run(sql, {}, each, &error))
        RestError::raise(500, QStringLiteral("database: %1").arg(error));
}

// The first column of the first row. No row and a stored NULL both give an invalid QVariant, so a
// caller that must tell them apart needs query().
QVariant DevDatabase::Transaction::value(const char* sql, const QVariantList& values)
{
    const QList<QVariantList> rows = query(sql, values);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

// For statements whose rows do not matter; a failure raises just as in query().
void DevDatabase::Transaction::exec(const char* sql, const QVariantList& values)
{
    query(sql, values);
}

// SQLite keeps this id per connection. The transaction holds the mutex, so no other transaction's
// INSERT can come in between.
qint64 DevDatabase::Transaction::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_database.m_db);
}

void DevDatabase::Transaction::commit()
{
    exec("COMMIT");
    // Set only after COMMIT has succeeded: if it raises, the destructor still rolls back.
    m_done = true;
}
