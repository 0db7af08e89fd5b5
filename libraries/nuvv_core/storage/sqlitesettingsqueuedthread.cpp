#include "storage/sqlitesettingsqueuedthread.h"

#include "storage/sqlitesettings.h"
#include "util/logging.h"

#include <QDataStream>
#include <QSet>

namespace {

void registerSettingsTypes()
{
    qRegisterMetaType<QVariantHash>("QHash<QString, QVariant>");
    qRegisterMetaType<UserSettings>("UserSettings");
    qRegisterMetaType<QHash<QString, UserSettings>>("QHash<QString, UserSettings>");
    qRegisterMetaType<QSet<QString>>("QSet<QString>");
    qRegisterMetaType<QSet<int>>("QSet<int>");
    qRegisterMetaType<QList<int>>("QList<int>");
    // The settings of older versions may hold values of these types.
    qRegisterMetaTypeStreamOperators<QSet<QString>>("QSet<QString>");
    qRegisterMetaTypeStreamOperators<QSet<int>>("QSet<int>");
    qRegisterMetaTypeStreamOperators<QList<int>>("QList<int>");
}

} // namespace

SqliteSettingsQueuedThread::SqliteSettingsQueuedThread(const QString& name, QObject* parent)
    : AbstractStorageQueuedThread(name, parent)
{
    registerSettingsTypes();
    startThread();
}

SqliteSettingsQueuedThread::~SqliteSettingsQueuedThread()
{
    stopThread();
}

void SqliteSettingsQueuedThread::updateGlobalSettings(const QVariantHash& globalSettings)
{
    auto* operation = new SettingsOperation(UpdateGlobalSettings);
    operation->globalSettings = globalSettings;
    postOperation(operation);
}

void SqliteSettingsQueuedThread::updateUserSettings(const QHash<QString, UserSettings>& settings)
{
    auto* operation = new SettingsOperation(UpdateUserSettings);
    operation->settings = settings;
    postOperation(operation);
}

void SqliteSettingsQueuedThread::requestValues()
{
    postSimpleOperation(RequestValues);
}

AbstractSqliteStorage* SqliteSettingsQueuedThread::createStorage()
{
    registerSettingsTypes();
    auto* storage = new SqliteSettings;
    connect(storage, &SqliteSettings::requestedValuesReceived, this,
            &SqliteSettingsQueuedThread::requestedValuesReceived);
    return storage;
}

void SqliteSettingsQueuedThread::processOperation(const Operation* operation)
{
    auto* storage = qobject_cast<SqliteSettings*>(storageObject());
    if (!storage) {
        qCCritical(lcCore) << "SqliteSettings == nullptr";
        return;
    }
    switch (operation->type) {
    case UpdateGlobalSettings:
        storage->updateGlobalSettings(static_cast<const SettingsOperation*>(operation)->globalSettings);
        break;
    case UpdateUserSettings:
        storage->updateUserSettings(static_cast<const SettingsOperation*>(operation)->settings);
        break;
    case RequestValues:
        storage->requestValues();
        break;
    default:
        break;
    }
}
