/*
 * Stores settings in one SQLite table, a row per key with its value enciphered: the key "global"
 * holds the global settings as JSON, the other keys hold one user's settings each. Updates pass
 * through setValues, which writes its rows in one transaction; requestValues reads the whole table
 * and emits both kinds in one signal. On opening, upgradeStorage either creates the table and
 * fills it from older settings, or checks that the stored rows can be deciphered. Rows that cannot
 * are copied to a file beside the database before they are removed, and an earlier copy that is
 * fully readable takes the database's place.
 */
#include "storage/sqlitesettings.h"

#include "settings/settingsentries.h"
#include "storage/legacysettingsstream.h"
#include "util/clock.h"
#include "util/logging.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

// Resources of a static library must be registered by name, at global scope.
static void initSettingsResources()
{
    Q_INIT_RESOURCE(nuvv_core_settings);
}

namespace {

// The presence of this table is what upgradeStorage takes as the sign of a current store; there is
// no separate version number.
const QString kTable = QStringLiteral("settingsV2");
const QString kOldTable = QStringLiteral("settings");
const QString kGlobalKey = QStringLiteral("global");
// The old table is read through the same two column names, which lets globalSettingsData serve
// both tables.
const QString kSettingsKeyColumn = QStringLiteral("key");
const QString kSettingsValueColumn = QStringLiteral("value");
const QString kSettingsScript = QStringLiteral(":/nuvv_core/settings/resources/settings.sql");
const QString kLegacyFileName = QStringLiteral("settings.zb");
// A copy kept aside: "<database name>-unreadable-<UTC time>.db", whose ending keeps it from
// the folder's clean-up; the times sort as the copies were made.
const QString kAsideInfix = QStringLiteral("-unreadable-");
const QStringList kCompanionSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// Settings of earlier versions that this one no longer has.
const QStringList& obsoleteKeys()
{
    static const QStringList keys = {
        QStringLiteral("settings.general.invisibleSignIn"),
        QStringLiteral("login.scaleFactorSupport"),
        QStringLiteral("i18n.blingalect"),
        QStringLiteral("log.e"),
        QStringLiteral("login.autoUpdate"),
        QStringLiteral("updates.url"),
        QStringLiteral("global.eastereggs"),
    };
    return keys;
}

QByteArray globalJson(const QVariantHash& globalSettings)
{
    return QJsonDocument(SettingsEntries::toJson(globalSettings)).toJson(QJsonDocument::Indented);
}

} // namespace

SqliteSettings::SqliteSettings(QObject* parent)
    : AbstractSettingsStorage(parent)
{
    // Must come before the store is opened, because upgradeStorage reads its SQL script from these
    // resources.
    initSettingsResources();
    setObjectName(QStringLiteral("SqliteSettings"));
}

SqliteSettings::~SqliteSettings() = default;

bool SqliteSettings::keepsFolderFile(const QString& fileName) const
{
    // Still to be taken over: the migration deletes it once read.
    return fileName == kLegacyFileName;
}

// Does nothing before the store is initialized, so such values are not kept for later.
// upgradeStorage therefore calls writeRows itself, inside the transaction it already has open;
// SQLite does not nest transactions.
void SqliteSettings::setValues(const QList<Row>& rows)
{
    if (!isInitialized() || rows.isEmpty())
        return;

    QSqlDatabase db = database();
    db.transaction();
    writeRows(rows);
    // When the commit fails none of the rows is stored, even those that writeRows accepted. The
    // error is taken before the rollback, which could replace it.
    if (!db.commit()) {
        const EventStorage::Error result = EventStorage::Error::fromSqlError(db.lastError());
        qCCritical(lcCore) << "Could not write the settings:" << result.message();
        emit error(result);
        db.rollback();
    }
}

// Needs a transaction opened by the caller, who also commits it. A row that fails is reported
// through the error signal and skipped: of three rows with a bad second one, the first and third
// still go into the commit.
void SqliteSettings::writeRows(const QList<Row>& rows)
{
    for (const Row& row : rows) {
        bool ok = false;
        const QByteArray encrypted = encrypt(row.second, &ok);
        if (!ok) {
            // Never replace a stored row by an empty value: the row keeps what it had.
            qCCritical(lcCore) << "Could not encrypt the settings of" << row.first << "- nothing written";
            emit error(EventStorage::Error(QStringLiteral("Could not encrypt the settings of \"%1\"").arg(row.first),
                                           -1));
            continue;
        }
        // A refused statement undoes only itself; the transaction goes on.
        const EventStorage::Error result = insertOrReplace(
            kTable, {{kSettingsKeyColumn, row.first, {}, {}}, {kSettingsValueColumn, encrypted, {}, {}}});
        if (result.isError()) {
            qCCritical(lcCore) << "Could not write the settings of" << row.first << result.message();
            emit error(result);
        }
    }
}

void SqliteSettings::updateGlobalSettings(const QVariantHash& globalSettings)
{
    setValues({{kGlobalKey, globalJson(globalSettings)}});
}

// Writes only the users in the hash. The row of a user who is missing from it is left alone, not
// deleted.
void SqliteSettings::updateUserSettings(const QHash<QString, UserSettings>& settings)
{
    QList<Row> rows;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (it.key() == kGlobalKey) {
            // That key is the global row; this user's values stay in memory only.
            qCWarning(lcCore) << "Settings of a user named" << kGlobalKey << "are not stored";
            continue;
        }
        rows.append({it.key(), it.value().toJson()});
    }
    setValues(rows);
}

// Sets *error only when the query itself fails. A table without a global row gives empty data and
// no error, and a row that cannot be deciphered is just logged, so callers cannot tell these cases
// from the return value alone.
QByteArray SqliteSettings::globalSettingsData(EventStorage::Error* error, const QString& table)
{
    QSqlQuery query(database());
    *error = select(query, table, {{kSettingsKeyColumn, kGlobalKey, QStringLiteral("="), {}}});
    if (error->isError() || !query.next())
        return QByteArray();

    bool ok = false;
    const QByteArray data = decrypt(query.value(kSettingsValueColumn).toByteArray(), &ok);
    if (!ok)
        qCCritical(lcCore) << "Could not decrypt the global settings of" << table;
    return data;
}

// Empty data is the normal case of a missing row and passes without a warning. Text that is not
// valid JSON gives an empty hash too. The settings are expected as a JSON array; for any other
// root, array() is empty.
QVariantHash SqliteSettings::globalSettingsV2(const QByteArray& data)
{
    if (data.isEmpty())
        return QVariantHash();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCWarning(lcCore) << "Unreadable global settings:" << parseError.errorString();
        return QVariantHash();
    }
    return SettingsEntries::fromJson(document.array());
}

void SqliteSettings::requestAll()
{
    requestValues();
}

// Emits nothing if either query fails, so a receiver never gets half of the settings. With an
// empty table it still emits, with two empty hashes.
void SqliteSettings::requestValues()
{
    if (!isInitialized())
        return;

    EventStorage::Error result;
    const QByteArray data = globalSettingsData(&result, kTable);
    if (result.isError()) {
        qCCritical(lcCore) << "Could not read the global settings:" << result.message();
        emit error(result);
        return;
    }
    const QVariantHash global = globalSettingsV2(data);

    // This query has no condition and so returns the global row again; the loop skips it because
    // it was read above.
    QSqlQuery query(database());
    result = select(query, kTable);
    if (result.isError()) {
        qCCritical(lcCore) << "Could not read the user settings:" << result.message();
        emit error(result);
        return;
    }

    QHash<QString, UserSettings> users;
    while (query.next()) {
        const QString key = query.value(kSettingsKeyColumn).toString();
        if (key == kGlobalKey)
            continue;
        bool ok = false;
        const QByteArray decrypted = decrypt(query.value(kSettingsValueColumn).toByteArray(), &ok);
        if (!ok) {
            qCCritical(lcCore) << "Could not decrypt the settings of" << key;
            // The user stays in the result with default settings, so one damaged row does not hide
            // that the user exists or stop the others from loading.
            users.insert(key, UserSettings());
            continue;
        }
        users.insert(key, UserSettings::fromJson(decrypted));
    }

    emit requestedValuesReceived(global, users);
}

EventStorage::Error SqliteSettings::upgradeStorage()
{
    QStringList allTables;
    EventStorage::Error result = tableNames(&allTables);
    if (result.isError())
        return result;
    // Matches names that begin with "settings" in any case, such as "settings" and "settingsV2".
    // An empty list means that no earlier settings table exists.
    const QStringList tables = allTables.filter(QRegularExpression(QStringLiteral("^settings"),
                                                                   QRegularExpression::CaseInsensitiveOption));
    // This return comes before the transaction below is opened, which matters because the check
    // may run VACUUM, and SQLite refuses that inside a transaction.
    if (tables.contains(kTable, Qt::CaseInsensitive))
        return keepUnreadableRowsAside();

    // The table and its first row in one transaction: one synced commit on a fresh
    // profile, whose start waits for it, and never a table without its global row.
    QSqlDatabase db = database();
    db.transaction();
    result = executeScript(kSettingsScript);
    if (result.isError()) {
        db.rollback();
        return result;
    }

    if (!tables.isEmpty())
        qCDebug(lcCore) << "The db version mistmach. Dropping old db.";

    // Only the global settings were kept before; users start with no rows.
    QVariantHash global;
    // Leaves the hash empty when there is nothing to take over. The obsolete keys are taken out
    // only here, on the way into the new table; a store that already has that table is not
    // filtered.
    migrateValues(tables, &global);
    for (const QString& key : obsoleteKeys())
        global.remove(key);

    writeRows({{kGlobalKey, globalJson(global)}});
    if (!db.commit()) {
        result = EventStorage::Error::fromSqlError(db.lastError());
        db.rollback();
    }
    return result;
}

// The legacy file has precedence: if it exists, the old table is not consulted, not even when the
// file cannot be opened or parsed.
void SqliteSettings::migrateValues(const QStringList& tables, QVariantHash* globalSettings)
{
    const QString path = openingDirectory() + QDir::separator() + kLegacyFileName;
    if (!QFile::exists(path)) {
        if (tables.contains(kOldTable))
            migrateValuesFromV1(globalSettings);
        return;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << "Failed to open settings file:" << file.fileName();
        return;
    }
    // One byte past the largest file is enough to know that it is damaged.
    const QByteArray compressed = file.read(qint64(LegacySettingsStream::maxSize) + 1);
    file.close();
    file.remove();

    // Read into a hash of its own and handed over only on success, so a damaged file cannot leave
    // the caller with part of its entries.
    QVariantHash legacy;
    if (!LegacySettingsStream::readFile(compressed, &legacy)) {
        qCWarning(lcCore) << "Invalid or corrupted settings file";
        return;
    }
    *globalSettings = legacy;
}

// The old table held a serialized QVariantHash and not JSON, hence the stream reader. The caller's
// hash is left untouched when the row is missing, unreadable or malformed.
void SqliteSettings::migrateValuesFromV1(QVariantHash* globalSettings)
{
    EventStorage::Error result;
    const QByteArray data = globalSettingsData(&result, kOldTable);
    if (result.isError()) {
        qCWarning(lcCore) << "Could not read the old settings:" << result.message();
        return;
    }
    if (data.isEmpty())
        return;
    QVariantHash old;
    if (!LegacySettingsStream::readHash(data, QDataStream().version(), &old)) {
        qCWarning(lcCore) << "Unreadable old settings";
        return;
    }
    *globalSettings = old;
}

// Tries the current key on every row of the given database, which may be the live one or a copy
// kept aside. With three rows of which one fails, *rowCount is 3 and keys holds one name. False
// means that the table could not be queried; both outputs then tell nothing.
bool SqliteSettings::unreadableKeys(const QSqlDatabase& database, QStringList* keys, int* rowCount)
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("SELECT %1, %2 FROM %3").arg(kSettingsKeyColumn, kSettingsValueColumn, kTable)))
        return false;
    *rowCount = 0;
    while (query.next()) {
        ++*rowCount;
        bool ok = false;
        decrypt(query.value(1).toByteArray(), &ok);
        if (!ok)
            keys->append(query.value(0).toString());
    }
    return true;
}

// Runs on each opening of a store that has the current table, and ends at once when every row can
// be deciphered. An error returned from here becomes the result of upgradeStorage.
EventStorage::Error SqliteSettings::keepUnreadableRowsAside()
{
    QStringList unreadable;
    int rows = 0;
    if (!unreadableKeys(database(), &unreadable, &rows) || unreadable.isEmpty())
        return EventStorage::Error();
    // A cipher that works for nothing reads no row, whatever the key: the rows stay as they are.
    bool works = false;
    // Enciphers and deciphers a sample to tell a wrong key or damaged rows from a cipher that does
    // not work at all. Without this test, a broken cipher would make every good row look
    // unreadable and get it removed.
    const QByteArray probe = encrypt(QByteArrayLiteral("probe"), &works);
    if (works)
        decrypt(probe, &works);
    if (!works)
        return EventStorage::Error();

    const QFileInfo live(databaseFilePath());
    const QString stamp = Clock::nowUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz"));
    QString aside = live.dir().filePath(live.completeBaseName() + kAsideInfix + stamp + QStringLiteral(".db"));
    // VACUUM INTO fails on an existing file that is not empty, so a free name is needed. If the
    // plain name is taken, the endings tried are "-2.db", "-3.db" and so on.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = live.dir().filePath(QStringLiteral("%1%2%3-%4.db").arg(live.completeBaseName(), kAsideInfix, stamp).arg(n));
    // SQLite writes the copy from the database as the connection sees it, including changes still
    // in the write-ahead log, which a plain copy of the main file would miss.
    QSqlQuery copy(database());
    EventStorage::Error result = execQuery(copy, QStringLiteral("VACUUM INTO ?"), {{QString(), aside, {}, {}}});
    if (result.isError()) {
        // Without its copy the rows stay where they are, and the store does not open.
        qCCritical(lcCore) << "Could not keep the settings that cannot be decrypted aside:" << result.message();
        return result;
    }
    qCCritical(lcCore).noquote() << QStringLiteral("The settings of %1 of %2 rows (%3) cannot be decrypted: written "
                                                   "under another key, or damaged. Kept aside in %4")
                                        .arg(unreadable.size())
                                        .arg(rows)
                                        .arg(unreadable.join(QStringLiteral(", ")), aside);

    const QString earlier = readableCopyAside(aside);
    if (!earlier.isEmpty()) {
        // The connection must be closed before its files are replaced. A leftover log or journal
        // belongs to the old file, and SQLite could apply it to the one that takes its place.
        closeDatabase();
        for (const QString& suffix : kCompanionSuffixes)
            QFile::remove(live.filePath() + suffix);
        // The live file goes first because QFile::rename does not overwrite. Its content is not
        // lost, as the copy just made holds all of its rows.
        if (!QFile::remove(live.filePath()) || !QFile::rename(earlier, live.filePath()))
            qCCritical(lcCore) << "Could not take the settings kept aside in" << earlier << "back";
        else
            qCWarning(lcCore) << "The settings kept aside in" << earlier << "are read again";
        // Reopens under the same name and runs the upgrade check again on the file now in place.
        // After a successful swap each row deciphers, so that second pass finds nothing to set
        // aside.
        result = createConnection(openingName(), openingDirectory());
        return result.isError() ? result : upgradeStorage();
    }
    // With no earlier copy to return to, only the unreadable rows are deleted. The others stay in
    // use, and the deleted ones remain in the copy.
    for (const QString& key : qAsConst(unreadable)) {
        result = remove(kTable, {{kSettingsKeyColumn, key, QStringLiteral("="), {}}});
        if (result.isError())
            return result;
    }
    return EventStorage::Error();
}

// Looks for a copy written under the key now in use, as after a change of key and back. Names are
// tried in reverse order, so later times come first. Returns an empty string if no copy qualifies;
// the one just made is passed as the exception, since it holds the unreadable rows.
QString SqliteSettings::readableCopyAside(const QString& except)
{
    const QFileInfo live(databaseFilePath());
    QStringList copies = live.dir().entryList({live.completeBaseName() + kAsideInfix + QStringLiteral("*.db")},
                                              QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString& name : qAsConst(copies)) {
        const QString path = live.dir().filePath(name);
        if (path == except)
            continue;
        // A connection name of its own keeps the live connection open; adding a database under a
        // name already in use would replace that connection.
        const QString connection = connectionName() + QStringLiteral("-aside");
        bool readable = false;
        {
            // The inner block destroys the QSqlDatabase before removeDatabase is called, which Qt
            // requires; otherwise it warns that the connection is still in use.
            QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            copy.setDatabaseName(path);
            // Read-only, so that looking at a copy can neither change it nor create a missing
            // file.
            copy.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QStringList unreadable;
            int rows = 0;
            // A copy with no rows would pass the test for unreadable ones, yet has nothing to give
            // back, so at least one row is required. Three rows with one unreadable are refused as
            // well.
            readable = copy.open() && unreadableKeys(copy, &unreadable, &rows) && unreadable.isEmpty() && rows > 0;
            copy.close();
        }
        QSqlDatabase::removeDatabase(connection);
        if (readable)
            return path;
    }
    return QString();
}
