#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <mutex>

struct sqlite3;

// The service's one SQLite file. Statements take their values only as bound parameters.
// One caller at a time holds the database through a Transaction; it commits when the
// caller says so and rolls back otherwise.
class DevDatabase
{
public:
    DevDatabase();
    ~DevDatabase();
    DevDatabase(const DevDatabase&) = delete;
    DevDatabase& operator=(const DevDatabase&) = delete;

    // Opens or creates `file` with the service's tables; false with the reason in `error`.
    bool open(const QString& file, QString* error);

    class Transaction
    {
    public:
        explicit Transaction(DevDatabase& database);
        ~Transaction();

        // Runs one statement; throws a 500 RestError when SQLite fails.
        QList<QVariantList> query(const char* sql, const QVariantList& values = {});
        // Hands each row to `each` as SQLite steps to it: only one row is held at a time.
        void forEach(const char* sql, const std::function<void(const QVariantList& row)>& each);
        QVariant value(const char* sql, const QVariantList& values = {});
        void exec(const char* sql, const QVariantList& values = {});
        qint64 lastInsertId() const;
        void commit();

    private:
        DevDatabase& m_database;
        std::unique_lock<std::mutex> m_lock;
        bool m_done = false;
    };

    // Every row of every table, as JSON text, for comparing states.
    QByteArray dump();

private:
    // Runs one statement; each row goes to `each` when given.
    bool run(const char* sql, const QVariantList& values, const std::function<void(const QVariantList& row)>& each,
             QString* error);

    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
};
