/*
 * Lets the owner's thread read and write settings while a worker does the database work. Each
 * public request is packed into an operation and posted; processOperation hands it to the
 * SqliteSettings that createStorage made, and stored values come back through a signal. Updates
 * still waiting can first be merged by foldOperation. The thread starts in the constructor and
 * stops in the destructor.
 */
#include "storage/sqlitesettingsqueuedthread.h"

#include "storage/sqlitesettings.h"
#include "util/logging.h"

#include <QDataStream>
#include <QSet>

namespace {

// A queued signal can carry a type only if the meta-type system knows it, and a stored QVariant
// finds its type again by name, so these names must not change. Registering twice does no harm.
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
    // Stopped before the base destructor runs: from then on virtual calls no longer reach this
    // class's processOperation.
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
    // Emitted in the worker's thread, the signal is queued to the thread this object lives in,
    // which needs the types registered above.
    connect(storage, &SqliteSettings::requestedValuesReceived, this,
            &SqliteSettingsQueuedThread::requestedValuesReceived);
    return storage;
}

AbstractStorageQueuedThread::Fold SqliteSettingsQueuedThread::foldOperation(Operation* waiting,
                                                                            const Operation* later) const
{
    const bool isUpdate = waiting->type == UpdateGlobalSettings || waiting->type == UpdateUserSettings;
    const bool laterIsUpdate = later->type == UpdateGlobalSettings || later->type == UpdateUserSettings;
    // A read, an opening or a closing must see exactly what was posted before it.
    if (!isUpdate || !laterIsUpdate)
        return Fold::Kept;
    // The global row and the user rows are separate rows: their order does not matter.
    if (waiting->type != later->type)
        return Fold::PassedOver;

    auto* into = static_cast<SettingsOperation*>(waiting);
    const auto* from = static_cast<const SettingsOperation*>(later);
    // The global settings are one row, so the later table replaces the waiting one whole. User
    // rows are merged, the later value winning: {a: 1, b: 2} and then {b: 3} give {a: 1, b: 3}.
    if (later->type == UpdateGlobalSettings) {
        into->globalSettings = from->globalSettings;
    } else {
        for (auto it = from->settings.cbegin(); it != from->settings.cend(); ++it)
            into->settings.insert(it.key(), it.value());
    }
    return Fold::Taken;
}

void SqliteSettingsQueuedThread::processOperation(const Operation* operation)
{
    // Without a store the operation is logged and dropped.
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
