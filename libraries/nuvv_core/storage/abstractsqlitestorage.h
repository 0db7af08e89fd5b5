#pragma once

#include "storage/abstractstorageinterface.h"
#include "storage/sqlitestorage.h"
#include "storage/storageerror.h"

#include <QMutex>
#include <QObject>

// A store: one SQLite database, opened, upgraded, closed, emptied and recreated on its
// worker thread. Results leave only as signals.
class AbstractSqliteStorage : public QObject, public AbstractStorageInterface, public SqliteStorage
{
    Q_OBJECT

public:
    explicit AbstractSqliteStorage(QObject* parent = nullptr);
    ~AbstractSqliteStorage() override;

    // Any thread.
    bool isInitialized() const override;
    QString databaseName() const override;
    QString databaseDirectory() const override;

    // Worker thread.
    void initStorage(const QString& databaseName, const QString& directory) override;
    // Deletes the database file and opens a new one under the same name; after a failed
    // opening, the name that failed. Tried once: when the new database does not open
    // either, further calls are refused until an opening succeeds.
    void recreateStorage() override;
    void closeStorage() override;
    void clearStorage() override;

signals:
    void storageInitialized();
    void storageClosed();
    void storageCleared();
    void error(const EventStorage::Error& error);
    // An opening failed (after its error()): the store stays unusable until one succeeds.
    void openFailed(const EventStorage::Error& error);

protected:
    // Brings the schema of the freshly opened database up to date.
    virtual EventStorage::Error upgradeStorage() = 0;
    // Runs once after each successful opening, before storageInitialized.
    virtual void requestAll() = 0;

    // The name and folder of the opening in progress (the fields are set only once it
    // succeeds).
    QString openingName() const { return m_requestedName; }
    QString openingDirectory() const { return m_requestedDirectory; }

private:
    void setState(const QString& name, const QString& directory, bool initialized);

    mutable QMutex m_stateMutex;
    QString m_databaseName;
    QString m_databaseDirectory;
    bool m_initialized = false;

    // The last opening asked for, kept when it fails.
    QString m_requestedName;
    QString m_requestedDirectory;
    bool m_recreateFailed = false;
    int m_errorCount = 0;
};
