/*
 * Finds contacts and group conversations in what the engine has cached. runSearch works off the
 * GUI thread on copies of the caches: it unites their ids, leaves out those that stand for another
 * contact, gathers the texts of each remaining id and keeps the ids whose texts contain the
 * needle. The result is complete and sorted at that point; fetchMore then only turns its next page
 * into rows.
 */
#include "models/localsearchmodel.h"

#include "accountscontroller.h"
#include "clientservices.h"
#include "models/phonebookfriends.h"
#include "phonebooklookup.h"
#include "talk/contactinfo.h"
#include "talk/conversation.h"
#include "talk/jid.h"
#include "talk/participant.h"
#include "talk/room.h"
#include "talk/rosteritem.h"
#include "talk/talk.h"
#include "util/phonenumber.h"

#include <QSet>
#include <QStandardItem>

#include <algorithm>

namespace {

// The caches differ in their value types but share the id as key. The set drops repeats, so an id
// found in several caches is searched once.
template <class Value>
void uniteKeys(QSet<QString>* keys, const QHash<QString, Value>& cache)
{
    for (auto it = cache.cbegin(); it != cache.cend(); ++it)
        keys->insert(it.key());
}

// A number's conversation bears the name of the one the number belongs to; when she is a
// candidate herself, she is the one found.
bool isNumberOfCandidate(const QString& jid, const QSet<QString>& candidates, const PhoneBookLookup* phoneBook)
{
    if (!phoneBook || !talk::isPhoneNumberJid(jid))
        return false;
    const QString owner = phoneBook->phoneInfoForNumber(PhoneNumber::normalized(talk::jidNode(jid))).id();
    // A number owned by itself is kept, or it would hide its own entry. One whose owner is no
    // candidate is kept too, since the owner could not be found in its place.
    return !owner.isEmpty() && owner != jid && candidates.contains(owner);
}

} // namespace

LocalSearchModel::LocalSearchModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                                   QObject* parent)
    : AbstractSearchModel(talk, accounts, statuses, parent)
{
}

// The search dispatches through this class: it must end before this part goes.
LocalSearchModel::~LocalSearchModel()
{
    waitForSearch();
}

QString LocalSearchModel::sectionTitle(int section) const
{
    if (section == ResultsSection)
        return tr("Search results");
    return QStringLiteral("Footer");
}

QModelIndex LocalSearchModel::footerIndex() const
{
    // There is no footer before the first fetchMore with a non-empty text, and the index is
    // invalid until then.
    const QStandardItem* footer = findSectionItem(FooterSection);
    return footer ? footer->index() : QModelIndex();
}

void LocalSearchModel::fetchMore(const QModelIndex&)
{
    if (ignoresFetchMore())
        return;
    const ChangeScope scope(this);
    if (!findSectionItem(FooterSection) && !predecate().isEmpty())
        sectionItem(FooterSection)->setData(true, FooterRole);
    const QString text = predecate();
    // Each row takes along the sort key from the search and the text it was found with.
    appendItems(ResultsSection, takeResultPage([&text](QStandardItem* row, const SearchIndex& entry) {
                    row->setData(entry.sortKey, SortKeyRole);
                    row->setData(text, SearchTextRole);
                }));
}

// Pool thread: the engine's caches are copied under their lock, and names come from
// the service locator, which answers off the GUI thread from caches only.
AbstractSearchModel::SearchResult LocalSearchModel::runSearch(const QString& predecate) const
{
    talk::Talk* engine = talk();
    if (predecate.isEmpty() || !engine)
        return SearchResult(predecate, {});
    // The copies are made one after another, so an id may be in one and missing in another. The
    // lookups below therefore use value(), which gives an empty object for an unknown id, and the
    // loop sees the same contents throughout even when the engine changes its caches.
    const QHash<QString, talk::RosterItem> roster = engine->rosterItems();
    const QHash<QString, talk::ContactInfo> addressBook = engine->addressBook();
    const QHash<QString, talk::ContactInfo> contactInfos = engine->contactInfos();
    const QHash<QString, talk::Conversation> conversationInfos = engine->conversationInfos();
    const QHash<QString, talk::Conversation> conversations = engine->conversations();
    const QHash<QString, talk::Room> rooms = engine->rooms();
    AccountsController* cache = accounts();
    const QHash<QString, Backend::Account> accountsCopy = cache ? cache->accounts() : QHash<QString, Backend::Account>();

    QSet<QString> candidates;
    uniteKeys(&candidates, roster);
    uniteKeys(&candidates, addressBook);
    uniteKeys(&candidates, contactInfos);
    uniteKeys(&candidates, conversationInfos);
    uniteKeys(&candidates, conversations);
    uniteKeys(&candidates, rooms);
    // The user is not to find herself.
    candidates.remove(engine->ownJid());
    const PhoneBookLookup* phoneBook = ClientServices::phoneBook();
    const PhoneBookFriends friends(roster, phoneBook);
    // The loop skips second entries, so their names are added to the texts of the contact they
    // belong to; a search for such a name then finds that contact.
    const QHash<QString, QStringList> entryNames = secondEntryNames(friends, addressBook);

    const QString needle = normalizeSearchText(predecate);
    QList<SearchIndex> contacts;
    QList<SearchIndex> groups;
    for (const QString& jid : qAsConst(candidates)) {
        // The contact is found as herself.
        if (friends.isSecondEntry(jid, addressBook) || isNumberOfCandidate(jid, candidates, phoneBook))
            continue;
        const bool group = talk::isConferenceJid(jid);
        SearchIndex entry{jid, conversationDisplayName(jid), QString()};
        QStringList texts{entry.text};
        if (group) {
            const QString infoName = contactInfos.value(jid).displayName();
            if (!infoName.isEmpty())
                texts.append(infoName);
            talk::Conversation conversation = conversations.value(jid);
            // An id missing from conversations yields an empty conversation, whose jid differs,
            // and the conversation infos are tried instead.
            if (conversation.jid() != jid)
                conversation = conversationInfos.value(jid);
            QList<talk::Participant> participants = conversation.participants();
            // When the conversation lists nobody, the room's participants make the group findable
            // by its members.
            if (participants.isEmpty())
                participants = rooms.value(jid).participants();
            for (const talk::Participant& participant : qAsConst(participants)) {
                const QString id = participant.id();
                const QString name = contactInfos.value(id).displayName();
                if (!name.isEmpty())
                    texts.append(name);
                const Backend::Account account = accountsCopy.value(id);
                texts << account.firstName() << account.lastName() << id;
            }
        } else {
            texts += contactSearchTexts(jid, accountsCopy.value(jid)) + entryNames.value(jid);
        }
        const int position = searchPosition(needle, texts);
        if (position < 0)
            continue;
        // The leading digit ranks a match at position 0 before the others: "Bea" found at 0 gets
        // "0Bea" and "Anna" found at 2 gets "1Anna", so as text Bea's key comes first.
        entry.sortKey = QString::number(position == 0 ? 0 : 1) + entry.text;
        (group ? groups : contacts).append(entry);
    }
    std::sort(contacts.begin(), contacts.end(), compareSearchIndex);
    std::sort(groups.begin(), groups.end(), compareSearchIndex);
    // Sorted apart and then joined, so that a contact with a weak match still stands before a
    // group whose name starts with the text.
    return SearchResult(predecate, contacts + groups);
}
