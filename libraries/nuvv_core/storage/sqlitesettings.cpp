#include "storage/sqlitesettings.h"

#include "settings/settingsentries.h"
#include "storage/legacysettingsstream.h"
#include "util/logging.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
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

const QString kTable = QStringLiteral("settingsV2");
const QString kOldTable = QStringLiteral("settings");
const QString kGlobalKey = QStringLiteral("global");
const QString kSettingsKeyColumn = QStringLiteral("key");
const QString kSettingsValueColumn = QStringLiteral("value");
const QString kSettingsScript = QStringLiteral(":/nuvv_core/settings/resources/settings.sql");
const QString kLegacyFileName = QStringLiteral("settings.zb");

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
    initSettingsResources();
    setObjectName(QStringLiteral("SqliteSettings"));
}

SqliteSettings::~SqliteSettings() = default;

bool SqliteSettings::keepsFolderFile(const QString& fileName) const
{
    // Still to be taken over: the migration deletes it once read.
    return fileName == kLegacyFileName;
}

void SqliteSettings::setValues(const QList<Row>& rows)
{
    if (!isInitialized() || rows.isEmpty())
        return;

    QSqlDatabase db = database();
    db.transaction();
    writeRows(rows);
    if (!db.commit()) {
        const EventStorage::Error result = EventStorage::Error::fromSqlError(db.lastError());
        qCCritical(lcCore) << "Could not write the settings:" << result.message();
        emit error(result);
        db.rollback();
    }
}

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
    const QStringList tables = allTables.filter(QRegularExpression(QStringLiteral("^settings"),
                                                                   QRegularExpression::CaseInsensitiveOption));
    if (tables.contains(kTable, Qt::CaseInsensitive))
        return EventStorage::Error();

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

    QVariantHash legacy;
    if (!LegacySettingsStream::readFile(compressed, &legacy)) {
        qCWarning(lcCore) << "Invalid or corrupted settings file";
        return;
    }
    *globalSettings = legacy;
}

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
