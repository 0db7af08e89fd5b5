#pragma once

#include "storage/abstractlocalstorage.h"

#include <QVariant>
#include <QVector>

class QSqlRecord;
class StreamCipherEncryption;

// The per-account cache "<user>.db": the own account and the version markers in the
// table "metaInfo", every other kind of record in a table of its own, each row holding
// the record's key and its enciphered stored form. A database of another schema version
// is dropped and rebuilt empty, never migrated.
class SqliteLocalStorage : public AbstractLocalStorage
{
    Q_OBJECT

public:
    enum TableId {
        MetaInfo = 0,
        Accounts = 1,
        Avatars = 2,
        CallRates = 3,
        Countries = 4,
        Languages = 5,
        CallsHistory = 6,
    };

    static constexpr int SchemaVersion = 16;

    explicit SqliteLocalStorage(QObject* parent = nullptr);
    ~SqliteLocalStorage() override;

    static QString tableName(TableId table);
    // The "metaInfo" key of the table's version marker; empty when it has none.
    static QString versionKey(TableId table);

    // Both work whenever the connection is open, initialized or not; without a
    // "metaInfo" table the value is invalid and nothing is written.
    QVariant metaInfo(const QString& key, EventStorage::Error* error);
    EventStorage::Error setMetaInfo(const QString& key, const QVariant& value);

    void updateOwnAccount(const Backend::OwnAccount& ownAccount) override;
    void requestOwnAccount() override;
    void updateAccounts(const QList<Backend::Account>& accounts, quint64 version) override;
    void requestAccounts() override;
    void updateAvatars(const QList<Backend::Avatar>& avatars, quint64 version) override;
    void requestAvatars() override;
    void updateCallRatesInfo(const QList<Backend::CallRateInfo>& info, const QByteArray& etag) override;
    void requestCallRatesInfo() override;
    void updateCountriesInfo(const QList<Backend::CountryInfo>& info, const QByteArray& etag) override;
    void requestCountriesInfo() override;
    void updateLanguagesInfo(const QList<Backend::LanguageInfo>& info, const QByteArray& etag) override;
    void requestLanguagesInfo() override;
    void updatePaidCallHistory(const QList<EventStorage::Event>& events) override;
    void requestPaidCallHistory() override;
    void removePaidCallHistory(const QList<EventStorage::Event>& events) override;

protected:
    EventStorage::Error upgradeStorage() override;
    void requestAll() override;

private:
    // The "ownAccount" row; *ok false when its stored form could not be enciphered.
    Bindings ownAccountBindings(const Backend::OwnAccount& ownAccount, bool* ok);
    // The record of one row from its deciphered stored form (empty when it did not decipher).
    template <class T>
    static T entityFromRow(const QString& key, const QByteArray& stored, bool deciphered);
    // *intact false when the "ownAccount" row did not decipher or held no record.
    Backend::OwnAccount ownAccountFromRow(const QSqlRecord& row, bool* intact);
    // The table's records by key, and its version marker (invalid when it has none).
    template <class T>
    QHash<QString, T> selectEntities(TableId table, QVariant* version, EventStorage::Error* error);
    // Adds and replaces rows and stores the version, all in one transaction.
    template <class T>
    void updateEntities(TableId table, const QList<T>& records, const QVariant& version, EventStorage::Error* error);
    void removeEntities(TableId table, const QList<EventStorage::Event>& events, EventStorage::Error* error);

    // An update operation: the list stored, a failure reported.
    template <class T>
    void storeList(TableId table, const QList<T>& records, const QVariant& version, const char* operation);
    // A request operation: the table emitted through `received` when it holds records or
    // a version.
    template <class T, class Version>
    void deliverTable(TableId table, const char* operation,
                      void (AbstractLocalStorage::*received)(const QHash<QString, T>&, Version));

    EventStorage::Error hasTable(const QString& table, bool* exists);
    // One "metaInfo" row, inside the caller's transaction.
    EventStorage::Error writeMetaInfo(const QString& key, const QVariant& value);
    // Runs `write` in a transaction: committed when it succeeds, rolled back otherwise.
    template <class Write>
    EventStorage::Error inTransaction(Write write);
    // Logs and emits a failure; true when there was one.
    bool reportFailure(const char* operation, const EventStorage::Error& error);
};
