#pragma once

#include "storage/storageerror.h"
#include "util/streamcipherencryption.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QSqlQuery;

// The SQLite connection of one store and all the SQL it runs, on the store's worker
// thread only. Values are always bound by position; only table names, column lists
// and suffixes fixed by the stores go into statement texts.
class SqliteStorage
{
public:
    // One column with its value; in a WHERE clause also the comparison ("=") and the
    // word before it ("AND", "OR"; empty for the first condition).
    struct Binding
    {
        QString column;
        QVariant value;
        QString comparison;
        QString conjunction;
    };
    using Bindings = QList<Binding>;

    // The cipher of every stored value.
    static constexpr StreamCipherEncryption::Type ValueCipher = StreamCipherEncryption::BlowfishCbc;

    SqliteStorage();
    virtual ~SqliteStorage();

    // Opens `databaseName` (percent-encoded into a file name) in `directory`, creating
    // the folder and removing stray files from it first. Success at once when already
    // connected.
    EventStorage::Error createConnection(const QString& databaseName, const QString& directory);
    void closeDatabase();
    bool isConnected() const;

    // Prepares, binds and runs; a transient failure runs the statement again, at most
    // three more times. `query` keeps the result rows.
    EventStorage::Error execQuery(QSqlQuery& query, const QString& statement, const Bindings& bindings = {});
    // For many rows: prepare once, then per row bind the values by position and run.
    // Running retries a transient failure like execQuery().
    static EventStorage::Error prepare(QSqlQuery& query, const QString& statement);
    static EventStorage::Error run(QSqlQuery& query);
    static QString insertOrReplaceStatement(const QString& table, const QStringList& columns);
    EventStorage::Error select(QSqlQuery& query, const QString& table, const Bindings& bindings = {},
                               const QString& columns = QStringLiteral("*"), const QString& suffix = QString());
    static QString selectStatement(const QString& table, const Bindings& bindings = {},
                                   const QString& columns = QStringLiteral("*"), const QString& suffix = QString());
    // Runs a statement without values on SQLite's own handle of the connection and hands
    // every row's first column as UTF-8 text and its second as bytes to `row`, as SQLite
    // holds them during the call (a null pointer for NULL): QString::fromUtf8() and a
    // QByteArray of them are what the driver gives. For tables of thousands of short rows,
    // whose caller copies them as it likes: the driver's copies of each value through a
    // QVariant cost as much as SQLite's own stepping. A transient failure before the first
    // row runs the statement again, like run().
    EventStorage::Error selectTextAndBytes(
        const QString& statement,
        const std::function<void(const char* text, int textSize, const char* bytes, int byteCount)>& row);

    // A statement of two values, a text and bytes, prepared once on SQLite's own handle of
    // the connection and run for many rows, each value bound in place as the driver binds
    // it; a transient failure runs a row again, like run(). For lists of thousands of
    // short rows, as selectTextAndBytes() reads them.
    class TextAndBytesStatement
    {
    public:
        TextAndBytesStatement(const SqliteStorage& storage, const QString& statement);
        ~TextAndBytesStatement();

        // The failure to prepare, if any; run() then repeats it.
        EventStorage::Error error() const { return m_error; }
        EventStorage::Error run(const QString& text, const QByteArray& bytes);

    private:
        Q_DISABLE_COPY(TextAndBytesStatement)

        struct Prepared;
        const std::unique_ptr<Prepared> m_prepared;
        EventStorage::Error m_error;
    };
    EventStorage::Error insertOrReplace(const QString& table, const Bindings& bindings);
    EventStorage::Error remove(const QString& table, const Bindings& bindings = {});
    static QString whereClause(const Bindings& bindings);

    // Runs the ";"-separated statements of a file (a resource path) in order, stopping
    // at the first failure.
    EventStorage::Error executeScript(const QString& fileName);

    // Names of the database's own tables, in the order SQLite keeps them.
    EventStorage::Error tableNames(QStringList* names);

    // Drops every table in one transaction.
    EventStorage::Error purgeStorage();
    // Drops every table, inside the caller's transaction.
    EventStorage::Error dropTables();

    // Deletes the database file of the last connection, with SQLite's companion files.
    EventStorage::Error removeStorage() const;

    // One whole value each; empty with *ok false on failure.
    QByteArray encrypt(const QByteArray& data, bool* ok);
    QByteArray decrypt(const QByteArray& data, bool* ok);

    QSqlDatabase database() const { return m_database; }
    QString connectionName() const { return m_connectionName; }
    QString databaseFilePath() const { return m_databaseFilePath; }

protected:
    // Files of the store's folder that the clean-up must leave alone besides the
    // databases and SQLite's companions of them.
    virtual bool keepsFolderFile(const QString& fileName) const;

private:
    Q_DISABLE_COPY(SqliteStorage)

    void cleanUpFolder(const QString& directory, const QString& databaseFileName) const;

    QSqlDatabase m_database;
    const QString m_connectionName;
    QString m_databaseFilePath;
    StreamCipherEncryption m_encryptor;
    StreamCipherEncryption m_decryptor;
};
