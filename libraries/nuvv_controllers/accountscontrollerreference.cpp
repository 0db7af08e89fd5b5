/*
 * Fetches the reference lists and network sizes from the service and merges the answers into the
 * caches. The three list requests share requestReferenceList, which remembers the tag it sent,
 * drops an unchanged or empty answer, and otherwise passes list and new tag first to the storage
 * and then to the merge slot. requestNetworkSize writes its number straight into the cached
 * profile or own account and emits the signals itself.
 */
#include "accountscontroller.h"

#include "accountscontroller_p.h"
#include "requests/callratesrequest.h"
#include "requests/countriesrequest.h"
#include "requests/languagesrequest.h"
#include "requests/networksizerequest.h"
#include "util/logging.h"

namespace {

// Asks for one reference list with the tag of the list at hand. An unchanged
// tag leaves cache, database and listeners alone; a new one replaces the list.
template <class Request, class Info, class Update, class Merge>
void requestReferenceList(AccountsController* controller, AccountsControllerPrivate* d, QByteArray* storedTag,
                          const QString& name, QHash<QString, Info> (Request::*result)() const, Update update,
                          Merge merge)
{
    auto* request = new Request(d->session());
    QByteArray tag;
    {
        // Copied under the lock and kept by the answer's lambda: the reply is compared with the
        // tag that was sent, even if the stored one has changed meanwhile.
        QMutexLocker locker(&d->mutex);
        tag = *storedTag;
    }
    request->setETag(tag);
    request->sendOnce(
        controller,
        [controller, request, tag, name, result, update, merge] {
            const QByteArray newTag = request->rawHeader("ETag");
            qCDebug(lcNetwork).noquote() << name << "received" << tag << newTag;
            if (request->isETagEqual(tag))
                return;
            const QHash<QString, Info> list = (request->*result)();
            // The service never publishes an empty list: a body that did not
            // parse must not wipe the one at hand.
            if (list.isEmpty()) {
                qCDebug(lcNetwork).noquote() << name << "reply without entries ignored";
                return;
            }
            (controller->*update)(list.values(), newTag);
            (controller->*merge)(list, newTag);
        },
        [name] { qCDebug(lcNetwork).noquote() << name << "retrieval failed"; });
}

} // namespace

void AccountsController::requestCallRatesInfoFromServer()
{
    // Request and Info are deduced from &CallRatesRequest::callRates, so that argument also
    // decides which request class is created.
    requestReferenceList(this, d.get(), &d->callRatesETag, QStringLiteral("CallRatesRequest"),
                         &CallRatesRequest::callRates, &AccountsController::updateCallRatesInfo,
                         &AccountsController::onRequestedCallRatesInfoReceived);
}

void AccountsController::requestCountriesInfoFromServer()
{
    requestReferenceList(this, d.get(), &d->countriesETag, QStringLiteral("CountriesRequest"),
                         &CountriesRequest::countries, &AccountsController::updateCountriesInfo,
                         &AccountsController::onRequestedCountriesInfoReceived);
}

void AccountsController::requestLanguagesInfoFromServer()
{
    requestReferenceList(this, d.get(), &d->languagesETag, QStringLiteral("LanguagesRequest"),
                         &LanguagesRequest::languages, &AccountsController::updateLanguagesInfo,
                         &AccountsController::onRequestedLanguagesInfoReceived);
}

void AccountsController::requestNetworkSize(const QString& jid)
{
    // The request works with the service's id; a JID whose profile is not cached has none, and
    // nothing is sent.
    const QString id = account(jid).id();
    if (id.isEmpty())
        return;
    // The id is not empty here, so an own account without an id, as before sign-in, cannot match.
    const bool own = id == ownAccount().account().id();
    auto* request = own ? new NetworkSizeRequest(d->session()) : new NetworkSizeRequest(id, d->session());
    request->sendOnce(
        this,
        [this, request, jid] {
            const int total = request->totalNumber();
            qCDebug(lcNetwork) << "NetworkSizeRequest received" << jid << total << request->delta();
            // Zero is a valid size and is stored; only a negative total counts as a reply without
            // one.
            if (total < 0) {
                qCDebug(lcNetwork) << "NetworkSizeRequest reply without a size ignored";
                return;
            }
            bool ownChanged = false;
            {
                // Own or not is decided anew by JID, since the signed-in account may have changed
                // between request and answer.
                QMutexLocker locker(&d->mutex);
                // The own JID is answered from the own account: the size goes
                // there, and no empty profile joins the others.
                if (jid == d->ownJid()) {
                    d->cachedOwnAccount.setNetworkSize(total);
                    Backend::Account profile = d->cachedOwnAccount.account();
                    profile.setNetworkSize(total);
                    d->cachedOwnAccount.setAccount(profile);
                    ownChanged = true;
                } else {
                    // The profile may have left the cache since the request; insert returns the
                    // new entry, so the size is set the same way in both cases.
                    auto entry = d->accountsCache.find(jid);
                    if (entry == d->accountsCache.end())
                        entry = d->accountsCache.insert(jid, Backend::Account());
                    entry->setNetworkSize(total);
                }
            }
            // Sent after the lock is released. The own JID gives both signals, since its size
            // shows up in account() and in ownAccount().
            emit accountsChanged({jid});
            if (ownChanged)
                emit ownAccountChanged();
        },
        [] { qCDebug(lcNetwork) << "NetworkSizeRequest retrieval failed"; });
}
