#include "storage/sqlitesettings.h"

#include "settings/settingsentries.h"
#include "util/logging.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QtEndian>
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
// "N00V" in stream order.
const quint32 kLegacyMagic = 0x4E303056;
const quint32 kLegacyMaxSize = 64 * 1024 * 1024;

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

void SqliteSettings::setValue(const QString& key, const QByteArray& data)
{
    if (!isInitialized() && !m_upgrading)
        return;

    bool ok = false;
    const QByteArray encrypted = encrypt(data, &ok);
    if (!ok) {
        // Never replace a stored row by an empty value: the row keeps what it had.
        qCCritical(lcCore) << "Could not encrypt the settings of" << key << "- nothing written";
        emit error(EventStorage::Error(QStringLiteral("Could not encrypt the settings of \"%1\"").arg(key), -1));
        return;
    }

    QSqlDatabase db = database();
    db.transaction();
    EventStorage::Error result = insertOrReplace(kTable, {{kSettingsKeyColumn, key, {}, {}}, {kSettingsValueColumn, encrypted, {}, {}}});
    if (!result.isError() && !db.commit())
        result = EventStorage::Error::fromSqlError(db.lastError());
    if (result.isError()) {
        qCCritical(lcCore) << "Could not write the settings of" << key << result.message();
        emit error(result);
        db.rollback();
    }
}

void SqliteSettings::updateGlobalSettings(const QVariantHash& globalSettings)
{
    setValue(kGlobalKey, globalJson(globalSettings));
}

void SqliteSettings::updateUserSettings(const QHash<QString, UserSettings>& settings)
{
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (it.key() == kGlobalKey) {
            // That key is the global row; this user's values stay in memory only.
            qCWarning(lcCore) << "Settings of a user named" << kGlobalKey << "are not stored";
            continue;
        }
        setValue(it.key(), it.value().toJson());
    }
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

    result = executeScript(kSettingsScript);
    if (result.isError())
        return result;

    qCDebug(lcCore) << "The db version mistmach. Dropping old db.";

    // Only the global settings were kept before; users start with no rows.
    QVariantHash global;
    migrateValues(tables, &global);
    for (const QString& key : obsoleteKeys())
        global.remove(key);

    const QScopedValueRollback<bool> upgrading(m_upgrading, true);
    setValue(kGlobalKey, globalJson(global));
    return EventStorage::Error();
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
    const QByteArray compressed = file.readAll();
    file.close();
    file.remove();

    // The length in front says how much to allocate: a damaged one must not ask for gigabytes.
    const QByteArray content =
        compressed.size() >= 4 && qFromBigEndian<quint32>(compressed.constData()) <= kLegacyMaxSize
        ? qUncompress(compressed)
        : QByteArray();
    QDataStream stream(content);
    stream.setVersion(QDataStream::Qt_4_6);
    quint32 magic = 0;
    stream >> magic;
    if (magic != kLegacyMagic) {
        qCWarning(lcCore) << "Invalid or corrupted settings file";
        return;
    }
    quint32 unused = 0;
    QVariantHash legacy;
    stream >> unused >> legacy;
    if (stream.status() != QDataStream::Ok) {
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
    QDataStream stream(data);
    QVariantHash old;
    stream >> old;
    if (stream.status() != QDataStream::Ok) {
        qCWarning(lcCore) << "Unreadable old settings";
        return;
    }
    *globalSettings = old;
}
