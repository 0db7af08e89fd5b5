#pragma once

#include "accountscontroller.h"
#include "backend/account.h"
#include "backend/avatar.h"
#include "backend/callrateinfo.h"
#include "backend/countryinfo.h"
#include "backend/languageinfo.h"
#include "backend/ownaccount.h"

#include <QByteArray>
#include <QHash>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <functional>

class AbstractHttpRequest;
class SessionManager;

// The cached state of AccountsController. Every member but the mutex itself and
// the session pointer is read and written only under the mutex; it is recursive
// so that a lookup may run inside another.
class AccountsControllerPrivate
{
public:
    static AccountsControllerPrivate* get(AccountsController* controller) { return controller->d.get(); }

    // A copy of the entry, or the record of an empty name; empty keys never
    // match.
    template <class T> T lookup(const QHash<QString, T>& cache, const QString& key) const
    {
        if (key.isEmpty())
            return T();
        QMutexLocker locker(&mutex);
        return cache.value(key);
    }

    template <class T> QHash<QString, T> copy(const QHash<QString, T>& cache) const
    {
        QMutexLocker locker(&mutex);
        return cache;
    }

    // Replaces a whole cache and its version or entity tag; returns the keys that
    // arrived. An entry under an empty key could never be looked up and is
    // dropped.
    template <class T, class Marker>
    QStringList replace(QHash<QString, T>& cache, Marker& marker, QHash<QString, T> received, const Marker& value)
    {
        if (received.contains(QString()))
            received.remove(QString());
        QMutexLocker locker(&mutex);
        cache = received;
        marker = value;
        return received.keys();
    }

    // Under the mutex: a user's profile or picture went into its cache.
    void noteWrite(QHash<QString, quint64>& writes, const QString& jid) { writes.insert(jid, ++cacheWrites); }

    // Under the mutex: what an answer to a request sent at `sentAt` (the write count then)
    // may still write; a user written since keeps the later word.
    template <class T>
    QHash<QString, T> notWrittenSince(QHash<QString, T> received, const QHash<QString, quint64>& writes,
                                      quint64 sentAt) const
    {
        for (auto it = received.begin(); it != received.end();)
            it = writes.value(it.key()) > sentAt ? received.erase(it) : ++it;
        return received;
    }

    quint64 writeCount() const
    {
        QMutexLocker locker(&mutex);
        return cacheWrites;
    }

    quint64 version(const quint64& member) const
    {
        QMutexLocker locker(&mutex);
        return member;
    }

    // The signed-in user's JID; empty before sign-in.
    QString ownJid() const
    {
        QMutexLocker locker(&mutex);
        return cachedOwnAccount.account().username();
    }

    // The session of the service requests and their QObject parent; null
    // without one.
    SessionManager* session() const;

    // Runs first in every pool job of the cache, on the pool's thread: tests
    // hold jobs back with it to change the cache meanwhile.
    std::function<void()> poolJobGate;

    mutable QRecursiveMutex mutex;
    QPointer<QObject> sessionManager;

    QHash<QString, Backend::Account> accountsCache;
    QHash<QString, Backend::Avatar> avatarsCache;
    QHash<QString, Backend::CallRateInfo> callRatesCache;
    QHash<QString, Backend::CountryInfo> countriesCache;
    QHash<QString, Backend::LanguageInfo> languagesCache;
    // User parts still to be downloaded.
    QStringList pendingAvatarUsers;
    QStringList pendingAccountUsers;
    Backend::OwnAccount cachedOwnAccount;
    QByteArray callRatesETag;
    QByteArray countriesETag;
    QByteArray languagesETag;
    // The start time of the next user-log request.
    quint64 accountsVersion = 0;
    quint64 avatarsVersion = 0;
    // Writes of profiles and pictures into the caches, counted, and the count at each user's
    // latest write.
    quint64 cacheWrites = 0;
    QHash<QString, quint64> accountWrites;
    QHash<QString, quint64> avatarWrites;
    // Downloads wait until the signed-in session starts its refresh.
    bool started = false;
};
