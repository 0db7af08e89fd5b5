/*
 * Fills the participant list of a group in two stages. rebuild() empties the model and has
 * buildData() name and sort a copy of the conversation on a pool thread; onDataReady() then queues
 * the sorted entries in m_pending, from which loadBatch() makes one page of rows at once and
 * another for each accepted fetchMore(). Until setConversationJid() has bound a group, rebuild()
 * does nothing. Changes reported by the engine start the whole path over.
 */
#include "models/participantsmodel.h"

#include "accountscontroller.h"
#include "models/avatarpixmap.h"
#include "models/newestbuild.h"
#include "talk/conversation.h"
#include "talk/jid.h"
#include "talk/presencestore.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"

#include <QBrush>
#include <QStandardItem>

#include <algorithm>

namespace {

constexpr int participantsSection = 0;
constexpr int participantPictureSize = 32;
constexpr int participantBadgeSize = 10;

} // namespace

ParticipantsModel::ParticipantsModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                                     QObject* parent)
    : AbstractConversationModel(talk, accounts, statuses, parent)
{
    if (talk) {
        // The handler does not look at which conversation changed; rebuild() reads the bound one
        // afresh.
        connectChange(talk, &talk::Talk::conversationParticipantsChanged,
                      [this](const talk::Conversation&, const talk::Conversation&) { rebuild(); });
        connectChange(talk, &talk::Talk::fetchedConversationsReceived,
                      [this](const QList<talk::Conversation>&, bool changed, const QString&) {
                          // A fetch that changed nothing keeps the rows already loaded.
                          if (changed)
                              rebuild();
                      });
    }
    if (statuses) {
        // The user's own row takes its presence from loggedUserStatus(), so a change of it is
        // reported under the own JID.
        connectChange(statuses, &talk::PresenceStore::loggedUserStatusChanged, [this] {
            if (talk::Talk* engine = this->talk())
                statusesChanged({engine->ownJid()});
        });
    }
}

ParticipantsModel::~ParticipantsModel() = default;

void ParticipantsModel::setConversationJid(const QString& jid)
{
    // Without an engine the JID is dropped, not kept for later.
    if (!talk::isConferenceJid(jid) || !talk())
        return;
    m_conversationJid = jid;
    rebuild();
}

QString ParticipantsModel::conversationJid() const
{
    return m_conversationJid;
}

// A build still running is not stopped, but only the newest one is shown; the entries
// not shown yet belong to the list being replaced and go with its rows.
void ParticipantsModel::rebuild()
{
    talk::Talk* engine = talk();
    if (!engine || m_conversationJid.isEmpty())
        return;
    const talk::Conversation conversation = engine->conversation(m_conversationJid);
    // Returning before anything is cleared leaves the rows, the pending entries and a build under
    // way as they are.
    if (conversation.jid() != m_conversationJid)
        return;
    const ChangeScope scope(this);
    // Kept for updateItem(), which needs the owner for rows made or refreshed long after the
    // build.
    m_ownerJid = conversation.owner().id();
    QStandardItemModel::clear();
    m_pending.clear();
    setFetching(true);
    // The roster cache is the GUI thread's: the build gets a copy of its JIDs.
    const QStringList roster = engine->rosterItems().keys();
    const QSet<QString> rosterJids(roster.cbegin(), roster.cend());
    // The job holds copies and not `this`, so it touches no member of the model from the pool
    // thread.
    runNewestBuild<Data>(
        this, m_builds, [conversation, rosterJids] { return buildData(conversation, rosterJids); },
        [this](const Data& data) {
            const ChangeScope scope(this);
            onDataReady(data);
        });
}

ParticipantsModel::Data ParticipantsModel::buildData(const talk::Conversation& conversation,
                                                     const QSet<QString>& rosterJids)
{
    Data data;
    const QString owner = conversation.owner().id();
    for (const talk::Participant& participant : conversation.participants()) {
        const QString jid = participant.id();
        data.entries.append(qMakePair(jid, conversationDisplayName(jid)));
        if (!rosterJids.contains(jid))
            data.nonRosterJids.append(jid);
    }
    // A strict order: the owner before everybody else (but not before himself), then
    // names by UTF-16 code unit.
    std::sort(data.entries.begin(), data.entries.end(), [&owner](const Entry& a, const Entry& b) {
        // With no owner known nobody counts as one, not even a participant whose ID is empty.
        const bool aOwns = !owner.isEmpty() && a.first == owner;
        const bool bOwns = !owner.isEmpty() && b.first == owner;
        if (aOwns != bOwns)
            return aOwns;
        // Capitals sort before small letters: with Zed as owner, "anna", "Bob" and "Zed" come out
        // as Zed, Bob, anna.
        return QString::compare(a.second, b.second, Qt::CaseSensitive) < 0;
    });
    return data;
}

void ParticipantsModel::onDataReady(const Data& data)
{
    setFetching(false);
    m_pending = data.entries;
    // Strangers in the group are fetched even when cached; an empty list still checks
    // the cached pictures.
    if (AccountsController* cache = accounts())
        cache->downloadProfiles(data.nonRosterJids, AccountsController::StoreInMemory | AccountsController::ForceAccounts);
    // The first page is shown without waiting for the view to ask.
    loadBatch();
}

bool ParticipantsModel::canFetchMore(const QModelIndex&) const
{
    // False while a build runs, as rebuild() has emptied the queue, and again once the last page
    // is taken.
    return !m_pending.isEmpty();
}

void ParticipantsModel::fetchMore(const QModelIndex&)
{
    if (ignoresFetchMore())
        return;
    const ChangeScope scope(this);
    loadBatch();
}

QString ParticipantsModel::sectionTitle(int) const
{
    return tr("Participants");
}

// The rows keep the built order: they carry no sort key and are not sorted.
void ParticipantsModel::loadBatch()
{
    if (m_pending.isEmpty())
        return;
    // With pages of forty, 95 participants arrive as 40, 40 and 15 rows.
    const int count = qMin(pageSize, m_pending.size());
    QList<QStandardItem*> rows;
    for (int i = 0; i < count; ++i) {
        // The name used for sorting is dropped here. updateItem() looks up the current one, so a
        // row can show a newer name than the one that set its place.
        const QString jid = m_pending.takeFirst().first;
        QStandardItem* row = newItem(jid);
        row->setForeground(QBrush(Qt::white, Qt::SolidPattern));
        refreshItem(row, jid);
        rows.append(row);
    }
    appendItems(participantsSection, rows);
}

// Works out all that a row shows from its JID and the present state of engine, cache and presence
// store, so it can be repeated for an existing row. Each of the three may be gone; the row then
// does without what it would have supplied.
void ParticipantsModel::updateItem(QStandardItem* item, const QString& jid)
{
    if (!item)
        return;
    talk::Talk* engine = talk();
    const bool blocked = engine && engine->isBlocked(jid);
    const QString name = conversationDisplayName(jid);
    const bool self = engine && engine->ownJid() == jid;

    AvatarPixmapOptions options(participantPictureSize);
    options.badgeSize = participantBadgeSize;
    options.margins = QMarginsF();
    if (AccountsController* cache = accounts()) {
        options.account = cache->account(jid);
        options.avatar = cache->avatar(jid);
    }
    if (talk::PresenceStore* presence = statuses())
        options.presence = self ? presence->loggedUserStatus() : presence->status(jid);
    options.displayName = name;
    options.isBlocked = blocked;
    // Anyone outside the roster is drawn as pending, the user never. Without an engine `self` is
    // false too, so everybody is.
    options.isPending = !self && (!engine || !engine->isInRoster(jid) || engine->rosterItem(jid).isPending());
    const QPixmap picture = makeAvatarPixmap(options);
    item->setData(picture, AvatarRole);
    // Pixels divided by the device ratio: a picture 64 pixels wide at ratio 2 gives 32.
    item->setData(picture.width() / picture.devicePixelRatio(), AvatarWidthRole);

    item->setText(name);
    item->setData(name, NameRole);
    const bool owner = !m_ownerJid.isEmpty() && jid == m_ownerJid;
    item->setData(owner, OwnerRole);
    item->setToolTip(Util::literalToolTip(owner ? tr("%0 (Owner)").arg(name) : name));
}
