/*
 * Searches for a text on the thread pool and turns the answer into rows on the GUI thread.
 * setSearchPredecate keeps the newest text and starts a search when none runs; runSearch computes
 * the answer, and onSearchFinished either drops it, searching again if a text waits, or resets the
 * model and stores the list in m_results. From there takeResultPage hands it out as filled rows,
 * page by page. The watcher pointer doubles as the sign that a search is in progress, and a reset
 * in the meantime marks its answer as stale.
 */
#include "models/abstractsearchmodel.h"

#include "backend/account.h"
#include "clientservices.h"
#include "models/avatarpixmap.h"
#include "models/phonebookfriends.h"
#include "phonebooklookup.h"
#include "talk/contactinfo.h"
#include "talk/conversation.h"
#include "talk/jid.h"
#include "talk/phoneinfo.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"

#include <QFutureWatcher>
#include <QStandardItem>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

std::function<void(const QString&)>& searchHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

} // namespace

AbstractSearchModel::AbstractSearchModel(talk::Talk* talk, AccountsController* accounts, QObject* parent)
    : AbstractConversationModel(talk, accounts, parent)
{
}

AbstractSearchModel::AbstractSearchModel(talk::Talk* talk, AccountsController* accounts,
                                         talk::PresenceStore* statuses, QObject* parent)
    : AbstractConversationModel(talk, accounts, statuses, parent)
{
}

// The running search reads the model: it must end before the model goes.
AbstractSearchModel::~AbstractSearchModel()
{
    // The subclass part of the object is already destroyed here, so this wait protects only what
    // the base classes own.
    waitForSearch();
}

bool AbstractSearchModel::canFetchMore(const QModelIndex&) const
{
    // The parent is not looked at: results not yet turned into rows are what decides.
    return !m_results.isEmpty();
}

QModelIndex AbstractSearchModel::indexOf(const QString& id) const
{
    // Looks in section 0 only, so an id that has a row just in another section gives an invalid
    // index.
    QStandardItem* row = item(id, 0);
    return row ? row->index() : QModelIndex();
}

QModelIndex AbstractSearchModel::footerIndex() const
{
    return QModelIndex();
}

QString AbstractSearchModel::normalizeSearchText(const QString& text)
{
    QString normalized = text;
    // Works in place, one QChar for one, so the length stays the same and positions found in the
    // result also hold for the source. For example "é" decomposes into "e" and a combining accent,
    // and only the "e" is kept.
    for (QChar& character : normalized) {
        if (character.decompositionTag() == QChar::NoDecomposition)
            continue;
        const QString decomposition = character.decomposition();
        if (!decomposition.isEmpty())
            character = decomposition.at(0);
    }
    return normalized;
}

bool AbstractSearchModel::compareSearchIndex(const SearchIndex& a, const SearchIndex& b)
{
    // Strictly less, as sorting needs: keys that differ only in case count as equal.
    return QString::compare(a.sortKey, b.sortKey, Qt::CaseInsensitive) < 0;
}

void AbstractSearchModel::setSearchHookForTesting(const std::function<void(const QString&)>& hook)
{
    searchHook() = hook;
}

// A text typed while a search runs waits for it to end; a reset meanwhile has cleared
// the fetching flag, which the waiting text sets again.
void AbstractSearchModel::setSearchPredecate(const QString& predecate)
{
    m_predecate = predecate;
    setFetching(true);
    // The watcher lives from the start of a search until onSearchFinished has accepted or dropped
    // its answer, so the text stored above is picked up there.
    if (m_watcher)
        return;
    m_watcher = new QFutureWatcher<SearchResult>(this);
    // Connected before startSearch sets the future, since a short search could otherwise end
    // unnoticed.
    connect(m_watcher, &QFutureWatcherBase::finished, this, &AbstractSearchModel::onSearchFinished);
    startSearch(predecate);
}

void AbstractSearchModel::startSearch(const QString& predecate)
{
    m_runningSearchStale = false;
    // The text is captured by value because m_predecate may change on the GUI thread while the
    // pool thread reads its copy.
    m_watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [this, predecate] {
        if (const std::function<void(const QString&)>& hook = searchHook())
            hook(predecate);
        return runSearch(predecate);
    }));
}

void AbstractSearchModel::onSearchFinished()
{
    const SearchResult result = m_watcher->result();
    // An answer to an older text, or to one from before a reset, is dropped; the
    // newest text is searched when one still waits.
    if (m_runningSearchStale || result.first != m_predecate) {
        // Fetching still on means that a text waits. If "a" runs while "ab" and "abc" are typed,
        // the answer to "a" leads straight to a search for "abc", and "ab" is never searched.
        // After a reset with no new text the flag is off and the search just ends.
        if (isFetching()) {
            startSearch(m_predecate);
            return;
        }
        // Deleted later, as this slot runs from the watcher's own signal.
        m_watcher->deleteLater();
        m_watcher = nullptr;
        return;
    }
    m_watcher->deleteLater();
    m_watcher = nullptr;
    {
        const ChangeScope scope(this);
        setFetching(false);
        // The reset runs the clear hook, which empties m_results, so the new list can be stored
        // only after it.
        QStandardItemModel::clear();
        m_results = result.second;
    }
    if (m_results.isEmpty())
        emit noResultsReceived();
    else
        emit resultsReceived();
    // The first page shows whether or not a view holds the paging.
    requestMore(QModelIndex());
}

AbstractSearchModel::SearchResult AbstractSearchModel::runSearch(const QString&) const
{
    // An override must return the given text as the first part of the pair: onSearchFinished takes
    // any other text for an outdated answer.
    return SearchResult();
}

void AbstractSearchModel::clear()
{
    AbstractConversationModel::clear();
    m_results.clear();
    // The search goes on after a reset, so its answer is marked for onSearchFinished to drop. The
    // base has just ended fetching; only a text set afterwards leads to another search.
    if (m_watcher)
        m_runningSearchStale = true;
}

void AbstractSearchModel::waitForSearch()
{
    // Only the computation is over after this; onSearchFinished is still to come from the event
    // loop.
    if (m_watcher)
        m_watcher->waitForFinished();
}

QString AbstractSearchModel::predecate() const
{
    return m_predecate;
}

QList<QStandardItem*> AbstractSearchModel::takeResultPage(
    const std::function<void(QStandardItem*, const SearchIndex&)>& finish)
{
    // With 95 results and pages of forty, successive calls return 40, 40 and 15 rows, then an
    // empty list.
    const int count = qMin(pageSize, m_results.size());
    QList<QStandardItem*> rows;
    for (int i = 0; i < count; ++i) {
        const SearchIndex entry = m_results.takeFirst();
        QStandardItem* row = newItem(entry.id);
        fillSearchItem(row, entry.id);
        finish(row, entry);
        rows.append(row);
    }
    return rows;
}

void AbstractSearchModel::updateItem(QStandardItem* item, const QString& jid)
{
    // The base comes first because it fills the name that the sort key is made from.
    AbstractConversationModel::updateItem(item, jid);
    if (item)
        item->setData(item->data(NameRole).toString().toLower(), SortKeyRole);
}

void AbstractSearchModel::fillContactItem(QStandardItem* item, const talk::ContactInfo& contact)
{
    const QString jid = contact.id();
    const QString name = conversationDisplayName(jid);
    item->setData(jid, IdRole);
    item->setData(true, PhoneNumberRole);
    item->setText(name);
    item->setData(name, NameRole);
    item->setToolTip(Util::literalToolTip(name));
    AvatarPixmapOptions telephone(32);
    telephone.isPhoneNumber = true;
    item->setData(makeAvatarPixmap(telephone), AvatarRole);
}

void AbstractSearchModel::fillConversationItem(QStandardItem* item, const talk::Conversation& conversation)
{
    const QString jid = conversation.jid();
    // Both roles are set before refreshItem, which does nothing without an accounts cache; the row
    // then has at least its id and its kind.
    item->setData(jid, IdRole);
    item->setData(talk::isConferenceJid(jid), GroupRole);
    refreshItem(item, jid);
}

void AbstractSearchModel::fillSearchItem(QStandardItem* item, const QString& jid)
{
    // Without an engine there is no address book to ask, and the row is filled from a conversation
    // that knows only its JID.
    talk::Talk* engine = talk();
    // A service user kept in the phone book is still a person with a picture of their own.
    if (engine && engine->isInAddressBook(jid) && talk::isPaidCallOnly(engine, jid))
        fillContactItem(item, engine->addressBookItem(jid));
    else
        fillConversationItem(item, engine ? engine->conversation(jid) : talk::Conversation(jid));
}

QStringList AbstractSearchModel::contactSearchTexts(const QString& jid, const Backend::Account& account)
{
    QStringList texts{account.firstName(), account.lastName()};
    if (talk::isUserJid(jid))
        texts.append(jid);
    if (const PhoneBookLookup* phoneBook = ClientServices::phoneBook()) {
        const talk::PhoneInfo phones = phoneBook->phoneInfo(jid);
        for (const talk::Field& phone : phones.jabberPhones())
            texts.append(phone.value());
        for (const talk::Field& phone : phones.backendPhones())
            texts.append(phone.value());
    }
    return texts;
}

QHash<QString, QStringList> AbstractSearchModel::secondEntryNames(const PhoneBookFriends& friends,
                                                                  const QHash<QString, talk::ContactInfo>& addressBook)
{
    QHash<QString, QStringList> names;
    for (auto it = addressBook.cbegin(); it != addressBook.cend(); ++it) {
        // An entry that is a friend in its own right is no second entry of somebody else. Of the
        // others, those with a friend add their display name to that friend's list, which may
        // collect several.
        if (friends.isFriend(it.key()))
            continue;
        const QString contact = friends.friendOf(it.value());
        if (!contact.isEmpty())
            names[contact].append(conversationDisplayName(it.key()));
    }
    return names;
}

int AbstractSearchModel::searchPosition(const QString& normalizedText, const QStringList& texts)
{
    // The caller normalises the search text; only the texts are normalised here. The join lets a
    // match span two of them: "a b" is found at 3 in "Anna" and "Berg". An empty search text
    // matches at 0.
    return normalizeSearchText(texts.join(QLatin1Char(' '))).indexOf(normalizedText, 0, Qt::CaseInsensitive);
}
