/*
 * Runs the life of one SQLite database and reports each outcome by signal. initStorage connects,
 * upgrades the schema, publishes the name, folder and open flag, then calls requestAll and
 * announces the store; recreateStorage closes it, deletes the file and goes through initStorage
 * again. A mutex guards the published state for readers on other threads, while the requested
 * name, the failure flag and the error count have no lock and belong to the worker thread.
 */
#include "storage/abstractsqlitestorage.h"

#include "util/logging.h"

namespace {

const int cannotOpenCode = 14; // SQLITE_CANTOPEN

} // namespace

AbstractSqliteStorage::AbstractSqliteStorage(QObject* parent)
    : QObject(parent)
{
    // The direct connection counts inside the emit, so the number is current when recreateStorage
    // compares it.
    connect(this, &AbstractSqliteStorage::error, this, [this] { ++m_errorCount; }, Qt::DirectConnection);
}

AbstractSqliteStorage::~AbstractSqliteStorage() = default;

// Each getter locks separately, so a change may fall between two calls.
bool AbstractSqliteStorage::isInitialized() const
{
    QMutexLocker locker(&m_stateMutex);
    return m_initialized;
}

QString AbstractSqliteStorage::databaseName() const
{
    QMutexLocker locker(&m_stateMutex);
    return m_databaseName;
}

QString AbstractSqliteStorage::databaseDirectory() const
{
    QMutexLocker locker(&m_stateMutex);
    return m_databaseDirectory;
}

void AbstractSqliteStorage::setState(const QString& name, const QString& directory, bool initialized)
{
    QMutexLocker locker(&m_stateMutex);
    m_databaseName = name;
    m_databaseDirectory = directory;
    m_initialized = initialized;
}

void AbstractSqliteStorage::initStorage(const QString& databaseName, const QString& directory)
{
    // No folder for the file (an unwritable home): the owner must learn that the store is
    // unusable. An empty folder would be the working directory, whose files the opening
    // clears away.
    if (databaseName.isEmpty() || directory.isEmpty()) {
        qCCritical(lcCore) << "Database name or folder is empty!" << databaseName;
        const EventStorage::Error failed(QStringLiteral("Database name or folder is empty"), cannotOpenCode);
        emit error(failed);
        emit openFailed(failed);
        return;
    }
    if (isInitialized()) {
        qCDebug(lcCore).noquote() << "Storage " + databaseName + " is already initialized.";
        return;
    }

    // Noted before connecting, so that upgradeStorage can read them and recreateStorage still
    // knows the name if this opening fails.
    m_requestedName = databaseName;
    m_requestedDirectory = directory;

    EventStorage::Error result = createConnection(databaseName, directory);
    if (!result.isError()) {
        result = upgradeStorage();
        // Not left half open: the next opening connects afresh, to whatever name it asks.
        if (result.isError())
            closeDatabase();
    }
    if (result.isError()) {
        qCCritical(lcCore) << "Could not open" << databaseName << result.message() << result.code();
        emit error(result);
        emit openFailed(result);
        return;
    }

    // Set before requestAll, so isInitialized() is already true for the code it runs.
    setState(databaseName, directory, true);
    m_recreateFailed = false;
    requestAll();
    emit storageInitialized();
}

void AbstractSqliteStorage::recreateStorage()
{
    // Copied first because closeStorage clears both the published and the requested names.
    QString name = databaseName();
    QString directory = databaseDirectory();
    if (name.isEmpty()) {
        name = m_requestedName;
        directory = m_requestedDirectory;
    }

    if (m_recreateFailed) {
        qCWarning(lcCore) << "Not recreating" << name << "again: the recreated database did not open either";
        return;
    }

    closeStorage();

    const EventStorage::Error removed = removeStorage();
    if (removed.isError()) {
        emit error(removed);
        return;
    }

    // An error raised during requestAll leaves the store initialized, so the count is compared as
    // well: 3 before and 4 after marks the attempt as failed.
    const int errorsBefore = m_errorCount;
    initStorage(name, directory);
    if (!isInitialized() || m_errorCount != errorsBefore) {
        m_recreateFailed = true;
        qCCritical(lcCore) << "Recreated database" << name << "could not be opened";
    }
}

void AbstractSqliteStorage::closeStorage()
{
    // Cleared before the database closes, so other threads stop seeing it as open first.
    setState(QString(), QString(), false);
    m_requestedName.clear();
    m_requestedDirectory.clear();
    closeDatabase();
    emit storageClosed();
}

void AbstractSqliteStorage::clearStorage()
{
    const EventStorage::Error result = purgeStorage();
    if (result.isError())
        emit error(result);
    else
        emit storageCleared();
}
