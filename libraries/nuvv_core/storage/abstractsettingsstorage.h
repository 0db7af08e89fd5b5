/*
 * Adds the settings calls to the generic SQLite store, with one signal that delivers global and
 * per-user values together.
 */
#pragma once

#include "storage/abstractsettingsstorageinterface.h"
#include "storage/abstractsqlitestorage.h"

// The settings store on its worker thread.
class AbstractSettingsStorage : public AbstractSqliteStorage, public AbstractSettingsStorageInterface
{
    Q_OBJECT

public:
    using AbstractSqliteStorage::AbstractSqliteStorage;

signals:
    void requestedValuesReceived(const QVariantHash& globalSettings, const QHash<QString, UserSettings>& settings);
};
