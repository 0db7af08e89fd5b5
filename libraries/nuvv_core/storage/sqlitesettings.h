#pragma once

#include "storage/abstractsettingsstorage.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QStringList>

// The settings database "settings.db": one encrypted JSON row for the global settings
// (key "global") and one per user. Settings of older versions, the file "settings.zb"
// beside the database or the table "settings", are taken over once, when the table
// "settingsV2" is created. Rows this start cannot decrypt (written under another key, or
// damaged) are never written over: a copy of the database keeps them aside as
// "settings-unreadable-<UTC time>.db" before they leave the store, and a copy that this
// key reads whole takes the store's place again.
class SqliteSettings : public AbstractSettingsStorage
{
    Q_OBJECT

public:
    explicit SqliteSettings(QObject* parent = nullptr);
    ~SqliteSettings() override;

    void updateGlobalSettings(const QVariantHash& globalSettings) override;
    void updateUserSettings(const QHash<QString, UserSettings>& settings) override;
    void requestValues() override;

protected:
    EventStorage::Error upgradeStorage() override;
    void requestAll() override;
    bool keepsFolderFile(const QString& fileName) const override;

private:
    using Row = QPair<QString, QByteArray>;
    // Writes the rows in one transaction. A row that cannot be encrypted or is refused is
    // reported and keeps what it had; the others are written.
    void setValues(const QList<Row>& rows);
    // The rows' statements, inside the caller's transaction.
    void writeRows(const QList<Row>& rows);
    QByteArray globalSettingsData(EventStorage::Error* error, const QString& table);
    static QVariantHash globalSettingsV2(const QByteArray& data);
    // The legacy file if there is one (deleted once read), else the old table.
    void migrateValues(const QStringList& tables, QVariantHash* globalSettings);
    void migrateValuesFromV1(QVariantHash* globalSettings);
    // The keys of the rows of `database` that do not decrypt; false when it cannot be read.
    bool unreadableKeys(const QSqlDatabase& database, QStringList* keys, int* rowCount);
    EventStorage::Error keepUnreadableRowsAside();
    // The newest copy kept aside, other than `except`, whose rows all decrypt; empty if none.
    QString readableCopyAside(const QString& except);
};
