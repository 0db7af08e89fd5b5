/*
 * Answers lookups of profiles, pictures and reference lists from caches in memory and keeps these
 * in step with the database worker. The worker's results arrive in the onRequested slots, which
 * change a cache under the mutex in d and emit the matching signal once the lock is released. The
 * own account is kept apart from the other profiles, so lookups by JID have to consult both.
 */
#include "accountscontroller.h"

#include "accountscontroller_p.h"
#include "clientservices.h"
#include "models/avatarpixmap.h"
#include "util/logging.h"

#include <QLocale>
#include <QPixmap>

// The default connection type compares the emitting thread with the receiver's at each emit, so a
// signal from the worker is queued even though sender and receiver are the same object.
AccountsController::AccountsController(QObject* parent)
    : SqliteLocalStorageQueuedThread(QStringLiteral("AccountsController"), parent)
    , d(std::make_unique<AccountsControllerPrivate>())
{
    // The worker emits, this object lives in the GUI thread: the merges run
    // there, in the order the database delivered.
    connect(this, &SqliteLocalStorageQueuedThread::requestedOwnAccountReceived, this,
            &AccountsController::onRequestedOwnAccountReceived);
    connect(this, &SqliteLocalStorageQueuedThread::requestedAccountsReceived, this,
            &AccountsController::onRequestedAccountsReceived);
    connect(this, &SqliteLocalStorageQueuedThread::requestedAvatarsReceived, this,
            &AccountsController::onRequestedAvatarsReceived);
    connect(this, &SqliteLocalStorageQueuedThread::requestedCallRatesInfoReceived, this,
            &AccountsController::onRequestedCallRatesInfoReceived);
    connect(this, &SqliteLocalStorageQueuedThread::requestedCountriesInfoReceived, this,
            &AccountsController::onRequestedCountriesInfoReceived);
    connect(this, &SqliteLocalStorageQueuedThread::requestedLanguagesInfoReceived, this,
            &AccountsController::onRequestedLanguagesInfoReceived);

    // Last: the worker may call into this object as soon as it runs.
    startThread();
}

AccountsController::~AccountsController()
{
    // Cannot be left to the base class: d is destroyed as soon as this body ends, before the base
    // destructor runs, and the worker may call into this object until it is stopped.
    stopThread();
}

Backend::Account AccountsController::account(const QString& jid) const
{
    // Before sign-in the own user name is empty too, so an empty JID would match the own account
    // below.
    if (jid.isEmpty())
        return Backend::Account();
    QMutexLocker locker(&d->mutex);
    const Backend::Account own = d->cachedOwnAccount.account();
    if (own.username() == jid)
        return own;
    return d->accountsCache.value(jid);
}

QHash<QString, Backend::Account> AccountsController::accounts() const
{
    return d->copy(d->accountsCache);
}

bool AccountsController::containsAccount(const QString& jid) const
{
    if (jid.isEmpty())
        return false;
    QMutexLocker locker(&d->mutex);
    return d->accountsCache.contains(jid) || d->ownJid() == jid;
}

Backend::Avatar AccountsController::avatar(const QString& jid) const
{
    return d->lookup(d->avatarsCache, jid);
}

Backend::OwnAccount AccountsController::ownAccount() const
{
    QMutexLocker locker(&d->mutex);
    return d->cachedOwnAccount;
}

Backend::Avatar AccountsController::ownAvatar() const
{
    // Held over both steps so that the JID and the picture belong to the same user; each helper
    // locks the recursive mutex again. Before sign-in the empty JID gives an empty record.
    QMutexLocker locker(&d->mutex);
    return d->lookup(d->avatarsCache, d->ownJid());
}

Backend::CountryInfo AccountsController::countryInfo(const QString& code) const
{
    return d->lookup(d->countriesCache, code.toUpper());
}

QHash<QString, Backend::CountryInfo> AccountsController::countries() const
{
    return d->copy(d->countriesCache);
}

Backend::CountryInfo AccountsController::currentCountryInfo() const
{
    QMutexLocker locker(&d->mutex);
    const Backend::Account own = d->cachedOwnAccount.account();
    // Without an id nobody is signed in: the system's territory stands in.
    if (!own.id().isEmpty())
        return countryInfo(own.countryCode());
    // The last part of a locale name is the territory: "de_CH" gives "CH". A name without an
    // underscore, such as "C", is looked up whole and gives the empty record unless a country has
    // that key.
    return countryInfo(QLocale::system().name().section(QLatin1Char('_'), -1));
}

Backend::CallRateInfo AccountsController::callRateInfo(const QString& code) const
{
    return d->lookup(d->callRatesCache, code);
}

Backend::LanguageInfo AccountsController::languageInfo(const QString& code) const
{
    return d->lookup(d->languagesCache, code);
}

QHash<QString, Backend::LanguageInfo> AccountsController::languages() const
{
    return d->copy(d->languagesCache);
}

QPixmap AccountsController::ownAvatarPixmap(int size) const
{
    return ownPixmap(size, true);
}

QPixmap AccountsController::ownDefaultAvatarPixmap(int size) const
{
    return ownPixmap(size, false);
}

QPixmap AccountsController::ownPixmap(int size, bool withPicture) const
{
    AvatarPixmapOptions options(size);
    {
        QMutexLocker locker(&d->mutex);
        options.account = d->cachedOwnAccount.account();
        if (withPicture)
            options.avatar = d->avatarsCache.value(options.account.username());
    }
    // Outside the lock: the display names may ask this object.
    options.displayName = ClientServices::displayName(options.account.username(), options.displayName);
    options.margins = QMarginsF(0, 0, 0, 0);
    options.isPresenceHidden = true;
    return makeAvatarPixmap(options);
}

void AccountsController::setSessionManager(QObject* sessionManager)
{
    QMutexLocker locker(&d->mutex);
    d->sessionManager = sessionManager;
}

void AccountsController::clearCache()
{
    // cacheWrites keeps counting across sign-out. Set back to 0, a new write numbered 3 would look
    // older than a request sent at 40, and notWrittenSince would let that late answer overwrite
    // it.
    QMutexLocker locker(&d->mutex);
    d->accountsCache.clear();
    d->avatarsCache.clear();
    d->callRatesCache.clear();
    d->countriesCache.clear();
    d->languagesCache.clear();
    d->pendingAvatarUsers.clear();
    d->cachedOwnAccount = Backend::OwnAccount();
    // The tags must go together with their lists: with an old tag an answer would count as
    // unchanged, requestReferenceList would return early and the emptied list would stay empty.
    d->callRatesETag.clear();
    d->countriesETag.clear();
    d->languagesETag.clear();
    d->accountsVersion = 0;
    d->avatarsVersion = 0;
    d->started = false;
}

void AccountsController::updatePaidCallHistory(const QList<EventStorage::Event>& events)
{
    SqliteLocalStorageQueuedThread::updatePaidCallHistory(events);
    emit paidCallHistoryChanged(events);
}

void AccountsController::removePaidCallHistory(const QList<EventStorage::Event>& events)
{
    SqliteLocalStorageQueuedThread::removePaidCallHistory(events);
    emit paidCallHistoryRemoved(events);
}

void AccountsController::removePaidCallHistoryForJid(const QString& jid, const QList<EventStorage::Event>& events)
{
    // Goes straight to the base class, past the override above, whose signal without the JID would
    // otherwise be emitted as well.
    SqliteLocalStorageQueuedThread::removePaidCallHistory(events);
    emit paidCallHistoryRemoved(jid, events);
}

void AccountsController::onRequestedOwnAccountReceived(const Backend::OwnAccount& ownAccount)
{
    // Nobody's account: storing it would wipe the signed-in user's.
    if (ownAccount.account().username().isEmpty()) {
        qCWarning(lcControllers) << "Ignoring an own account without a user name";
        return;
    }
    {
        QMutexLocker locker(&d->mutex);
        d->cachedOwnAccount = ownAccount;
        // Lookups of the own JID answer with the embedded profile: it carries the
        // size.
        Backend::Account profile = d->cachedOwnAccount.account();
        // The size arrives beside the profile, so it is copied in: with a size of 120, account()
        // for the own JID then reports 120, the same as ownAccount().
        profile.setNetworkSize(ownAccount.networkSize());
        d->cachedOwnAccount.setAccount(profile);
    }
    updateOwnAccount(ownAccount);
    emit ownAccountChanged();
}

void AccountsController::onRequestedAccountsReceived(const QHash<QString, Backend::Account>& accounts,
                                                     qulonglong version)
{
    // replace() has released the lock before the signal goes out. With a and b cached and b and c
    // received, the cache then holds b and c, and the signal names those two; a is gone without
    // being named.
    emit accountsChanged(d->replace(d->accountsCache, d->accountsVersion, accounts, quint64(version)));
}

void AccountsController::onRequestedAvatarsReceived(const QHash<QString, Backend::Avatar>& avatars, qulonglong version)
{
    emit avatarsChanged(d->replace(d->avatarsCache, d->avatarsVersion, avatars, quint64(version)));
}

void AccountsController::onRequestedCallRatesInfoReceived(const QHash<QString, Backend::CallRateInfo>& info,
                                                          const QByteArray& etag)
{
    // List and tag are replaced under one lock, so a request that reads the tag meanwhile never
    // pairs a new tag with the old list.
    emit callRatesInfoChanged(d->replace(d->callRatesCache, d->callRatesETag, info, etag));
}

void AccountsController::onRequestedCountriesInfoReceived(const QHash<QString, Backend::CountryInfo>& info,
                                                          const QByteArray& etag)
{
    emit countriesInfoChanged(d->replace(d->countriesCache, d->countriesETag, info, etag));
}

void AccountsController::onRequestedLanguagesInfoReceived(const QHash<QString, Backend::LanguageInfo>& info,
                                                          const QByteArray& etag)
{
    emit languagesInfoChanged(d->replace(d->languagesCache, d->languagesETag, info, etag));
}
