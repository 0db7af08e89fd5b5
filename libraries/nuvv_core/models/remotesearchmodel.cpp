/*
 * Turns one typed text into one account search and its answer into the rows of a single section.
 * setSearchPredecate replaces the running request, and the reply handlers act on a reply if its
 * request is still m_currentRequest, so a late answer to an earlier text changes nothing. Rows are
 * first filled from the search answer itself. The profiles are asked for after that, and
 * updateItem refills a row from the account cache through the same fillResultItem.
 */
#include "models/remotesearchmodel.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "backend/countryinfo.h"
#include "models/avatarpixmap.h"
#include "requests/unifiedaccountssearchrequest.h"
#include "sessionmanager.h"
#include "talk/jid.h"
#include "util/logging.h"

#include <QStandardItem>

namespace {

constexpr int remoteResultsSection = 0;
constexpr int remotePictureSize = 32;

// Puts a search result into the shape of a cached account, so that fillResultItem serves both
// sources. Fields not copied here keep what the Account constructor gave them.
Backend::Account accountOf(const UnifiedAccountsSearchRequest::Result& result)
{
    Backend::Account account(result.username);
    account.setFirstName(result.firstName);
    account.setLastName(result.lastName);
    account.setCountry(result.country);
    account.setCity(result.city);
    account.setGender(result.gender);
    return account;
}

} // namespace

RemoteSearchModel::RemoteSearchModel(talk::Talk* talk, AccountsController* accounts, QObject* sessionManager,
                                     QObject* parent)
    : AbstractSearchModel(talk, accounts, parent)
    , m_sessionManager(sessionManager)
{
}

RemoteSearchModel::~RemoteSearchModel()
{
    dropCurrentRequest();
}

QString RemoteSearchModel::sectionTitle(int) const
{
    return tr("Search results");
}

void RemoteSearchModel::setSearchPredecate(const QString& predecate)
{
    dropCurrentRequest();
    if (predecate.isEmpty()) {
        QStandardItemModel::clear();
        return;
    }
    auto* request = new UnifiedAccountsSearchRequest(qobject_cast<SessionManager*>(m_sessionManager.data()));
    // Set before sending: both handlers compare against this pointer, so even a reply delivered
    // from within sendOnce would be taken as the current one.
    m_currentRequest = request;
    request->setUserInput(predecate);
    setFetching(true);
    request->sendOnce(
        this, [this, request] { onSearchReplyReady(request); }, [this, request] { onSearchReplyFailed(request); });
}

// The request is let go before its abort: its cancel must neither end the fetching of
// the next search nor bring its own rows.
void RemoteSearchModel::dropCurrentRequest()
{
    UnifiedAccountsSearchRequest* request = m_currentRequest;
    if (!request)
        return;
    m_currentRequest = nullptr;
    request->dropUnanswered(this);
}

void RemoteSearchModel::onSearchReplyReady(UnifiedAccountsSearchRequest* request)
{
    // A request replaced by a newer search no longer equals m_currentRequest, and its rows must
    // not overwrite those of the newer text.
    if (request != m_currentRequest)
        return;
    m_currentRequest = nullptr;
    const QList<UnifiedAccountsSearchRequest::Result> found = request->results();
    qCDebug(lcNetwork) << "UnifiedAccountsSearchRequest received" << found.size();

    QList<QStandardItem*> rows;
    QStringList jids;
    {
        // The old rows go and the new ones come within one scope, which closes before the signals
        // below, so their receivers find the finished list.
        const ChangeScope scope(this);
        setFetching(false);
        QStandardItemModel::clear();
        for (const UnifiedAccountsSearchRequest::Result& result : found) {
            QStandardItem* row = newItem(result.username);
            fillResultItem(row, accountOf(result));
            rows.append(row);
            jids.append(result.username);
        }
        appendItems(remoteResultsSection, rows);
    }
    if (rows.isEmpty())
        emit noResultsReceived();
    else
        emit resultsReceived();
    // Asked for after the rows are in the model, so that a profile arriving later finds a row to
    // update.
    if (AccountsController* cache = accounts())
        cache->downloadProfiles(jids, AccountsController::StoreInMemory | AccountsController::ForceAccounts);
}

// The rows of the previous answer stay.
void RemoteSearchModel::onSearchReplyFailed(UnifiedAccountsSearchRequest* request)
{
    if (request != m_currentRequest)
        return;
    m_currentRequest = nullptr;
    setFetching(false);
    qCDebug(lcNetwork) << "UnifiedAccountsSearchRequest retrieval failed";
}

// A row whose account is not cached yet keeps what the search answered.
void RemoteSearchModel::updateItem(QStandardItem* item, const QString& jid)
{
    // The cache is checked first because filling from an account it does not hold would replace
    // the names and place from the search answer.
    AccountsController* cache = accounts();
    if (!item || !cache || !cache->containsAccount(jid))
        return;
    fillResultItem(item, cache->account(jid));
}

// Joins the names and the node of the JID into the title: "Ann", "Lee" and the node "ann1" give
// "Ann Lee (ann1)".
void RemoteSearchModel::fillResultItem(QStandardItem* item, const Backend::Account& account)
{
    const QString jid = account.username();
    const QString title = QStringList{account.firstName(), account.lastName(),
                                      QStringLiteral("(%1)").arg(talk::jidNode(jid))}
                              .join(QLatin1Char(' '));
    QStringList place;
    AccountsController* cache = accounts();
    // The country name comes from the cache; without one the place is the city alone. Empty parts
    // are left out before joining, so no stray comma appears: "Germany, Berlin", or just "Berlin".
    const QString country = cache ? cache->countryInfo(account.country()).translatedName() : QString();
    if (!country.isEmpty())
        place.append(country);
    if (!account.city().isEmpty())
        place.append(account.city());

    AvatarPixmapOptions options(remotePictureSize);
    options.account = account;
    if (cache)
        options.avatar = cache->avatar(jid);
    options.isPresenceHidden = true;

    item->setData(jid, IdRole);
    item->setData(true, RemoteResultRole);
    item->setText(title);
    item->setData(title, NameRole);
    item->setData(place.join(QStringLiteral(", ")), DetailsRole);
    item->setData(makeAvatarPixmap(options), AvatarRole);
}
