/*
 * Runs a SQLite database file for the stores built on it: opening and closing, statements, purging
 * and deletion. createConnection clears the folder of foreign files and registers a named
 * connection, which the statement methods then use until closeDatabase. Some statements go through
 * QSqlQuery, others straight to the sqlite3 handle of the same connection, so both see the same
 * transaction. Failures come back as EventStorage::Error values, and transient ones are retried a
 * few times where statements are executed.
 */
#include "storage/sqlitestorage.h"

#include "util/logging.h"

#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

namespace {

const QString kDriver = QStringLiteral("QSQLITE");
// Retries after the first attempt, so a statement is tried at most four times, with no pause added
// between attempts.
const int kMaxRetries = 3;

// SQLite's own files beside a database: an interrupted transaction's rollback journal
// and the write-ahead log with its index. SQLite needs them to repair the database.
const QStringList& companionSuffixes()
{
    static const QStringList suffixes = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                         QStringLiteral("-shm")};
    return suffixes;
}

// Other databases in the folder count too, not just the one being opened. For a companion the
// suffix is cut off and the rest judged: "settings.db-wal" belongs to "settings.db" and is kept,
// while "notes-wal" is kept only if the database itself is named "notes".
bool isDatabaseOrCompanion(const QString& fileName, const QString& databaseFileName)
{
    if (fileName.endsWith(QLatin1String(".db")) || fileName == databaseFileName)
        return true;
    for (const QString& suffix : companionSuffixes()) {
        if (!fileName.endsWith(suffix))
            continue;
        const QString owner = fileName.left(fileName.size() - suffix.size());
        if (owner.endsWith(QLatin1String(".db")) || owner == databaseFileName)
            return true;
    }
    return false;
}

// SQLite remembers just the latest error of a connection, so this must be called before the next
// call on the same handle.
EventStorage::Error lastError(sqlite3* db)
{
    return EventStorage::Error(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_errcode(db));
}

// The connection's own handle; null when it is not open.
sqlite3* sqliteHandle(const QSqlDatabase& database)
{
    // The driver hands out its handle inside a QVariant, and the type name is checked before the
    // cast. A closed database gives an invalid QVariant, which has no type name and so ends as
    // null.
    const QVariant handle = database.isOpen() ? database.driver()->handle() : QVariant();
    return qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
}

EventStorage::Error noHandle()
{
    return EventStorage::Error(QStringLiteral("The database is not open"), -1);
}

} // namespace

// Qt registers connections by name for the whole process; a fresh UUID keeps two stores from
// sharing one. Both cipher objects take the same ValueCipher and must change together, or stored
// values could not be read back.
SqliteStorage::SqliteStorage()
    : m_connectionName(QUuid::createUuid().toString())
    , m_encryptor(StreamCipherEncryption::Encrypt, ValueCipher)
    , m_decryptor(StreamCipherEncryption::Decrypt, ValueCipher)
{
}

SqliteStorage::~SqliteStorage()
{
    qCDebug(lcCore) << "Destroying connection" << m_connectionName;
    // A store destroyed while open must not leave its file open and its name registered.
    if (QSqlDatabase::contains(m_connectionName))
        closeDatabase();
}

EventStorage::Error SqliteStorage::createConnection(const QString& databaseName, const QString& directory)
{
    // While the connection is registered, a further call succeeds without doing anything, even for
    // another name or directory. Call closeDatabase first to switch.
    if (QSqlDatabase::contains(m_connectionName))
        return EventStorage::Error();

    QDir(directory).mkpath(QStringLiteral("."));

    // Encoding keeps the name a single file in the folder instead of a path: "a/b" becomes
    // "a%2Fb". The clean-up needs this encoded form, since it compares names as they are on disk.
    const QString fileName = QString::fromLatin1(QUrl::toPercentEncoding(databaseName));
    cleanUpFolder(directory, fileName);

    qCDebug(lcCore) << "Connecting" << m_connectionName << "to" << databaseName << "in" << directory;

    m_databaseFilePath = QDir::toNativeSeparators(QDir(directory).filePath(fileName));

    QSqlDatabase connection = QSqlDatabase::addDatabase(kDriver, m_connectionName);
    connection.setDatabaseName(m_databaseFilePath);
    if (connection.open()) {
        // Settings and history open with a built-in key: only the file mode keeps other
        // local users out. SQLite gives its journals the database's mode.
        QFile::setPermissions(m_databaseFilePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_database = connection;
        return EventStorage::Error();
    }

    // Read before the connection object is dropped, because the error comes from its driver.
    const EventStorage::Error error = EventStorage::Error::fromSqlError(connection.lastError());
    // Unregistered at once, so that the next attempt really opens the file again.
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    return error;
}

// The directory must belong to the store alone: visible files that are neither databases, their
// companions nor claimed by keepsFolderFile are deleted. Subfolders stay, and a file that cannot
// be removed is passed over.
void SqliteStorage::cleanUpFolder(const QString& directory, const QString& databaseFileName) const
{
    QDir dir(directory);
    const QStringList files = dir.entryList(QDir::Files, QDir::Unsorted);
    for (const QString& file : files) {
        if (isDatabaseOrCompanion(file, databaseFileName) || keepsFolderFile(file))
            continue;
        dir.remove(file);
    }
}

// Called before the database is opened, so an override must decide from the file name without
// querying the store.
bool SqliteStorage::keepsFolderFile(const QString&) const
{
    return false;
}

void SqliteStorage::closeDatabase()
{
    qCDebug(lcCore) << "Closing connection" << m_connectionName << m_database.databaseName();
    m_database.close();
    // Qt wants no QSqlDatabase copy in use when a name is removed, so the member is emptied first;
    // queries on the connection must be gone too. The file path is kept, which lets removeStorage
    // run after closing.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool SqliteStorage::isConnected() const
{
    return m_database.isOpen();
}

// Values are bound by position: the first binding fills the first "?", so the statement must list
// its placeholders in the order of the bindings. An error while preparing is returned at once;
// only the execution is retried.
EventStorage::Error SqliteStorage::execQuery(QSqlQuery& query, const QString& statement, const Bindings& bindings)
{
    const EventStorage::Error prepared = prepare(query, statement);
    if (prepared.isError())
        return prepared;
    for (int i = 0; i < bindings.size(); ++i)
        query.bindValue(i, bindings.at(i).value, QSql::In);
    return run(query);
}

EventStorage::Error SqliteStorage::prepare(QSqlQuery& query, const QString& statement)
{
    if (!query.prepare(statement))
        return EventStorage::Error::fromSqlError(query.lastError());
    return EventStorage::Error();
}

EventStorage::Error SqliteStorage::run(QSqlQuery& query)
{
    for (int retries = 0;; ++retries) {
        if (query.exec())
            return EventStorage::Error();
        const EventStorage::Error error = EventStorage::Error::fromSqlError(query.lastError());
        if (!error.isTransient() || retries == kMaxRetries)
            return error;
    }
}

// A binding with column "key", comparison "=" and an empty conjunction gives "SELECT a,b FROM t
// WHERE key = ?". The final simplified() also shrinks runs of spaces inside quoted literals, so
// pass values as bindings, not in the suffix.
QString SqliteStorage::selectStatement(const QString& table, const Bindings& bindings, const QString& columns,
                                      const QString& suffix)
{
    QString text = QStringLiteral("SELECT %0 FROM %1").arg(columns, table);
    if (!bindings.isEmpty())
        text += QLatin1String(" WHERE ") + whereClause(bindings);
    if (!suffix.isEmpty())
        text += QLatin1Char(' ') + suffix;
    return text.simplified();
}

EventStorage::Error SqliteStorage::select(QSqlQuery& query, const QString& table, const Bindings& bindings,
                                          const QString& columns, const QString& suffix)
{
    return execQuery(query, selectStatement(table, bindings, columns, suffix), bindings);
}

// Hands each row to the callback as pointers into SQLite's own memory. They hold only until the
// next step, so the callback must copy what it keeps; a NULL or an empty blob arrives as a null
// pointer with length 0.
EventStorage::Error SqliteStorage::selectTextAndBytes(
    const QString& statement, const std::function<void(const char*, int, const char*, int)>& row)
{
    sqlite3* db = sqliteHandle(m_database);
    if (!db)
        return noHandle();
    const QByteArray text = statement.toUtf8();
    for (int retries = 0;; ++retries) {
        sqlite3_stmt* select = nullptr;
        int result = sqlite3_prepare_v2(db, text.constData(), text.size(), &select, nullptr);
        // Once a row has been handed over, a retry would deliver it a second time. A later error
        // is therefore returned even if transient, and the caller must treat the rows it got as
        // incomplete.
        bool delivered = false;
        while (result == SQLITE_OK && (result = sqlite3_step(select)) == SQLITE_ROW) {
            delivered = true;
            // Text first, then its length: SQLite converts the value before it counts it.
            const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
            const int keyBytes = sqlite3_column_bytes(select, 0);
            const auto* value = static_cast<const char*>(sqlite3_column_blob(select, 1));
            const int valueBytes = sqlite3_column_bytes(select, 1);
            row(key, keyBytes, value, valueBytes);
            // Sets the loop condition up for another step; SQLITE_DONE or an error ends the loop.
            result = SQLITE_OK;
        }
        const EventStorage::Error error = result == SQLITE_DONE ? EventStorage::Error() : lastError(db);
        sqlite3_finalize(select);
        if (!error.isError() || delivered || !error.isTransient() || retries == kMaxRetries)
            return error;
    }
}

// Replacing deletes the conflicting row before inserting, so columns left out of the bindings fall
// back to their defaults instead of keeping their old values.
EventStorage::Error SqliteStorage::insertOrReplace(const QString& table, const Bindings& bindings)
{
    QStringList columns;
    for (const Binding& binding : bindings)
        columns << binding.column;
    QSqlQuery query(m_database);
    return execQuery(query, insertOrReplaceStatement(table, columns), bindings);
}

QString SqliteStorage::insertOrReplaceStatement(const QString& table, const QStringList& columns)
{
    QStringList placeholders;
    for (int i = 0; i < columns.size(); ++i)
        placeholders << QStringLiteral("?");
    return QStringLiteral("INSERT OR REPLACE INTO %0 (%1) VALUES (%2)")
        .arg(table, columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')))
        .simplified();
}

// The handle is borrowed from the connection; the statement is owned and finalized by the
// destructor.
struct SqliteStorage::TextAndBytesStatement::Prepared
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
};

// Prepares once for many runs. A failure here is kept in m_error and returned by each run. The
// object must be destroyed before the connection closes, as SQLite cannot fully close one with
// unfinalized statements.
SqliteStorage::TextAndBytesStatement::TextAndBytesStatement(const SqliteStorage& storage, const QString& statement)
    : m_prepared(new Prepared{sqliteHandle(storage.m_database), nullptr})
{
    if (!m_prepared->db) {
        m_error = noHandle();
        return;
    }
    const QByteArray text = statement.toUtf8();
    if (sqlite3_prepare_v2(m_prepared->db, text.constData(), text.size(), &m_prepared->statement, nullptr)
        != SQLITE_OK)
        m_error = lastError(m_prepared->db);
}

SqliteStorage::TextAndBytesStatement::~TextAndBytesStatement()
{
    sqlite3_finalize(m_prepared->statement);
}

// The text goes to the first placeholder and the bytes to the second. SQLITE_STATIC means SQLite
// does not copy them, which works because both arguments outlive the loop and the bindings are
// cleared before returning.
EventStorage::Error SqliteStorage::TextAndBytesStatement::run(const QString& text, const QByteArray& bytes)
{
    if (m_error.isError())
        return m_error;
    sqlite3_stmt* statement = m_prepared->statement;
    // Null values are NULL, as the driver binds a null QVariant.
    if (text.isNull())
        sqlite3_bind_null(statement, 1);
    else
        sqlite3_bind_text16(statement, 1, text.utf16(), text.size() * int(sizeof(QChar)), SQLITE_STATIC);
    // Null and empty differ: an empty but non-null array is stored as a zero-length blob, not as
    // NULL.
    if (bytes.isNull())
        sqlite3_bind_null(statement, 2);
    else
        sqlite3_bind_blob(statement, 2, bytes.constData(), bytes.size(), SQLITE_STATIC);
    for (int retries = 0;; ++retries) {
        const int result = sqlite3_step(statement);
        const EventStorage::Error error = result == SQLITE_DONE ? EventStorage::Error() : lastError(m_prepared->db);
        // A reset makes the statement ready to run again and keeps its bindings, so a retry need
        // not bind anew. The error is fetched before it.
        sqlite3_reset(statement);
        if (!error.isError() || !error.isTransient() || retries == kMaxRetries) {
            sqlite3_clear_bindings(statement);
            return error;
        }
    }
}

// Without bindings there is no WHERE clause, and all rows of the table are deleted.
EventStorage::Error SqliteStorage::remove(const QString& table, const Bindings& bindings)
{
    QString text = QStringLiteral("DELETE FROM %0").arg(table);
    if (!bindings.isEmpty())
        text += QLatin1String(" WHERE ") + whereClause(bindings);
    QSqlQuery query(m_database);
    return execQuery(query, text.simplified(), bindings);
}

// Conjunction, column and comparison go into the text as written; just the values are bound. The
// first binding needs an empty conjunction: ("", a, "=") and ("AND", b, ">") give "a = ? AND b >
// ?" apart from extra spaces.
QString SqliteStorage::whereClause(const Bindings& bindings)
{
    QString clause;
    for (const Binding& binding : bindings)
        clause += QStringLiteral(" %0 %1 %2 ?").arg(binding.conjunction, binding.column, binding.comparison);
    return clause;
}

// No transaction is opened here: after an error, earlier statements stay in effect unless the
// caller rolls back.
EventStorage::Error SqliteStorage::executeScript(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return EventStorage::Error(file.errorString(), file.error());
    const QString script = QString::fromUtf8(file.readAll()).trimmed();
    file.close();

    QSqlQuery query(m_database);
    // Splits at each semicolon, so a script must not have one inside a string literal or a trigger
    // body.
    const QStringList statements = script.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& statement : statements) {
        if (statement.trimmed().isEmpty())
            continue;
        const EventStorage::Error error = execQuery(query, statement);
        if (error.isError())
            return error;
    }
    return EventStorage::Error();
}

// The list is cleared first, so it is empty after an error. SQLite's own tables, such as
// sqlite_sequence, are left out because they cannot be dropped.
EventStorage::Error SqliteStorage::tableNames(QStringList* names)
{
    names->clear();
    QSqlQuery query(m_database);
    const EventStorage::Error error =
        execQuery(query, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    if (error.isError())
        return error;
    while (query.next())
        names->append(query.value(0).toString());
    return EventStorage::Error();
}

EventStorage::Error SqliteStorage::dropTables()
{
    QStringList tables;
    // The names are collected in full first: a SELECT still running on the connection would make
    // DROP TABLE fail as locked.
    EventStorage::Error error = tableNames(&tables);
    for (int i = 0; !error.isError() && i < tables.size(); ++i) {
        QSqlQuery query(m_database);
        const QString table = m_database.driver()->escapeIdentifier(tables.at(i), QSqlDriver::TableName);
        if (!query.exec(QStringLiteral("DROP TABLE %0").arg(table)))
            error = EventStorage::Error::fromSqlError(query.lastError());
    }
    return error;
}

// Empties the database but keeps its file and connection. All drops share one transaction, so a
// failure leaves the tables as they were. It must not be called inside another transaction, since
// SQLite does not nest them.
EventStorage::Error SqliteStorage::purgeStorage()
{
    if (!m_database.transaction()) {
        const EventStorage::Error error = EventStorage::Error::fromSqlError(m_database.lastError());
        qCCritical(lcCore) << "Could not begin purging" << m_databaseFilePath << error.message();
        return error;
    }

    EventStorage::Error error = dropTables();
    if (!error.isError() && !m_database.commit())
        error = EventStorage::Error::fromSqlError(m_database.lastError());

    if (error.isError()) {
        qCCritical(lcCore) << "Could not purge" << m_databaseFilePath << error.message();
        // Also needed after a failed commit, which can leave the transaction open.
        m_database.rollback();
    }
    return error;
}

EventStorage::Error SqliteStorage::removeStorage() const
{
    if (m_databaseFilePath.isEmpty())
        return EventStorage::Error();

    // The database first; then its companions, since a journal left from the old file
    // would be played back into the new one.
    QStringList paths = {m_databaseFilePath};
    for (const QString& suffix : companionSuffixes())
        paths << m_databaseFilePath + suffix;
    // A missing file counts as removed. Stopping at the first failure matters: if the database
    // cannot be deleted, its journals stay beside it for the repair.
    for (const QString& path : qAsConst(paths)) {
        QFile file(path);
        if (!file.exists() || file.remove())
            continue;
        const EventStorage::Error error(file.errorString(), file.error());
        qCCritical(lcCore) << "Could not remove" << path << error.message();
        return error;
    }
    return EventStorage::Error();
}

QByteArray SqliteStorage::encrypt(const QByteArray& data, bool* ok)
{
    return m_encryptor.encrypt(data, ok);
}

QByteArray SqliteStorage::decrypt(const QByteArray& data, bool* ok)
{
    return m_decryptor.decrypt(data, ok);
}
