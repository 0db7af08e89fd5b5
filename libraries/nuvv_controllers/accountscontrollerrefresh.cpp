/*
 * Brings the cached accounts and pictures up to date with the service. requestAll starts it: a
 * known version leads through the user log to mergeUserLog, while version 0, or a failed log
 * request that calls for a full fetch, leads to the whole roster. downloadProfiles is another way
 * in: a pool job finds what is missing, the users wait in the pending lists, and
 * requestAccountsFromServer and downloadAvatars empty these. Caches, versions and lists are shared
 * under d->mutex, and signals go out after it is released.
 */
#include "accountscontroller.h"

#include "accountscontroller_p.h"
#include "requests/accountsrequest.h"
#include "requests/avatarsrequest.h"
#include "requests/rosterrequest.h"
#include "requests/userlogrequest.h"
#include "sessionmanager.h"
#include "talk/jid.h"
#include "util/apppath.h"
#include "util/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// 45 waiting users go out as batches of 20, 20 and 5.
constexpr int avatarBatchSize = 20;
// The pause between two batches of one chain stays below this.
constexpr int avatarBatchPauseLimitMs = 100;

// What the check job of a profile download found missing.
struct ProfileDownloadResult
{
    QStringList accounts;
    QStringList avatars;
    AccountsController::StoringStrategy strategy;
};

// Keeps the order of first appearance; each user part once.
void addOnce(QStringList& list, QSet<QString>& seen, const QString& user)
{
    if (!user.isEmpty() && !seen.contains(user)) {
        seen.insert(user);
        list.append(user);
    }
}

// Runs on a pool thread over copies, so it takes no lock. The first loop looks at the whole avatar
// cache, the second only at the given JIDs. Both feed one avatar list, so a user with a broken
// picture who is also forced is asked for once.
ProfileDownloadResult checkProfiles(const QHash<QString, Backend::Avatar>& avatars,
                                    const QHash<QString, Backend::Account>& accounts, const QStringList& jids,
                                    AccountsController::StoringStrategy strategy, const QString& folder)
{
    ProfileDownloadResult result;
    result.strategy = strategy;
    QSet<QString> avatarUsers;
    QSet<QString> accountUsers;

    const QStringList files = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    const QSet<QString> pictureFiles(files.cbegin(), files.cend());
    // A picture whose file went missing or broke is fetched again; without a
    // tag the user has none.
    for (auto it = avatars.cbegin(); it != avatars.cend(); ++it) {
        if (it.value().etag().isEmpty())
            continue;
        const QString user = talk::jidNode(it.key());
        if (!pictureFiles.contains(user + QLatin1String(".jpg")) || !QImageReader(it.value().path()).canRead())
            addOnce(result.avatars, avatarUsers, user);
    }
    for (const QString& jid : jids) {
        const QString user = talk::jidNode(jid);
        // A cached entry without a tag counts as known, so that user is asked for again only with
        // ForceAvatars; a missing entry leads to a request in any case.
        if (!avatars.contains(jid) || strategy.testFlag(AccountsController::ForceAvatars))
            addOnce(result.avatars, avatarUsers, user);
        if (!accounts.contains(jid) || strategy.testFlag(AccountsController::ForceAccounts))
            addOnce(result.accounts, accountUsers, user);
    }
    return result;
}

// An entry under an empty key could never be looked up.
template <class T> QHash<QString, T> withoutEmptyKey(QHash<QString, T> received)
{
    received.remove(QString());
    return received;
}

// A picture that came with a tag but could not be stored (no image, no room)
// is left out, so the cached one and its file stay.
QHash<QString, Backend::Avatar> storedPictures(const QHash<QString, Backend::Avatar>& received)
{
    // Entries without a tag pass: they say that the user has no picture, and may replace a cached
    // one.
    QHash<QString, Backend::Avatar> stored;
    for (auto it = received.cbegin(); it != received.cend(); ++it) {
        if (!it.value().etag().isEmpty() && it.value().path().isEmpty()) {
            qCDebug(lcNetwork) << "Avatar of" << it.key() << "was not stored; keeping the cached one";
            continue;
        }
        stored.insert(it.key(), it.value());
    }
    return stored;
}

// "X-Timestamp" as an unsigned decimal; 0 when missing or not a number.
quint64 replyTimestamp(const AbstractHttpRequest* request)
{
    bool ok = false;
    // A value such as 12a does not convert and gives 0. mergeUserLog stores the result as the
    // version, and requestUserLog answers version 0 by fetching the whole roster.
    const quint64 value = request->rawHeader("X-Timestamp").trimmed().toULongLong(&ok);
    return ok ? value : 0;
}

// Runs `job` on the global pool behind the gate and hands its result to `done`
// on the controller's thread.
template <class Result>
void runPoolJob(AccountsController* controller, const std::function<void()>& gate, std::function<Result()> job,
                std::function<void(const Result&)> done)
{
    // The controller is both parent and context: once it is destroyed, the watcher goes too and
    // `done` is not called. The job may still be running then, so it must work on captured copies
    // and not on the controller.
    auto* watcher = new QFutureWatcher<Result>(controller);
    // Connected before setFuture, so that even a job that ends at once is noticed.
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, controller, [watcher, done] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([gate, job] {
        if (gate)
            gate();
        return job();
    }));
}

// Every picture is stored in the Avatars folder.
AvatarsRequest* picturesRequest(SessionManager* session, const QStringList& users)
{
    auto* request = new AvatarsRequest(session);
    request->setUsernames(users);
    request->setDownloadPath(Util::appPath(Util::Avatars));
    return request;
}

// Removes a picture file of the avatar cache; only inside its folder, as the
// path may come from the database.
void removePicture(const QString& path)
{
    if (path.isEmpty())
        return;
    // Canonical paths have links and ".." resolved, so the comparison sees where the file really
    // lies: Avatars/../x.jpg resolves to the parent folder and is left alone, as is a file in a
    // subfolder.
    const QString folder = QDir(Util::appPath(Util::Avatars)).canonicalPath();
    const QFileInfo file(path);
    // A missing folder and a missing file both give an empty path, and the two would compare as
    // equal; the first test catches that.
    if (folder.isEmpty() || file.canonicalPath() != folder) {
        qCDebug(lcNetwork) << "Not removing a picture outside the avatar folder:" << path;
        return;
    }
    QFile::remove(file.canonicalFilePath());
}

} // namespace

SessionManager* AccountsControllerPrivate::session() const
{
    QMutexLocker locker(&mutex);
    return qobject_cast<SessionManager*>(sessionManager.data());
}

void AccountsController::requestAll(const Backend::OwnAccount& ownAccount)
{
    {
        // Set before the requests, because requestAccountsFromServer returns early until then and
        // leaves the pending lists as they are.
        QMutexLocker locker(&d->mutex);
        d->started = true;
    }
    onRequestedOwnAccountReceived(ownAccount);
    requestUserLog();
    requestCallRatesInfoFromServer();
    requestCountriesInfoFromServer();
    requestLanguagesInfoFromServer();
    // Sends what list models asked for before sign-in.
    requestAccountsFromServer(StoreInDatabase);
}

// Version 0 gives the log no starting point, so the whole roster is fetched instead. With any
// other version the service is asked for the changes from there on.
void AccountsController::requestUserLog()
{
    quint64 version = 0;
    {
        QMutexLocker locker(&d->mutex);
        version = d->accountsVersion;
    }
    if (version == 0) {
        requestRosterFromServer();
        return;
    }

    auto* request = new UserLogRequest(d->session());
    request->setDownloadPath(Util::appPath(Util::Avatars));
    request->setStartTime(qint64(version));
    request->sendOnce(
        this,
        [this, request, version] {
            const quint64 timestamp = replyTimestamp(request);
            qCDebug(lcNetwork) << "UserLogRequest received" << version << timestamp;
            mergeUserLog(request->entries(), timestamp);
        },
        [this, request] {
            if (!request->fullRosterFetchRequired()) {
                qCDebug(lcNetwork) << "UserLogRequest retrieval failed";
                return;
            }
            qCDebug(lcNetwork) << "Full roster metadata refetch is needed.";
            requestRosterFromServer();
        });
}

// Applies the entries in the order given, so the last one applied for a user decides both the
// cache and what is reported. A picture added and then deleted ends up out of the cache, and
// changedAvatars holds the avatar of the delete entry. The mutex is taken step by step, because
// file removal, the own account handler and the signals run outside it.
void AccountsController::mergeUserLog(const QList<UserLogEntry>& entries, quint64 timestamp)
{
    using Entry = UserLogEntry::EntryType;
    using Operation = UserLogEntry::OperationType;

    QString ownJid;
    {
        QMutexLocker locker(&d->mutex);
        // The time of the reply becomes the starting point of the next log. Without the header it
        // is 0, and the next requestUserLog fetches the roster.
        d->accountsVersion = timestamp;
        d->avatarsVersion = timestamp;
        ownJid = d->ownJid();
    }

    QHash<QString, Backend::Account> changedAccounts;
    QHash<QString, Backend::Avatar> changedAvatars;
    QStringList newUsers;
    for (const UserLogEntry& entry : entries) {
        const QString& jid = entry.username;
        // An operation the service named but this client does not know reads
        // as -1: skipped like UNKNOWN.
        const bool knownOperation = entry.operationType == Operation::ADDED
            || entry.operationType == Operation::UPDATED || entry.operationType == Operation::DELETED;
        if (!knownOperation || jid.isEmpty())
            continue;
        if (entry.entryType == Entry::AVATAR) {
            if (entry.operationType == Operation::DELETED) {
                Backend::Avatar removed;
                {
                    QMutexLocker locker(&d->mutex);
                    removed = d->avatarsCache.take(jid);
                    // Noted in the same locked section as the change, so that the reply to an
                    // older request cannot bring the removed picture back.
                    d->noteWrite(d->avatarWrites, jid);
                }
                removePicture(removed.path());
            } else {
                // The one-entry hash applies the rule used for whole replies. Skipping here also
                // keeps the user out of changedAvatars, so nothing is stored or signalled.
                if (storedPictures({{jid, entry.avatar}}).isEmpty())
                    continue;
                QMutexLocker locker(&d->mutex);
                d->avatarsCache.insert(jid, entry.avatar);
                d->noteWrite(d->avatarWrites, jid);
            }
            changedAvatars.insert(jid, entry.avatar);
        } else if (entry.entryType == Entry::PROFILE && entry.operationType != Operation::DELETED) {
            // The own profile bypasses accountsCache and changedAccounts. Only the account part of
            // the cached own account is replaced, which keeps its privacy settings, and a copy is
            // passed on after unlocking.
            if (jid == ownJid) {
                Backend::OwnAccount own;
                {
                    QMutexLocker locker(&d->mutex);
                    d->cachedOwnAccount.setAccount(entry.account);
                    own = d->cachedOwnAccount;
                }
                onRequestedOwnAccountReceived(own);
            } else {
                QMutexLocker locker(&d->mutex);
                d->accountsCache.insert(jid, entry.account);
                d->noteWrite(d->accountWrites, jid);
                changedAccounts.insert(jid, entry.account);
            }
            if (entry.operationType == Operation::ADDED)
                newUsers.append(talk::jidNode(jid));
        }
    }

    if (!changedAccounts.isEmpty()) {
        updateAccounts(changedAccounts.values(), timestamp);
        emit accountsChanged(changedAccounts.keys());
    }
    // Empty JIDs were skipped in the loop, so an own JID that is still empty matches nothing.
    if (changedAvatars.contains(ownJid))
        emit ownAvatarChanged();
    if (!changedAvatars.isEmpty()) {
        updateAvatars(changedAvatars.values(), timestamp);
        emit avatarsChanged(changedAvatars.keys());
    }
    if (!newUsers.isEmpty())
        requestAvatarsFromServer(newUsers, StoreInDatabase);
}

void AccountsController::requestRosterFromServer()
{
    auto* request = new RosterRequest(d->session());
    request->sendOnce(
        this,
        [this, request] {
            qCDebug(lcNetwork) << "Roster received";
            const QHash<QString, Backend::Account> profiles = request->accounts();
            const quint64 timestamp = replyTimestamp(request);
            // A body that did not parse gives nobody and no time: the roster at
            // hand is kept.
            if (profiles.isEmpty() && timestamp == 0) {
                qCDebug(lcNetwork) << "Roster reply without profiles and time stamp ignored";
                return;
            }
            // An empty roster with a time stamp gets this far: no profiles and a stamp of 5 count
            // as a real answer.
            updateAccounts(profiles.values(), timestamp);
            onRequestedAccountsReceived(profiles, timestamp);
            requestOwnAvatar();
        },
        [] { qCDebug(lcNetwork) << "Roster retrieval failed"; });
}

void AccountsController::requestOwnAvatar()
{
    const QString ownJid = d->ownJid();
    if (ownJid.isEmpty())
        return;
    const QStringList users{talk::jidNode(ownJid)};
    AvatarsRequest* request = picturesRequest(d->session(), users);
    // Taken before the request leaves, so that any later write counts as newer than the reply.
    const quint64 sentAt = d->writeCount();
    request->sendOnce(
        this,
        [this, request, users, sentAt] {
            qCDebug(lcNetwork) << "Own Avatar received" << users;
            QHash<QString, Backend::Avatar> received = withoutEmptyKey(storedPictures(request->avatars()));
            quint64 version = 0;
            {
                // The filter and the cache change share one lock with no pool job in between, so
                // one check is enough here, unlike in joinAvatars.
                QMutexLocker locker(&d->mutex);
                version = d->avatarsVersion;
                received = d->notWrittenSince(received, d->avatarWrites, sentAt);
                for (auto it = received.cbegin(); it != received.cend(); ++it) {
                    d->avatarsCache.insert(it.key(), it.value());
                    d->noteWrite(d->avatarWrites, it.key());
                }
            }
            updateAvatars(received.values(), version);
            emit ownAvatarChanged();
        },
        [users] { qCDebug(lcNetwork) << "Own Avatar failed" << users; });
}

// Finds on the pool what is missing and queues it. Until requestAll has run, the results only wait
// in the pending lists; requestAll then sends them with StoreInDatabase, whatever strategy was
// given here.
void AccountsController::downloadProfiles(const QStringList& jids, AccountsController::StoringStrategy strategy)
{
    // Every writer of the caches runs on this thread: the copies stay current
    // until the job is done.
    const QHash<QString, Backend::Avatar> avatars = d->copy(d->avatarsCache);
    const QHash<QString, Backend::Account> accounts = d->copy(d->accountsCache);
    const QString folder = Util::appPath(Util::Avatars);
    runPoolJob<ProfileDownloadResult>(
        this, d->poolJobGate,
        [avatars, accounts, jids, strategy, folder] {
            return checkProfiles(avatars, accounts, jids, strategy, folder);
        },
        [this](const ProfileDownloadResult& result) {
            {
                QMutexLocker locker(&d->mutex);
                d->pendingAvatarUsers.append(result.avatars);
                d->pendingAccountUsers.append(result.accounts);
            }
            requestAccountsFromServer(result.strategy);
        });
}

// Picks the user JIDs without a known account, each once. ForceAccounts asks for the account
// whatever accountsCache holds, while a picture is asked for where the avatar cache has no entry
// or its file is missing or broken.
void AccountsController::downloadMissingProfiles(const QStringList& jids)
{
    QStringList missing;
    for (const QString& jid : jids) {
        if (talk::isUserJid(jid) && !containsAccount(jid) && !missing.contains(jid))
            missing.append(jid);
    }
    if (!missing.isEmpty())
        downloadProfiles(missing, StoringStrategy(StoreInMemory) | ForceAccounts);
}

void AccountsController::requestAccountsFromServer(AccountsController::StoringStrategy strategy)
{
    QStringList users;
    {
        QMutexLocker locker(&d->mutex);
        if (!d->started)
            return;
        // Taken and cleared in one locked section, so a user queued once is sent once and one
        // added meanwhile is not lost.
        users = d->pendingAccountUsers;
        d->pendingAccountUsers.clear();
    }
    if (!users.isEmpty()) {
        auto* request = new AccountsRequest(d->session());
        request->setUsernames(users);
        const quint64 sentAt = d->writeCount();
        request->sendOnce(
            this,
            [this, request, strategy, sentAt] {
                qCDebug(lcNetwork) << "Accounts received";
                QHash<QString, Backend::Account> received = request->accounts();
                {
                    QMutexLocker locker(&d->mutex);
                    // Keeps an outdated profile from reaching updateAccounts. joinAccounts checks
                    // again, because a log entry can change the cache while its pool job runs.
                    received = d->notWrittenSince(received, d->accountWrites, sentAt);
                }
                if (strategy.testFlag(StoreInDatabase))
                    updateAccounts(received.values(), d->version(d->accountsVersion));
                joinAccounts(received, sentAt);
            },
            [] { qCDebug(lcNetwork) << "Accounts retrieval failed"; });
    }
    // Pictures do not wait for the account reply, and go out even when no account is pending.
    downloadAvatars(strategy);
}

void AccountsController::joinAccounts(const QHash<QString, Backend::Account>& received, quint64 sentAt)
{
    // The finished job applies only what arrived, and not over a user written since the
    // request went out, so a change that reached the cache meanwhile stays.
    runPoolJob<QHash<QString, Backend::Account>>(
        this, d->poolJobGate, [received] { return withoutEmptyKey(received); },
        [this, sentAt](QHash<QString, Backend::Account> merged) {
            {
                QMutexLocker locker(&d->mutex);
                merged = d->notWrittenSince(merged, d->accountWrites, sentAt);
                for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
                    d->accountsCache.insert(it.key(), it.value());
                    d->noteWrite(d->accountWrites, it.key());
                }
            }
            if (!merged.isEmpty())
                emit accountsChanged(merged.keys());
        });
}

// Sends the next batch, or nothing when no user waits. joinAvatars continues the chain after a
// reply; a failed request schedules no further batch, and the users still queued wait for a later
// call.
void AccountsController::downloadAvatars(AccountsController::StoringStrategy strategy)
{
    QStringList batch;
    int left = 0;
    {
        QMutexLocker locker(&d->mutex);
        batch = d->pendingAvatarUsers.mid(0, avatarBatchSize);
        // mid() gives no more than is there, so the range stays inside the list: with 5 users left
        // 5 are erased, with none the range is empty.
        d->pendingAvatarUsers.erase(d->pendingAvatarUsers.begin(), d->pendingAvatarUsers.begin() + batch.size());
        left = d->pendingAvatarUsers.size();
    }
    if (batch.isEmpty())
        return;
    qCDebug(lcNetwork).noquote() << QStringLiteral("%0 out of %1 to download left...").arg(batch.size()).arg(left);
    requestAvatarsFromServer(batch, strategy);
}

// Sets no limit on the users; downloadAvatars does the cutting. New users from mergeUserLog go out
// in one request, whose reply also runs through joinAvatars and picks up waiting batches.
void AccountsController::requestAvatarsFromServer(const QStringList& users,
                                                  AccountsController::StoringStrategy strategy)
{
    if (users.isEmpty())
        return;
    AvatarsRequest* request = picturesRequest(d->session(), users);
    const quint64 sentAt = d->writeCount();
    request->sendOnce(
        this,
        [this, request, strategy, sentAt] {
            qCDebug(lcNetwork) << "Avatars received" << strategy;
            QHash<QString, Backend::Avatar> received = storedPictures(request->avatars());
            {
                QMutexLocker locker(&d->mutex);
                received = d->notWrittenSince(received, d->avatarWrites, sentAt);
            }
            if (strategy.testFlag(StoreInDatabase))
                updateAvatars(received.values(), d->version(d->avatarsVersion));
            joinAvatars(received, strategy, sentAt);
        },
        [] { qCDebug(lcNetwork) << "Avatars failed"; });
}

void AccountsController::joinAvatars(const QHash<QString, Backend::Avatar>& received,
                                     AccountsController::StoringStrategy strategy, quint64 sentAt)
{
    runPoolJob<QHash<QString, Backend::Avatar>>(
        this, d->poolJobGate, [received] { return withoutEmptyKey(received); },
        [this, strategy, sentAt](QHash<QString, Backend::Avatar> merged) {
            bool more = false;
            {
                QMutexLocker locker(&d->mutex);
                merged = d->notWrittenSince(merged, d->avatarWrites, sentAt);
                for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
                    d->avatarsCache.insert(it.key(), it.value());
                    d->noteWrite(d->avatarWrites, it.key());
                }
                // May be outdated when the timer fires, as another chain can empty the list first;
                // downloadAvatars then returns on the empty batch.
                more = !d->pendingAvatarUsers.isEmpty();
            }
            if (!merged.isEmpty())
                emit avatarsChanged(merged.keys());
            if (merged.contains(d->ownJid()))
                emit ownAvatarChanged();
            if (!more)
                return;
            // One request in flight per chain, with a short random pause.
            const int delay = int(QRandomGenerator::global()->bounded(avatarBatchPauseLimitMs));
            qCDebug(lcNetwork).nospace() << "Requesting next bunch of avatars in " << delay << "ms...";
            // The bound is exclusive, so the delay is 0 to 99 ms. With the controller as context,
            // the call is dropped if the controller is destroyed first. Passing the strategy on
            // makes the whole chain store its pictures the same way.
            QTimer::singleShot(delay, this, [this, strategy] { downloadAvatars(strategy); });
        });
}
