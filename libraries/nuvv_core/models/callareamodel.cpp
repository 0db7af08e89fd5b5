/*
 * Lists the people in one call as the rows of a single section, without the user in a group call.
 * setCall switches to another conversation, connects to its call and fills the rows; afterwards
 * the engine's signals lead to syncParticipants, while the call's signals change only the state
 * and speaker roles of single rows. Rows are found by user JID, so session JIDs are converted
 * first. The header may come and go with the rows, which is why setRootIndex is emitted after rows
 * are added or removed.
 */
#include "models/callareamodel.h"

#include "accountscontroller.h"
#include "models/avatarpixmap.h"
#include "models/newbadge.h"
#include "talk/callinstance.h"
#include "talk/callsession.h"
#include "talk/conversation.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/participant.h"
#include "talk/talk.h"
#include "util/phonenumber.h"

#include <QSet>
#include <QStandardItem>

namespace {

constexpr int participantsSection = 0;

} // namespace

CallAreaModel::CallAreaModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                             QObject* parent)
    : AbstractConversationModel(talk, accounts, statuses, parent)
{
    setObjectName(QStringLiteral("CallAreaModel"));
    if (!talk)
        return;
    connectChange(talk, &talk::Talk::fetchedConversationsReceived,
                  [this](const QList<talk::Conversation>& conversations, bool, const QString&) {
                      for (const talk::Conversation& conversation : conversations) {
                          // Refreshes only the row whose id is the conversation's own JID, the one
                          // syncOtherParty makes; the list of participants is left to the signal
                          // below.
                          if (conversation.jid() == m_conversationJid)
                              refreshId(m_conversationJid);
                      }
                  });
    connectChange(talk, &talk::Talk::conversationParticipantsChanged,
                  [this](const talk::Conversation&, const talk::Conversation& conversation) {
                      syncParticipants(conversation);
                  });
}

CallAreaModel::~CallAreaModel() = default;

QString CallAreaModel::sectionTitle(int) const
{
    return m_conversationJid;
}

talk::CallInstance* CallAreaModel::currentCall() const
{
    talk::Talk* engine = talk();
    talk::MediaEngine* media = engine ? engine->mediaEngine() : nullptr;
    // Looked up on each use, whereas m_call is just the instance whose signals are connected.
    return media ? media->callInstance(m_conversationJid) : nullptr;
}

void CallAreaModel::setCall(const QString& conversationJid)
{
    if (conversationJid == m_conversationJid)
        return;
    const ChangeScope scope(this);
    QStandardItemModel::clear();
    // The old call has to be disconnected, or its sessions would go on changing rows of the new
    // one.
    if (m_call)
        disconnect(m_call, nullptr, this, nullptr);
    // Must be set before the next steps: currentCall and syncParticipants both go by this JID.
    m_conversationJid = conversationJid;
    m_call = currentCall();
    if (m_call) {
        connect(m_call, &talk::CallInstance::sessionStateChanged, this, &CallAreaModel::sessionStateChanged);
        connect(m_call, &talk::CallInstance::activeSpeakerSessionChanged, this,
                &CallAreaModel::activeSpeakerSessionChanged);
    }
    // The first fill does not wait for a signal. With an empty JID syncParticipants returns at
    // once and the model stays empty.
    if (talk::Talk* engine = talk())
        syncParticipants(engine->conversation(conversationJid));
}

void CallAreaModel::sessionStateChanged(const QString& sessionJid, nuvv::CALL_SESSION_STATE state)
{
    if (sessionJid.isEmpty())
        return;
    // A session of somebody without a row is ignored.
    if (QStandardItem* row = item(talk::userJid(sessionJid)))
        row->setData(int(state), SessionStateRole);
}

void CallAreaModel::activeSpeakerSessionChanged(const QString& activeSpeakerSessionJid,
                                                const QString& oldActiveSpeakerSessionJid)
{
    const ChangeScope scope(this);
    const auto mark = [this](const QString& sessionJid, bool speaking) {
        QStandardItem* row = sessionJid.isEmpty() ? nullptr : item(talk::userJid(sessionJid));
        if (row)
            row->setData(speaking, ActiveSpeakerRole);
    };
    // The old speaker is unmarked first: when both sessions belong to one user they share a row,
    // and the reverse order would leave it unmarked.
    mark(oldActiveSpeakerSessionJid, false);
    mark(activeSpeakerSessionJid, true);
}

void CallAreaModel::syncParticipants(const talk::Conversation& conversation)
{
    // The engine reports changes of every conversation; those of others end here.
    if (m_conversationJid.isEmpty() || conversation.jid() != m_conversationJid)
        return;
    const ChangeScope scope(this);
    if (talk::isConferenceJid(m_conversationJid))
        syncGroupParticipants(conversation);
    else
        syncOtherParty();
    // Needed after each sync, as appendItems does not sort and a refresh may have changed a name,
    // which is the sort key.
    sortSections(participantsSection, participantsSection);
}

void CallAreaModel::syncGroupParticipants(const talk::Conversation& conversation)
{
    talk::Talk* engine = talk();
    const QString own = engine ? engine->ownJid() : QString();
    const QStringList shown = ids();
    // Starts with every row shown and loses those still taking part; what remains has left. With
    // rows A and B and participants B and C, B is refreshed, A is removed and C is added.
    QSet<QString> stale(shown.cbegin(), shown.cend());
    QSet<QString> listed;
    QList<QStandardItem*> made;
    for (const talk::Participant& participant : conversation.participants()) {
        const QString id = participant.id();
        // The engine may list someone twice.
        if (id.isEmpty() || id == own || listed.contains(id))
            continue;
        // A new row cannot be found through item() until appendItems has indexed it, so without
        // this set a person listed twice would get two rows.
        listed.insert(id);
        QStandardItem* row = item(id, participantsSection);
        if (row) {
            stale.remove(id);
        } else {
            row = newItem(id);
            made.append(row);
        }
        refreshItem(row, id);
    }
    for (const QString& id : qAsConst(stale))
        removeItem(id, participantsSection);
    // Rows that were merely refreshed leave the header in place, so the view keeps its root.
    if (made.isEmpty() && stale.isEmpty())
        return;
    // Removing the last old row also removes the header, and this creates a new one; the root
    // index is therefore sent only afterwards.
    appendItems(participantsSection, made);
    emitRootIndex();
}

void CallAreaModel::syncOtherParty()
{
    const QString& jid = m_conversationJid;
    QStandardItem* row = item(jid);
    const bool isNew = !row;
    if (isNew)
        row = newItem(jid);
    row->setData(false, GroupRole);
    // updateItem sets the state too, but refreshItem does not reach it without an accounts cache.
    if (const talk::CallInstance* call = currentCall())
        row->setData(call->session(jid).state(), SessionStateRole);
    refreshItem(row, jid);
    // Added once it is filled, so that views never see a half-empty row.
    if (isNew)
        appendItems(participantsSection, {row});
    emitRootIndex();
}

void CallAreaModel::emitRootIndex()
{
    const QStandardItem* header = findSectionItem(participantsSection);
    // Without rows there is no header, and the invalid index says so.
    emit setRootIndex(header ? header->index() : QModelIndex());
}

void CallAreaModel::updateItem(QStandardItem* item, const QString& jid)
{
    // The base runs first, since the name it fills is read below and its picture is replaced by a
    // larger or smaller one without presence.
    AbstractConversationModel::updateItem(item, jid);
    if (!item)
        return;
    const ChangeScope scope(this);
    AvatarPixmapOptions options(pictureSize);
    if (AccountsController* cache = accounts()) {
        options.account = cache->account(jid);
        options.avatar = cache->avatar(jid);
    }
    options.displayName = conversationDisplayName(jid);
    options.isPresenceHidden = true;
    options.isBlocked = item->data(BlockedRole).toBool();
    options.isPending = item->data(UnconfirmedContactRole).toBool();
    // A telephone JID whose node yields no number does not count as one, and gets initials unless
    // a picture is stored.
    options.isPhoneNumber = talk::isPhoneNumberJid(jid) && !PhoneNumber::normalized(talk::jidNode(jid)).isEmpty();
    item->setData(makeAvatarPixmap(options), AvatarRole);
    item->setData(pictureSize, PictureSizeRole);
    item->setData(m_conversationJid, CallJidRole);
    item->setData(item->data(NameRole), SortKeyRole);
    if (const talk::CallInstance* call = currentCall())
        item->setData(call->session(jid).state(), SessionStateRole);
    if (NewBadge::isDue(item->data(TimeRole)))
        item->setData(NewBadge::pixmap(), BadgeIconRole);
}
