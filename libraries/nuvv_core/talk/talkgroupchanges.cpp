#include "talk/talk.h"

#include "storage/conversationchangeevent.h"
#include "storage/conversationrenameevent.h"
#include "talk/engineconversions.h"
#include "talk/enginetext.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "talk/keptchangesfile.h"
#include "util/serviceclock.h"
#include "util/logging.h"

#include "nuvv/iconversationchange.h"
#include "nuvv/iconversationrename.h"
#include "nuvv/ilist.h"
#include "nuvv/ijid.h"
#include "nuvv/iobjectfactory.h"
#include "nuvv/italk.h"

#include <QJsonArray>
#include <QUuid>

#include <algorithm>

// The changes the user makes to groups: each kept in the account's file, in the order of
// all her changes, until the service has taken it (it takes each id once) or refused it.
namespace talk {

namespace {

// A group creation, under the group's address; the others under the id of the change.
const QLatin1String creationKind("group");
const QLatin1String joinKind("join");
const QLatin1String renameKind("rename");
// People removed, the user herself when she leaves.
const QLatin1String removalKind("members");
const QLatin1String groupConversationKey("conversation");
const QLatin1String groupNameKey("name");
// [[bare JID, affiliation], ...]
const QLatin1String groupMembersKey("participants");
// The id a creation was made with; a creation a release before kept has none.
const QLatin1String groupChangeIdKey("change");
const QLatin1String groupMadeAtKey("madeAt");
// How many logins sent a creation without an id again without the service making it.
const QLatin1String creationTriesKey("tries");
constexpr int maxCreationTries = 2;

QJsonArray membersJson(const QList<Participant>& participants)
{
    QJsonArray members;
    for (const Participant& participant : participants)
        members.append(QJsonArray{participant.id(), participant.affiliation()});
    return members;
}

QList<Participant> membersOf(const KeptChange& change)
{
    QList<Participant> participants;
    for (const QJsonValue& member : change.payload.value(groupMembersKey).toArray())
        participants.append(Participant(member.toArray().at(0).toString(), member.toArray().at(1).toInt()));
    return participants;
}

QString changeIdOf(const KeptChange& change)
{
    return change.kind == creationKind ? change.payload.value(groupChangeIdKey).toString() : change.id;
}

QString groupOf(const KeptChange& change)
{
    return change.kind == creationKind ? change.id : change.payload.value(groupConversationKey).toString();
}

bool isGroupChange(const KeptChange& change)
{
    if (change.kind == creationKind)
        return isConferenceJid(change.id);
    return (change.kind == joinKind || change.kind == renameKind || change.kind == removalKind)
        && isConferenceJid(change.payload.value(groupConversationKey).toString());
}

QString newChangeId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QString Talk::createConversation(const QString& jid, const QList<Participant>& participants, const QString& name)
{
    if (!isLoggedIn())
        return QString();
    const QString changeId = newChangeId();
    const qint64 madeAt = ServiceClock::nowUtcMs();
    m_engine->markNextListChange(changeId.toUtf8().constData(), madeAt);
    const QString id = postCreation(jid, participants, name);
    if (id.isEmpty())
        return QString();
    m_pendingCreations.insert(id, {jid, id, false});
    // What the user asked for waits in the account's file until the service tells it was
    // made: a service that does not answer, or a client that ends, does not lose it.
    if (isConferenceJid(jid)) {
        m_keptGroupChanges.append({joinKind, changeId,
                                   QJsonObject{{groupConversationKey, jid},
                                               {groupMembersKey, membersJson(participants)},
                                               {groupMadeAtKey, double(madeAt)}},
                                   nextChangeOrder()});
    } else {
        // A group made from a one-to-one chat holds that chat's contact too.
        QList<Participant> joining = participants;
        if (!jid.isEmpty() && jid != ownJid() && !joining.contains(Participant(jid, 2)))
            joining.prepend(Participant(jid, 2));
        m_keptGroupChanges.append({creationKind, id,
                                   QJsonObject{{groupNameKey, name},
                                               {groupMembersKey, membersJson(joining)},
                                               {groupChangeIdKey, changeId},
                                               {groupMadeAtKey, double(madeAt)}},
                                   nextChangeOrder()});
    }
    KeptChangesFile(m_keptGroupChangesPath).write(m_keptGroupChanges);
    return id;
}

QString Talk::postCreation(const QString& jid, const QList<Participant>& participants, const QString& name)
{
    nuvv::IObjectFactory* factory = m_engine->factory();
    const auto engineJid = engineOwned(toEngineJid(factory, jid));
    const auto list = engineOwned(toEngineParticipants(factory, participants));
    const auto change = engineOwned(factory->createConversationChange(engineJid.get(), list.get()));
    const nuvv::IJid* created = m_engine->createConversation(change.get(), cleanUtf8(name.simplified()).constData());
    return created && created->isValid() ? bareJid(created) : QString();
}

void Talk::removeConversationParticipant(const QString& conversationId, const QList<Participant>& participants)
{
    if (!isLoggedIn())
        return;
    qCDebug(lcCore) << "remove from" << conversationId << participants.size() << "participants";
    makeGroupChange({removalKind, newChangeId(),
                     QJsonObject{{groupConversationKey, conversationId},
                                 {groupMembersKey, membersJson(participants)},
                                 {groupMadeAtKey, double(ServiceClock::nowUtcMs())}},
                     nextChangeOrder()});
}

void Talk::leaveConversation(const QString& conversationId)
{
    removeConversationParticipant(conversationId, {Participant(ownJid(), 2)});
}

void Talk::renameConversation(const QString& conversationId, const QString& name)
{
    if (!isLoggedIn())
        return;
    makeGroupChange({renameKind, newChangeId(),
                     QJsonObject{{groupConversationKey, conversationId},
                                 {groupNameKey, name},
                                 {groupMadeAtKey, double(ServiceClock::nowUtcMs())}},
                     nextChangeOrder()});
}

void Talk::makeGroupChange(const KeptChange& change)
{
    m_keptGroupChanges.append(change);
    KeptChangesFile(m_keptGroupChangesPath).write(m_keptGroupChanges);
    sendGroupChange(change);
}

// A creation a release before kept, without an id, is asked about first (see
// settleKeptCreation): sent again, it would add to the group anyone removed since.
void Talk::sendGroupChange(const KeptChange& change)
{
    const QString group = groupOf(change);
    nuvv::IObjectFactory* factory = m_engine->factory();
    if (change.kind == creationKind && changeIdOf(change).isEmpty()) {
        m_engine->requestConversationInfo(engineOwned(toEngineJid(factory, group)).get());
        return;
    }
    m_engine->markNextListChange(changeIdOf(change).toUtf8().constData(),
                                 qint64(change.payload.value(groupMadeAtKey).toDouble()));
    if (change.kind == creationKind || change.kind == joinKind) {
        // Under the address made when the user acted: made once, whichever device asks.
        if (change.kind == creationKind)
            m_pendingCreations.insert(group, {QString(), group, false});
        postCreation(group, membersOf(change), change.payload.value(groupNameKey).toString());
    } else if (change.kind == renameKind) {
        EventStorage::ConversationRenameEvent rename;
        rename.setConversationId(group);
        rename.setName(change.payload.value(groupNameKey).toString());
        m_engine->renameConversation(engineOwned(toEngineConversationRename(factory, rename)).get());
    } else {
        EventStorage::ConversationChangeEvent removal;
        removal.setConversationId(group);
        removal.setParticipants(membersOf(change));
        m_engine->changeConversation(engineOwned(toEngineConversationChange(factory, removal)).get());
    }
}

bool Talk::openKeptGroupChanges(const QString& path)
{
    if (path == m_keptGroupChangesPath)
        return true;
    m_keptGroupChangesPath = path;
    bool damaged = false;
    m_keptGroupChanges = KeptChangesFile(path).read(isGroupChange, &damaged);
    return !damaged;
}

void Talk::settleGroupChange(const QString& changeId)
{
    const auto kept = std::find_if(m_keptGroupChanges.begin(), m_keptGroupChanges.end(),
                                   [&changeId](const KeptChange& change) { return changeIdOf(change) == changeId; });
    if (changeId.isEmpty() || kept == m_keptGroupChanges.end())
        return;
    // A creation taken before makes no new group to tell of.
    if (kept->kind == creationKind)
        m_pendingCreations.remove(kept->id);
    m_keptGroupChanges.erase(kept);
    KeptChangesFile(m_keptGroupChangesPath).write(m_keptGroupChanges);
}

bool Talk::refuseGroupChange(const QString& conversationId, const QString& changeId)
{
    const auto kept = std::find_if(m_keptGroupChanges.begin(), m_keptGroupChanges.end(), [&](const KeptChange& change) {
        return changeIdOf(change) == changeId && groupOf(change) == conversationId;
    });
    if (changeId.isEmpty() || kept == m_keptGroupChanges.end())
        return false;
    const KeptChange refused = *kept;
    if (refused.kind == creationKind) {
        giveUpKeptCreation(refused.id);
        return true;
    }
    m_keptGroupChanges.erase(kept);
    KeptChangesFile(m_keptGroupChangesPath).write(m_keptGroupChanges);
    qCWarning(lcCore) << "The service did not take a change of the group" << conversationId;
    GroupChange change = GroupChange::PeopleRemoved;
    if (refused.kind == joinKind)
        change = GroupChange::PeopleAdded;
    else if (refused.kind == renameKind)
        change = GroupChange::Renamed;
    else if (membersOf(refused) == QList<Participant>{Participant(ownJid(), 2)})
        change = GroupChange::Left;
    emit groupChangeNotMade(change, conversationId, conversation(conversationId).name(),
                            refused.payload.value(groupNameKey).toString());
    return true;
}

void Talk::dropKeptCreation(const QString& jid)
{
    const auto kept = std::find_if(m_keptGroupChanges.begin(), m_keptGroupChanges.end(), [&jid](const KeptChange& change) {
        return change.kind == creationKind && change.id == jid;
    });
    if (kept == m_keptGroupChanges.end())
        return;
    m_keptGroupChanges.erase(kept);
    KeptChangesFile(m_keptGroupChangesPath).write(m_keptGroupChanges);
}

void Talk::giveUpKeptCreation(const QString& jid)
{
    const auto kept = std::find_if(m_keptGroupChanges.cbegin(), m_keptGroupChanges.cend(), [&jid](const KeptChange& change) {
        return change.kind == creationKind && change.id == jid;
    });
    if (kept == m_keptGroupChanges.cend())
        return;
    const QString name = kept->payload.value(groupNameKey).toString();
    m_pendingCreations.remove(jid);
    dropKeptCreation(jid);
    emit conversationNotCreated(jid, name);
}

// Only a creation without an id waits for the service's word on its group; one with an id
// goes again as it was made.
void Talk::settleKeptCreation(const Conversation& info)
{
    const auto kept = std::find_if(m_keptGroupChanges.begin(), m_keptGroupChanges.end(), [&info](const KeptChange& change) {
        return change.kind == creationKind && change.id == info.jid() && changeIdOf(change).isEmpty();
    });
    // An answer heard after the connection went waits for the next login's question.
    if (kept == m_keptGroupChanges.end() || !isLoggedIn())
        return;
    // Made: the service lists this account in it.
    if (info.hasParticipant(ownJid())) {
        dropKeptCreation(info.jid());
        return;
    }
    const int tries = kept->payload.value(creationTriesKey).toInt();
    if (tries >= maxCreationTries) {
        giveUpKeptCreation(info.jid());
        return;
    }
    kept->payload.insert(creationTriesKey, tries + 1);
    const KeptChange creation = *kept;
    KeptChangesFile(m_keptGroupChangesPath).write(m_keptGroupChanges);
    m_pendingCreations.insert(info.jid(), {QString(), info.jid(), false});
    postCreation(info.jid(), membersOf(creation), creation.payload.value(groupNameKey).toString());
}

} // namespace talk
