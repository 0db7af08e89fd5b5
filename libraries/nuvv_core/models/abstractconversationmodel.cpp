/*
 * Keeps a two-level item model, section headers below the root and conversation rows below the
 * headers, together with an index from id to rows. Signals of the talk engine, the account cache,
 * the presence store and the phone book arrive as lists of ids, and the rows found for them in the
 * index are filled again by refreshItem and updateItem. The index holds bare pointers to items the
 * model owns, so a row has to leave it before it is deleted. Changes run inside a ChangeScope, and
 * ignoresFetchMore answers true while one is open.
 */
#include "models/abstractconversationmodel.h"

#include "accountscontroller.h"
#include "backend/feather.h"
#include "clientservices.h"
#include "models/avatarpixmap.h"
#include "phonebooklookup.h"
#include "talk/jid.h"
#include "talk/presencestore.h"
#include "talk/talk.h"
#include "util/clock.h"
#include "util/textsanitizing.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMarginsF>
#include <QMultiHash>
#include <QPointer>
#include <QSet>
#include <QStandardItem>

// A role inserted or removed ahead of these two shifts their values and stops the build.
static_assert(AbstractConversationModel::ClosableRole == 282, "the family's role numbers are fixed");
static_assert(AbstractConversationModel::ModelRole8 == 292, "the family's role numbers are fixed");

namespace {

// The level badge size the lists use.
constexpr int levelBadgeUse = 4;
constexpr int contactPictureSize = 32;

} // namespace

// State behind the model. `sections` and `itemsById` mirror the item tree and must change together
// with it; the three services are QPointers, which turn null when the service is destroyed, hence
// the null checks where they are used.
class AbstractConversationModelPrivate
{
public:
    QPointer<talk::Talk> talk;
    QPointer<AccountsController> accounts;
    QPointer<talk::PresenceStore> statuses;
    QHash<int, QStandardItem*> sections;
    // Multi-insert: the item indexed last is found first.
    QMultiHash<QString, QStandardItem*> itemsById;
    // Filled by refreshItem and emptied only by clear(). An id whose rows are gone may stay here;
    // it then finds no rows to refresh.
    QSet<QString> phoneNumberIds;
    // The JIDs of the privacy list last received: an entry that leaves it unblocks.
    QStringList privacyIds;
    bool fetching = false;
    // A depth, not a flag, because scopes nest: refreshId, refreshItem and updateItem each open
    // one, which makes three.
    int changeDepth = 0;
    int pagingHolds = 0;
    bool moreRequested = false;
};

// Marks the model as changing for as long as the object lives, so early returns end the mark as
// well.
AbstractConversationModel::ChangeScope::ChangeScope(const AbstractConversationModel* model)
    : m_model(model)
{
    ++m_model->d->changeDepth;
}

AbstractConversationModel::ChangeScope::~ChangeScope()
{
    --m_model->d->changeDepth;
}

AbstractConversationModel::AbstractConversationModel(talk::Talk* talk, AccountsController* accounts,
                                                     QObject* parent)
    : QStandardItemModel(0, 1, parent)
    , d(std::make_unique<AbstractConversationModelPrivate>())
{
    // Both pointers must be set before connectChangeRouting(), which reads them to find the
    // senders.
    d->talk = talk;
    d->accounts = accounts;
    connectChangeRouting();
    setSortRole(SortKeyRole);
}

AbstractConversationModel::AbstractConversationModel(talk::Talk* talk, AccountsController* accounts,
                                                     talk::PresenceStore* statuses, QObject* parent)
    : AbstractConversationModel(talk, accounts, parent)
{
    // Models built without a store keep `statuses` null, and updateItem then draws their avatars
    // with presence hidden.
    d->statuses = statuses;
    if (statuses)
        connectChange(statuses, &talk::PresenceStore::statusesChanged,
                      [this](const QStringList& ids) { statusesChanged(ids); });
}

// Defined here because the unique_ptr can delete the private class only where that class is
// complete.
AbstractConversationModel::~AbstractConversationModel() = default;

// Ties each source to the handler for its kind of change. Signals that deliver a whole list pass
// all its keys, those about one entry pass a list of one id, and conversation changes go straight
// to refreshId.
void AbstractConversationModel::connectChangeRouting()
{
    if (talk::Talk* engine = d->talk) {
        connectChange(engine, &talk::Talk::rosterReceived, [this] { rosterChanged(d->talk->rosterItems().keys()); });
        auto rosterItemChanged = [this](const talk::RosterItem& item) { rosterChanged({item.jid()}); };
        connectChange(engine, &talk::Talk::rosterItemAdded, rosterItemChanged);
        connectChange(engine, &talk::Talk::rosterItemRemoved, rosterItemChanged);
        connectChange(engine, &talk::Talk::rosterItemUpdated,
                      [this](const talk::RosterItem& oldItem, const talk::RosterItem&) {
                          rosterChanged({oldItem.jid()});
                      });
        connectChange(engine, &talk::Talk::contactInfoReceived,
                      [this] { contactInfosChanged(d->talk->contactInfos().keys()); });
        auto contactInfoChanged = [this](const QString& jid) { contactInfosChanged({jid}); };
        connectChange(engine, &talk::Talk::contactInfoAdded, contactInfoChanged);
        connectChange(engine, &talk::Talk::contactInfoUpdated, contactInfoChanged);
        connectChange(engine, &talk::Talk::contactInfoRemoved, contactInfoChanged);
        connectChange(engine, &talk::Talk::addressBookReceived,
                      [this] { addressBookChanged(d->talk->addressBook().keys()); });
        auto addressBookItemChanged = [this](const talk::ContactInfo& item) { addressBookChanged({item.id()}); };
        connectChange(engine, &talk::Talk::addressBookItemAdded, addressBookItemChanged);
        connectChange(engine, &talk::Talk::addressBookItemUpdated, addressBookItemChanged);
        connectChange(engine, &talk::Talk::privacyItemsReceived, [this] { onPrivacyItemsReceived(); });
        auto conversationChanged = [this](const talk::Conversation& conversation) { refreshId(conversation.jid()); };
        connectChange(engine, &talk::Talk::conversationInfoReceived, conversationChanged);
        connectChange(engine, &talk::Talk::conversationRenamed, conversationChanged);
    }
    if (AccountsController* cache = d->accounts) {
        connectChange(cache, &AccountsController::accountsChanged,
                      [this](const QStringList& ids) { accountsChanged(ids); });
        connectChange(cache, &AccountsController::avatarsChanged,
                      [this](const QStringList& ids) { avatarsChanged(ids); });
    }
    if (PhoneBookLookup* phoneBook = ClientServices::phoneBook()) {
        connectChange(phoneBook, &PhoneBookLookup::phoneBookChanged,
                      [this](const QStringList& numbers) { phoneBookChanged(numbers); });
    }
    // The signal comes before the reset takes effect, so the index lets go of the rows before they
    // can be deleted.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { clear(); });
}

// A contact that leaves the privacy list is no longer blocked, so its rows are
// refreshed as well as those of the list now held.
void AbstractConversationModel::onPrivacyItemsReceived()
{
    const QStringList current = d->talk->privacyItems().keys();
    QStringList ids = current;
    // With a and b held and b and c received, the ids to refresh are b, c and a.
    for (const QString& id : qAsConst(d->privacyIds)) {
        if (!current.contains(id))
            ids.append(id);
    }
    d->privacyIds = current;
    updateItems(ids);
}

QModelIndex AbstractConversationModel::indexOf(const QString& id) const
{
    QStandardItem* row = item(id);
    return row ? row->index() : QModelIndex();
}

QStandardItem* AbstractConversationModel::findSectionItem(int section) const
{
    return d->sections.value(section);
}

// A negative section means any section and gives the row indexed last for the id. Otherwise the
// row must lie below that section's header, as one id can have rows in several sections.
QStandardItem* AbstractConversationModel::item(const QString& id, int section) const
{
    if (section < 0)
        return d->itemsById.value(id);
    QStandardItem* header = findSectionItem(section);
    if (!header)
        return nullptr;
    for (auto it = d->itemsById.constFind(id); it != d->itemsById.constEnd() && it.key() == id; ++it) {
        if (it.value()->parent() == header)
            return it.value();
    }
    return nullptr;
}

bool AbstractConversationModel::hasItem(const QString& id, int section) const
{
    return item(id, section) != nullptr;
}

// The list is a copy, so a caller may change the index while walking it.
QList<QStandardItem*> AbstractConversationModel::items(const QString& id) const
{
    return d->itemsById.values(id);
}

// An id with rows in two sections is listed twice.
QStringList AbstractConversationModel::ids() const
{
    return d->itemsById.keys();
}

bool AbstractConversationModel::isFetching() const
{
    return d->fetching;
}

void AbstractConversationModel::setFetching(bool fetching)
{
    if (d->fetching == fetching)
        return;
    d->fetching = fetching;
    emit fetchingChanged();
}

bool AbstractConversationModel::isChanging() const
{
    return d->changeDepth > 0;
}

// An open ChangeScope wins over everything: even requestMore is ignored during a change. Outside
// one, a paging hold blocks fetches except those made through requestMore.
bool AbstractConversationModel::ignoresFetchMore() const
{
    return isChanging() || (d->pagingHolds > 0 && !d->moreRequested);
}

void AbstractConversationModel::holdPaging()
{
    ++d->pagingHolds;
}

void AbstractConversationModel::releasePaging()
{
    // A release without a matching hold is ignored; a negative count would swallow the next hold.
    if (d->pagingHolds > 0)
        --d->pagingHolds;
}

void AbstractConversationModel::requestMore(const QModelIndex& parent)
{
    // The earlier value is put back instead of false, so a nested call does not end the permission
    // of the outer one.
    const bool nested = d->moreRequested;
    d->moreRequested = true;
    fetchMore(parent);
    d->moreRequested = nested;
}

talk::Talk* AbstractConversationModel::talk() const
{
    return d->talk;
}

AccountsController* AbstractConversationModel::accounts() const
{
    return d->accounts;
}

talk::PresenceStore* AbstractConversationModel::statuses() const
{
    return d->statuses;
}

// Forgets the index and leaves the rows alone; removing them is the work of the reset that
// triggers it. It hides QStandardItemModel::clear(), which is not virtual. Paging holds and the
// last privacy list survive, the latter so that unblocked contacts are still noticed.
void AbstractConversationModel::clear()
{
    d->sections.clear();
    d->itemsById.clear();
    d->phoneNumberIds.clear();
    setFetching(false);
}

Qt::SortOrder AbstractConversationModel::sortOrder(int) const
{
    return Qt::AscendingOrder;
}

void AbstractConversationModel::accountsChanged(const QStringList& ids)
{
    updateItems(ids);
}

void AbstractConversationModel::avatarsChanged(const QStringList& ids)
{
    updateItems(ids);
}

void AbstractConversationModel::contactInfosChanged(const QStringList& ids)
{
    updateItems(ids);
}

void AbstractConversationModel::addressBookChanged(const QStringList& ids)
{
    updateItems(ids);
}

// The numbers passed in are not used: every phone-number id met by refreshItem is refreshed.
// values() makes a copy, so the inserts refreshItem does meanwhile do not disturb the loop.
void AbstractConversationModel::phoneBookChanged(const QStringList&)
{
    updateItems(d->phoneNumberIds.values());
}

void AbstractConversationModel::refreshId(const QString& id)
{
    const ChangeScope scope(this);
    for (QStandardItem* row : items(id))
        refreshItem(row, id);
}

void AbstractConversationModel::statusesChanged(const QStringList& ids)
{
    updateItems(ids);
}

void AbstractConversationModel::rosterChanged(const QStringList& ids)
{
    updateItems(ids);
}

// Fills the row from whatever services are present. Without an account cache the default account
// supplies the badge, and without an engine the contact counts as not blocked but pending.
void AbstractConversationModel::updateItem(QStandardItem* item, const QString& jid)
{
    if (!item)
        return;
    const ChangeScope scope(this);
    talk::Talk* engine = d->talk;
    const bool blocked = engine && engine->isBlocked(jid);
    const QString name = conversationDisplayName(jid);
    item->setText(name);
    item->setData(name, NameRole);
    // A name chosen by others: isolated, it turns or splits nothing of the tooltip.
    item->setToolTip(Util::literalToolTip(Util::isolatedName(name)));
    item->setData(blocked, BlockedRole);

    AvatarPixmapOptions options(contactPictureSize);
    Backend::Account account;
    if (AccountsController* cache = d->accounts) {
        account = cache->account(jid);
        options.avatar = cache->avatar(jid);
    }
    options.account = account;
    if (talk::PresenceStore* presence = d->statuses)
        options.presence = presence->status(jid);
    options.displayName = name;
    options.isBlocked = blocked;
    options.isPending = !engine || !engine->isInRoster(jid) || engine->rosterItem(jid).isPending();
    // This role and AvatarMarginsRole are read from the row itself, so they take effect only if
    // set before the refresh.
    options.isPresenceHidden = d->statuses ? item->data(HidePresenceRole).toBool() : true;
    options.isPhoneNumber = talk::isPhoneNumberJid(jid);
    const QVariant margins = item->data(AvatarMarginsRole);
    if (margins.canConvert<QMarginsF>())
        options.margins = margins.value<QMarginsF>();
    item->setData(makeAvatarPixmap(options), AvatarRole);

    const Backend::Feather feather(account.badge());
    item->setData(feather.pixmap(levelBadgeUse), LevelPixmapRole);
    item->setData(feather.iconPixmap(levelBadgeUse), LevelIconRole);
    item->setData(feather.text(), LevelTextRole);
}

// The form for conferences: the avatar depends on the number of participants alone, and the
// blocked and level roles are left untouched.
void AbstractConversationModel::updateItem(QStandardItem* item, const talk::Conversation& conversation)
{
    if (!item)
        return;
    const ChangeScope scope(this);
    const QString name = ClientServices::displayName(conversation, talk::jidNode(conversation.jid()));
    item->setText(name);
    item->setData(name, NameRole);
    item->setToolTip(Util::literalToolTip(Util::isolatedName(name)));
    item->setData(makeDefaultAvatarPixmap(conversation.participantCount()), AvatarRole);
}

// The row belongs to the caller until appendItems takes it over; the id set here is what it is
// indexed by.
QStandardItem* AbstractConversationModel::newItem(const QString& id) const
{
    auto* row = new QStandardItem;
    row->setData(id, IdRole);
    return row;
}

QStandardItem* AbstractConversationModel::sectionItem(int section)
{
    if (QStandardItem* existing = findSectionItem(section))
        return existing;
    const ChangeScope scope(this);
    const QString title = sectionTitle(section);
    auto* header = new QStandardItem;
    header->setText(title);
    header->setData(title, NameRole);
    header->setData(section, SortKeyRole);
    header->setFlags(Qt::NoItemFlags);
    // Registered before the insertion, so that a slot reacting to the new row already finds the
    // header.
    d->sections.insert(section, header);
    // Inserted at its place rather than sorted in: a sort of the top level would sort
    // the rows of every section too.
    QStandardItem* root = invisibleRootItem();
    // The new header goes before the first one with a greater number: with sections 1, 3 and 5
    // present, section 4 passes two headers and lands at position 2.
    int position = 0;
    while (position < root->rowCount() && root->child(position)->data(SortKeyRole).toInt() <= section)
        ++position;
    root->insertRow(position, header);
    return header;
}

// Takes ownership of the rows: null entries are skipped and rows without an id deleted. Ids are
// not checked for duplicates, so a second row with the same id is indexed beside the first. Rows
// go to the end of the section; sortSections puts them in order.
void AbstractConversationModel::appendItems(int section, const QList<QStandardItem*>& items)
{
    QList<QStandardItem*> taken;
    for (QStandardItem* row : items) {
        if (!row)
            continue;
        const QString id = row->data(IdRole).toString();
        if (id.isEmpty()) {
            delete row;
            continue;
        }
        d->itemsById.insert(id, row);
        taken.append(row);
    }
    // Leaves before sectionItem() is called, so no empty header appears.
    if (taken.isEmpty())
        return;
    const ChangeScope scope(this);
    sectionItem(section)->appendRows(taken);
}

void AbstractConversationModel::moveItem(const QString& id, int fromSection, int toSection)
{
    if (fromSection == toSection)
        return;
    QStandardItem* row = item(id, fromSection);
    QStandardItem* source = findSectionItem(fromSection);
    if (!row || !source)
        return;
    const ChangeScope scope(this);
    QStandardItem* target = sectionItem(toSection);
    // takeRow() detaches the row without deleting it. The pointer in the index stays valid, and
    // since the index knows only ids, not sections, it needs no update.
    const QList<QStandardItem*> taken = source->takeRow(row->row());
    target->appendRow(taken);
    if (source->rowCount() == 0)
        removeSection(fromSection);
}

void AbstractConversationModel::removeItem(const QString& id, int section)
{
    QStandardItem* header = findSectionItem(section);
    if (!header)
        return;
    for (auto it = d->itemsById.constFind(id); it != d->itemsById.constEnd() && it.key() == id; ++it) {
        QStandardItem* row = it.value();
        if (row->parent() == header && row->data(IdRole).toString() == id) {
            removeIndexedRow(section, row);
            // The removal has changed the hash, so the iterator must not be used again. One row at
            // most is removed per call.
            return;
        }
    }
}

void AbstractConversationModel::removeItemByRole(const QString& value, int section, int role)
{
    if (role == IdRole) {
        removeItem(value, section);
        return;
    }
    QStandardItem* header = findSectionItem(section);
    if (!header)
        return;
    // Values of other roles are not indexed, so all rows are walked. The hash has no defined
    // order; if several rows match, which of them goes is not defined either.
    for (QStandardItem* row : qAsConst(d->itemsById)) {
        if (row->parent() == header && row->data(role).toString() == value) {
            removeIndexedRow(section, row);
            return;
        }
    }
}

// `row` must be a child of the header of `section`. A section that loses its last row loses its
// header too.
void AbstractConversationModel::removeIndexedRow(int section, QStandardItem* row)
{
    const ChangeScope scope(this);
    // Must come before removeRow(), which deletes the item whose id is read here.
    d->itemsById.remove(row->data(IdRole).toString(), row);
    QStandardItem* header = row->parent();
    header->removeRow(row->row());
    if (header->rowCount() > 0)
        return;
    d->sections.remove(section);
    invisibleRootItem()->removeRow(header->row());
}

void AbstractConversationModel::removeSection(int section)
{
    QStandardItem* header = findSectionItem(section);
    if (!header)
        return;
    // Deleting the header deletes its rows with it, so each of them has to leave the index first.
    for (int i = 0; i < header->rowCount(); ++i) {
        QStandardItem* row = header->child(i);
        d->itemsById.remove(row->data(IdRole).toString(), row);
    }
    d->sections.remove(section);
    const ChangeScope scope(this);
    invisibleRootItem()->removeRow(header->row());
}

// Both ends are included, and sections without a header are skipped. The rows are compared by
// SortKeyRole, the sort role set in the constructor.
void AbstractConversationModel::sortSections(int first, int last)
{
    const ChangeScope scope(this);
    for (int section = first; section <= last; ++section) {
        if (QStandardItem* header = findSectionItem(section))
            header->sortChildren(0, sortOrder(section));
    }
}

void AbstractConversationModel::refreshItem(QStandardItem* item, const QString& id)
{
    // Without an account cache nothing is refreshed, so rows keep the data they have.
    if (!item || !d->accounts)
        return;
    const ChangeScope scope(this);
    if (talk::isPhoneNumberJid(id))
        d->phoneNumberIds.insert(id);
    // Conferences and single contacts have separate fillers. Without an engine a conversation made
    // from the id alone stands in.
    if (talk::isConferenceJid(id))
        updateItem(item, d->talk ? d->talk->conversation(id) : talk::Conversation(id));
    else
        updateItem(item, id);
}

void AbstractConversationModel::updateItems(const QStringList& ids)
{
    // Whole rosters and address books arrive here, so an empty model skips looking up their ids.
    if (invisibleRootItem()->rowCount() == 0)
        return;
    const ChangeScope scope(this);
    for (const QString& id : ids) {
        for (QStandardItem* row : items(id))
            refreshItem(row, id);
    }
}

QString AbstractConversationModel::conversationDisplayName(const QString& jid)
{
    return ClientServices::displayName(jid, talk::jidNode(jid));
}

QString AbstractConversationModel::activityTimeText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QDate today = Clock::today();
    if (date == today) {
        const QLocale system = QLocale::system();
        QString format = system.timeFormat(QLocale::ShortFormat);
        // The short system format may contain seconds: "HH:mm:ss" becomes "HH:mm".
        format.remove(QStringLiteral(":ss"));
        return system.toString(local.time(), format);
    }
    const QLocale locale = ClientServices::locale();
    // The comparison is strict, so the weekday reaches seven days back: on the 20th, the 13th
    // still shows its weekday and the 12th its date. Times follow the system's locale, dates that
    // of the application.
    if (date > today.addDays(-8))
        return locale.toString(date, QStringLiteral("ddd"));
    return locale.toString(date, QLocale::ShortFormat);
}

// std::nullopt says that there is no special answer for the role; the empty text for DetailsRole
// is an answer.
std::optional<QVariant> AbstractConversationModel::pickerRowData(const QModelIndex& index, int role)
{
    switch (role) {
    case Qt::ForegroundRole:
        return QVariant(QColor(Qt::black));
    case DetailsRole:
        return QVariant(QString());
    case Qt::ToolTipRole:
        return QVariant(Util::literalToolTip(index.data(NameRole).toString()));
    default:
        return std::nullopt;
    }
}
