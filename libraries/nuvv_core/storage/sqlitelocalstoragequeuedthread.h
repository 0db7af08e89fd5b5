#pragma once

#include "storage/abstractlocalstorageinterface.h"
#include "storage/abstractstoragequeuedthread.h"

#include <QHash>
#include <QString>

// The per-account cache's thread object: every cache operation becomes a queued
// operation, run on a SqliteLocalStorage living in the worker thread, and the store's
// results come back as this object's signals in the owner's thread. Opening a database
// delivers its cached data before storageInitialized, without any request.
//
// The most derived owner starts the thread when its construction is complete.
class SqliteLocalStorageQueuedThread : public AbstractStorageQueuedThread, public AbstractLocalStorageInterface
{
    Q_OBJECT

public:
    // The k-th operation of the interface has the type k + 3.
    enum OperationType {
        UpdateOwnAccount = Operation::FirstStoreType,
        RequestOwnAccount = 5,
        UpdateAccounts = 6,
        RequestAccounts = 7,
        UpdateAvatars = 8,
        RequestAvatars = 9,
        UpdateCallRatesInfo = 10,
        RequestCallRatesInfo = 11,
        UpdateCountriesInfo = 12,
        RequestCountriesInfo = 13,
        UpdateLanguagesInfo = 14,
        RequestLanguagesInfo = 15,
        UpdatePaidCallHistory = 16,
        RequestPaidCallHistory = 17,
        RemovePaidCallHistory = 18,
    };

    // The arguments of an update or removal, copied when posted.
    class EventsOperation : public Operation
    {
    public:
        using Operation::Operation;

        QList<EventStorage::Event> events;
        Backend::OwnAccount ownAccount;
        QList<Backend::Account> accounts;
        QList<Backend::Avatar> avatars;
        QList<Backend::CallRateInfo> callRatesInfo;
        QList<Backend::CountryInfo> countriesInfo;
        QList<Backend::LanguageInfo> languagesInfo;
        QByteArray etag;
        quint64 version = 0;
    };

    explicit SqliteLocalStorageQueuedThread(const QString& name, QObject* parent = nullptr);
    ~SqliteLocalStorageQueuedThread() override;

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

signals:
    void requestedOwnAccountReceived(const Backend::OwnAccount& ownAccount);
    void requestedAccountsReceived(const QHash<QString, Backend::Account>& accounts, qulonglong version);
    void requestedAvatarsReceived(const QHash<QString, Backend::Avatar>& avatars, qulonglong version);
    void requestedCallRatesInfoReceived(const QHash<QString, Backend::CallRateInfo>& info, const QByteArray& etag);
    void requestedCountriesInfoReceived(const QHash<QString, Backend::CountryInfo>& info, const QByteArray& etag);
    void requestedLanguagesInfoReceived(const QHash<QString, Backend::LanguageInfo>& info, const QByteArray& etag);
    void requestedPaidCallHistoryReceived(const QList<EventStorage::Event>& events);

protected:
    AbstractSqliteStorage* createStorage() override;
    void processOperation(const Operation* operation) override;
};
