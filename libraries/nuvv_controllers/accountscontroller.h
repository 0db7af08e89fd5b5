#pragma once

#include "storage/sqlitelocalstoragequeuedthread.h"

#include <QFlags>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class AccountsControllerPrivate;
class QPixmap;
struct UserLogEntry;

// What the client knows about people and about the service's reference data:
// public profiles and avatars by full JID, the own account, countries, call
// rates and languages by code. Lookups may come from any thread and hand out
// copies; every change happens on the GUI thread, and its signal goes out after
// the lock is released, so a receiver may look up at once.
//
// It is also the worker thread and only owner of the per-account cache
// database. The session opens it for the signed-in user with
// initStorage("<user>.db", History folder); what the database holds arrives
// through the merge slots before storageInitialized. A damaged database is
// reported through error(), whose receiver (the application) calls
// recreateStorage().
class AccountsController : public SqliteLocalStorageQueuedThread
{
    Q_OBJECT

public:
    // How far a profile or avatar download goes; it travels with the download.
    enum StoringStrategyFlag {
        StoreInDatabase = 1,
        StoreInMemory = 2,
        ForceAccounts = 4,
        ForceAvatars = 8,
    };
    Q_DECLARE_FLAGS(StoringStrategy, StoringStrategyFlag)
    Q_FLAG(StoringStrategy)

    explicit AccountsController(QObject* parent = nullptr);
    ~AccountsController() override;

    // Lookups, from any thread. A miss, an empty JID or code gives the record of
    // an empty name. The own JID is answered from the own account.
    Backend::Account account(const QString& jid) const;
    // Without the own account.
    QHash<QString, Backend::Account> accounts() const;
    bool containsAccount(const QString& jid) const;
    Backend::Avatar avatar(const QString& jid) const;
    Backend::OwnAccount ownAccount() const;
    Backend::Avatar ownAvatar() const;
    // Any case of the code.
    Backend::CountryInfo countryInfo(const QString& code) const;
    QHash<QString, Backend::CountryInfo> countries() const;
    // The signed-in user's country, else the system locale's territory.
    Backend::CountryInfo currentCountryInfo() const;
    // The code exactly as the service sends it.
    Backend::CallRateInfo callRateInfo(const QString& code) const;
    Backend::LanguageInfo languageInfo(const QString& code) const;
    QHash<QString, Backend::LanguageInfo> languages() const;

    // The signed-in user's picture, else the initials. GUI thread only.
    QPixmap ownAvatarPixmap(int size) const;
    // Always the initials, as after a reset of the picture. GUI thread only.
    QPixmap ownDefaultAvatarPixmap(int size) const;

    // The parent of the service requests; kept as a guarded pointer.
    void setSessionManager(QObject* sessionManager);

    // At sign-out: empties the caches, the reference tags and versions and the
    // avatar queue, and waits for the next refresh. Profile names still queued
    // stay. Silent: the models are cleared at the same moment.
    void clearCache();

    // Each posts the change and then tells the lists at once, before it is
    // stored.
    void updatePaidCallHistory(const QList<EventStorage::Event>& events) override;
    void removePaidCallHistory(const QList<EventStorage::Event>& events) override;
    void removePaidCallHistoryForJid(const QString& jid, const QList<EventStorage::Event>& events);

    // Makes sure the profiles and avatars of `jids` are cached, and fetches again
    // every picture whose file went missing. Nothing leaves before requestAll.
    void downloadProfiles(const QStringList& jids, AccountsController::StoringStrategy strategy);
    // Asks for the profiles of the service's users among `jids` that the cache does not
    // hold, such as strangers a text names, kept in memory.
    void downloadMissingProfiles(const QStringList& jids);

    // Send the edits of the own-profile page; the cache changes once the service
    // has accepted them (ownAccountUploaded), a refusal gives uploadingOwnAccountFailed.
    void uploadOwnAccount(const Backend::Account& account);
    void uploadPrivacySettings(const Backend::OwnAccount::PrivacySettings& settings);

public slots:
    // The refresh once the signed-in user's account is known: the own account,
    // the user log, the reference lists and the profiles queued meanwhile.
    void requestAll(const Backend::OwnAccount& ownAccount);
    // Changes since the last refresh, or the whole roster without a start time.
    void requestUserLog();
    void requestRosterFromServer();
    void requestOwnAvatar();
    // Each sends the tag of the list it holds; an unchanged list is left alone.
    void requestCallRatesInfoFromServer();
    void requestCountriesInfoFromServer();
    void requestLanguagesInfoFromServer();
    // The size of the network of `jid`, attached to its cached profile.
    void requestNetworkSize(const QString& jid);

    // Database results and downloads merge alike. The lists replace their cache
    // as a whole; the signal names the keys that arrived.
    void onRequestedOwnAccountReceived(const Backend::OwnAccount& ownAccount);
    void onRequestedAccountsReceived(const QHash<QString, Backend::Account>& accounts, qulonglong version);
    void onRequestedAvatarsReceived(const QHash<QString, Backend::Avatar>& avatars, qulonglong version);
    void onRequestedCallRatesInfoReceived(const QHash<QString, Backend::CallRateInfo>& info, const QByteArray& etag);
    void onRequestedCountriesInfoReceived(const QHash<QString, Backend::CountryInfo>& info, const QByteArray& etag);
    void onRequestedLanguagesInfoReceived(const QHash<QString, Backend::LanguageInfo>& info, const QByteArray& etag);

signals:
    void accountsChanged(const QStringList& jids);
    void ownAccountChanged();
    void avatarsChanged(const QStringList& jids);
    void callRatesInfoChanged(const QStringList& countryIsoCodes);
    void countriesInfoChanged(const QStringList& countryIsoCodes);
    void languagesInfoChanged(const QStringList& languageIsoCodes);
    void ownAvatarChanged();
    void uploadingOwnAccountFailed();
    // One upload of uploadOwnAccount or uploadPrivacySettings was accepted and is in the cache.
    void ownAccountUploaded();
    void paidCallHistoryChanged(const QList<EventStorage::Event>& events);
    void paidCallHistoryRemoved(const QList<EventStorage::Event>& events);
    void paidCallHistoryRemoved(const QString& jid, const QList<EventStorage::Event>& events);

private:
    friend class AccountsControllerPrivate;

    QPixmap ownPixmap(int size, bool withPicture) const;

    // The steps of a profile download.
    void requestAccountsFromServer(AccountsController::StoringStrategy strategy);
    void downloadAvatars(AccountsController::StoringStrategy strategy);
    void requestAvatarsFromServer(const QStringList& users, AccountsController::StoringStrategy strategy);
    // `sentAt`: the caches' write count when the request went out.
    void joinAccounts(const QHash<QString, Backend::Account>& received, quint64 sentAt);
    void joinAvatars(const QHash<QString, Backend::Avatar>& received, AccountsController::StoringStrategy strategy,
                     quint64 sentAt);
    void mergeUserLog(const QList<UserLogEntry>& entries, quint64 timestamp);

    std::unique_ptr<AccountsControllerPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AccountsController::StoringStrategy)
