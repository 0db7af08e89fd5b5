/*
 * Turns calls on the per-account cache into operations for a worker thread and replays them there
 * on a SqliteLocalStorage. Updates and removals are posted with a copy of their arguments,
 * requests with their type alone. In the worker, processOperation maps the type back to the
 * matching store method. Callers get no result from the call itself: answers come back through the
 * signals that createStorage links from the store to this object. The thread has to be stopped
 * before this object's overrides go away, which the destructor does.
 */
#include "storage/sqlitelocalstoragequeuedthread.h"

#include "storage/sqlitelocalstorage.h"
#include "util/logging.h"

namespace {

// Before anything can emit them across the thread boundary.
void registerLocalStorageTypes()
{
    // A queued signal can carry only types known to Qt's meta-type system; with an unregistered
    // one Qt prints a warning and the emission is lost. The names must match the types as the
    // signals spell them. The qulonglong and QByteArray arguments need no entry, as Qt has them
    // built in. A new result type needs a line here.
    qRegisterMetaType<EventStorage::Event>("EventStorage::Event");
    qRegisterMetaType<QList<EventStorage::Event>>("QList<EventStorage::Event>");
    qRegisterMetaType<Backend::OwnAccount>("Backend::OwnAccount");
    qRegisterMetaType<Backend::Account>("Backend::Account");
    qRegisterMetaType<QHash<QString, Backend::Account>>("QHash<QString, Backend::Account>");
    qRegisterMetaType<Backend::Avatar>("Backend::Avatar");
    qRegisterMetaType<QHash<QString, Backend::Avatar>>("QHash<QString, Backend::Avatar>");
    qRegisterMetaType<Backend::CountryInfo>("Backend::CountryInfo");
    qRegisterMetaType<QHash<QString, Backend::CountryInfo>>("QHash<QString, Backend::CountryInfo>");
    qRegisterMetaType<Backend::LanguageInfo>("Backend::LanguageInfo");
    qRegisterMetaType<QHash<QString, Backend::LanguageInfo>>("QHash<QString, Backend::LanguageInfo>");
    qRegisterMetaType<Backend::CallRateInfo>("Backend::CallRateInfo");
    qRegisterMetaType<QHash<QString, Backend::CallRateInfo>>("QHash<QString, Backend::CallRateInfo>");
}

} // namespace

// Does not start the worker: createStorage and processOperation are virtual, so they must not be
// called before the most derived object is complete.
SqliteLocalStorageQueuedThread::SqliteLocalStorageQueuedThread(const QString& name, QObject* parent)
    : AbstractStorageQueuedThread(name, parent)
{
    registerLocalStorageTypes();
}

// The thread is stopped here and not left to a base class, because once this body ends a running
// worker would no longer reach this class's processOperation.
SqliteLocalStorageQueuedThread::~SqliteLocalStorageQueuedThread()
{
    stopThread();
}

// The arguments are copied into the operation, so the caller may change or drop its own object as
// soon as this returns. The operation is handed over to postOperation and not touched afterwards.
void SqliteLocalStorageQueuedThread::updateOwnAccount(const Backend::OwnAccount& ownAccount)
{
    auto* operation = new EventsOperation(UpdateOwnAccount);
    operation->ownAccount = ownAccount;
    postOperation(operation);
}

void SqliteLocalStorageQueuedThread::requestOwnAccount()
{
    postSimpleOperation(RequestOwnAccount);
}

// Accounts and avatars are marked with a number, while call rates, countries and languages carry
// an etag. The operation has a field for both; the one not set keeps its default, 0 or empty, and
// processOperation does not read it.
void SqliteLocalStorageQueuedThread::updateAccounts(const QList<Backend::Account>& accounts, quint64 version)
{
    auto* operation = new EventsOperation(UpdateAccounts);
    operation->accounts = accounts;
    operation->version = version;
    postOperation(operation);
}

void SqliteLocalStorageQueuedThread::requestAccounts()
{
    postSimpleOperation(RequestAccounts);
}

void SqliteLocalStorageQueuedThread::updateAvatars(const QList<Backend::Avatar>& avatars, quint64 version)
{
    auto* operation = new EventsOperation(UpdateAvatars);
    operation->avatars = avatars;
    operation->version = version;
    postOperation(operation);
}

void SqliteLocalStorageQueuedThread::requestAvatars()
{
    postSimpleOperation(RequestAvatars);
}

void SqliteLocalStorageQueuedThread::updateCallRatesInfo(const QList<Backend::CallRateInfo>& info,
                                                         const QByteArray& etag)
{
    auto* operation = new EventsOperation(UpdateCallRatesInfo);
    operation->callRatesInfo = info;
    operation->etag = etag;
    postOperation(operation);
}

void SqliteLocalStorageQueuedThread::requestCallRatesInfo()
{
    postSimpleOperation(RequestCallRatesInfo);
}

void SqliteLocalStorageQueuedThread::updateCountriesInfo(const QList<Backend::CountryInfo>& info,
                                                         const QByteArray& etag)
{
    auto* operation = new EventsOperation(UpdateCountriesInfo);
    operation->countriesInfo = info;
    operation->etag = etag;
    postOperation(operation);
}

void SqliteLocalStorageQueuedThread::requestCountriesInfo()
{
    postSimpleOperation(RequestCountriesInfo);
}

void SqliteLocalStorageQueuedThread::updateLanguagesInfo(const QList<Backend::LanguageInfo>& info,
                                                         const QByteArray& etag)
{
    auto* operation = new EventsOperation(UpdateLanguagesInfo);
    operation->languagesInfo = info;
    operation->etag = etag;
    postOperation(operation);
}

void SqliteLocalStorageQueuedThread::requestLanguagesInfo()
{
    postSimpleOperation(RequestLanguagesInfo);
}

// Paid calls have no version marker, so neither version nor etag is filled in.
void SqliteLocalStorageQueuedThread::updatePaidCallHistory(const QList<EventStorage::Event>& events)
{
    auto* operation = new EventsOperation(UpdatePaidCallHistory);
    operation->events = events;
    postOperation(operation);
}

void SqliteLocalStorageQueuedThread::requestPaidCallHistory()
{
    postSimpleOperation(RequestPaidCallHistory);
}

// The payload has the same shape as that of updatePaidCallHistory; only the operation type tells
// the worker to delete these events and not to store them.
void SqliteLocalStorageQueuedThread::removePaidCallHistory(const QList<EventStorage::Event>& events)
{
    auto* operation = new EventsOperation(RemovePaidCallHistory);
    operation->events = events;
    postOperation(operation);
}

AbstractSqliteStorage* SqliteLocalStorageQueuedThread::createStorage()
{
    // Registering a type again is harmless and yields the same id, so the repeat after the
    // constructor costs nothing.
    registerLocalStorageTypes();
    // Created without a parent, since a QObject must live in the same thread as its parent and
    // this object belongs to the owner's thread.
    auto* storage = new SqliteLocalStorage;
    storage->setObjectName(QString::fromLatin1(storage->metaObject()->className()));

    // The store lives in the worker thread, this object in the owner's: each emission
    // is queued with copies of its arguments.
    connect(storage, &SqliteLocalStorage::requestedOwnAccountReceived, this,
            &SqliteLocalStorageQueuedThread::requestedOwnAccountReceived);
    connect(storage, &SqliteLocalStorage::requestedAccountsReceived, this,
            &SqliteLocalStorageQueuedThread::requestedAccountsReceived);
    connect(storage, &SqliteLocalStorage::requestedAvatarsReceived, this,
            &SqliteLocalStorageQueuedThread::requestedAvatarsReceived);
    connect(storage, &SqliteLocalStorage::requestedCallRatesInfoReceived, this,
            &SqliteLocalStorageQueuedThread::requestedCallRatesInfoReceived);
    connect(storage, &SqliteLocalStorage::requestedCountriesInfoReceived, this,
            &SqliteLocalStorageQueuedThread::requestedCountriesInfoReceived);
    connect(storage, &SqliteLocalStorage::requestedLanguagesInfoReceived, this,
            &SqliteLocalStorageQueuedThread::requestedLanguagesInfoReceived);
    connect(storage, &SqliteLocalStorage::requestedPaidCallHistoryReceived, this,
            &SqliteLocalStorageQueuedThread::requestedPaidCallHistoryReceived);
    // The links are complete before the store is handed back, because opening a database already
    // emits the cached data; a signal connected later would miss it.
    return storage;
}

void SqliteLocalStorageQueuedThread::processOperation(const Operation* operation)
{
    // The base class holds the store under a general type. The cast gives null both when there is
    // no store and when it is of another class, and the operation is then dropped with a log
    // entry.
    auto* storage = qobject_cast<SqliteLocalStorage*>(storageObject());
    if (!storage) {
        qCCritical(lcCore) << "SqliteEventStorage == nullptr";
        return;
    }
    if (!operation)
        return;

    // Only updates and removals carry arguments.
    const auto* arguments = dynamic_cast<const EventsOperation*>(operation);
    // An update or removal whose operation is not an EventsOperation is skipped, as there is
    // nothing to pass on. The type values follow the interface's order: requestOwnAccount is the
    // second operation, so 2 + 3 = 5, and removePaidCallHistory the fifteenth, so 18.
    switch (operation->type) {
    case UpdateOwnAccount:
        if (arguments)
            storage->updateOwnAccount(arguments->ownAccount);
        break;
    case RequestOwnAccount:
        storage->requestOwnAccount();
        break;
    case UpdateAccounts:
        if (arguments)
            storage->updateAccounts(arguments->accounts, arguments->version);
        break;
    case RequestAccounts:
        storage->requestAccounts();
        break;
    case UpdateAvatars:
        if (arguments)
            storage->updateAvatars(arguments->avatars, arguments->version);
        break;
    case RequestAvatars:
        storage->requestAvatars();
        break;
    case UpdateCallRatesInfo:
        if (arguments)
            storage->updateCallRatesInfo(arguments->callRatesInfo, arguments->etag);
        break;
    case RequestCallRatesInfo:
        storage->requestCallRatesInfo();
        break;
    case UpdateCountriesInfo:
        if (arguments)
            storage->updateCountriesInfo(arguments->countriesInfo, arguments->etag);
        break;
    case RequestCountriesInfo:
        storage->requestCountriesInfo();
        break;
    case UpdateLanguagesInfo:
        if (arguments)
            storage->updateLanguagesInfo(arguments->languagesInfo, arguments->etag);
        break;
    case RequestLanguagesInfo:
        storage->requestLanguagesInfo();
        break;
    case UpdatePaidCallHistory:
        if (arguments)
            storage->updatePaidCallHistory(arguments->events);
        break;
    case RequestPaidCallHistory:
        storage->requestPaidCallHistory();
        break;
    case RemovePaidCallHistory:
        if (arguments)
            storage->removePaidCallHistory(arguments->events);
        break;
    // A type without a case above is ignored silently, so a new operation needs its case here as
    // well as its enum value.
    default:
        break;
    }
}
