#pragma once

#include "storage/abstractsettingsstorageinterface.h"
#include "storage/abstractstoragequeuedthread.h"

// The settings store's thread object. It starts its worker when constructed; the owner
// opens the store with initStorage("settings.db", folder), then receives
// requestedValuesReceived with everything stored and storageInitialized.
//
// Updates posted while earlier ones still wait are folded into them: however many
// changes come in a row, each row is written once per turn of the worker.
class SqliteSettingsQueuedThread : public AbstractStorageQueuedThread, public AbstractSettingsStorageInterface
{
    Q_OBJECT

public:
    enum OperationType {
        UpdateGlobalSettings = Operation::FirstStoreType,
        UpdateUserSettings = 5,
        RequestValues = 6,
    };

    // Carries copies of the tables, taken when posted.
    class SettingsOperation : public Operation
    {
    public:
        using Operation::Operation;

        QVariantHash globalSettings;
        QHash<QString, UserSettings> settings;
    };

    explicit SqliteSettingsQueuedThread(const QString& name, QObject* parent = nullptr);
    ~SqliteSettingsQueuedThread() override;

    void updateGlobalSettings(const QVariantHash& globalSettings) override;
    void updateUserSettings(const QHash<QString, UserSettings>& settings) override;
    void requestValues() override;

signals:
    void requestedValuesReceived(const QVariantHash& globalSettings, const QHash<QString, UserSettings>& settings);

protected:
    AbstractSqliteStorage* createStorage() override;
    void processOperation(const Operation* operation) override;
    Fold foldOperation(Operation* waiting, const Operation* later) const override;
};
