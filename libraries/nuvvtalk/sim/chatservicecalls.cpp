// The call items of the service's chats: the engine writes one into the timelines of
// a call's parties when the call starts, as the caller's item; the finished call the
// client stores completes it. A call whose session never completed its item (a quit, a
// kill, the service down) gets the service's end, which a session's own end replaces.
#include "sim/chatservice.h"

#include "nuvv/types.h"
#include "sim/chatprotocol.h"
#include "sim/framebudget.h"
#include "sim/jid.h"
#include "sim/protocol.h"
#include "sim/service.h"

#include <QJsonDocument>

namespace nuvv::sim {

namespace cp = chatprotocol;

namespace {

const QLatin1String callItemTypeKey("type");
const QLatin1String callItemTimeKey("time");
const QLatin1String callItemDataKey("customData");
// The time the stored end shows the item at (ChatService::store).
const QLatin1String callShownAtKey("shownAt");
// Marks of the service on a call's item, never shown: it runs, when the account's stretch
// in it began while she is in it, the time of her stretches before, the end is the service's.
const QLatin1String callOpenKey("callOpen");
const QLatin1String callAnsweredKey("callAnswered");
const QLatin1String callTalkedKey("callTalked");
const QLatin1String endedByServiceKey("endedByService");
// The client's fields of a finished call.
const QLatin1String durationKey("duration");
const QLatin1String wasCallInProgressKey("wasCallInProgress");
const QLatin1String wasCallRemotelyAnsweredKey("wasCallRemotelyAnswered");

QJsonObject storedCallEnd(const QJsonObject& item)
{
    return ChatService::storedRecord(item.value(callItemDataKey));
}

QString encodedCallEnd(const QJsonObject& end)
{
    return QString::fromLatin1(qCompress(QJsonDocument(end).toJson(QJsonDocument::Compact)).toBase64());
}

bool tookPart(const QJsonObject& item)
{
    return item.contains(callAnsweredKey) || item.contains(callTalkedKey);
}

// The account's time in the call: her stretches that ended and the one that runs.
qint64 timeInCall(const QJsonObject& item, qint64 now)
{
    const qint64 talked = qint64(item.value(callTalkedKey).toDouble());
    if (!item.contains(callAnsweredKey))
        return talked;
    return talked + qMax<qint64>(0, now - qint64(item.value(callAnsweredKey).toDouble()));
}

// The account is out of the call: the stretch that ran joins her time in it.
void closeStretch(QJsonObject& item, qint64 now)
{
    if (!item.contains(callAnsweredKey))
        return;
    item.insert(callTalkedKey, double(timeInCall(item, now)));
    item.remove(callAnsweredKey);
}

QString bareJidOf(const QJsonValue& jid)
{
    const Jid parsed(jid.toString().toUtf8().constData());
    return parsed.isValid() ? parsed.bareText() : QString();
}

} // namespace

// The session that reports the call tells its remote party and direction. An incoming
// group call names no caller: the group stands for it.
void ChatService::postCallStart(const QString& account, const QString& fullJid, const QJsonObject& message,
                                int connection)
{
    const Jid remoteJid(message.value(cp::conversation).toString().toUtf8().constData());
    if (!remoteJid.isValid())
        return;
    const QString remote = remoteJid.bareText();
    const bool incoming = message.value(cp::incoming).toBool();
    const QString callId = message.value(cp::id).toString();
    if (isUnknownAccount(account, remote))
        return;
    // A call that joined the group's running call is that call, whose item the group has.
    if (m_service->peerMedia().joinedRunningCall(connection, callId))
        return;
    const QLatin1String refusal = framebudget::textRefusal(message.value(cp::id), framebudget::maxNameBytes);
    if (!refusal.isEmpty()) {
        refuse(account, remote, QString(), refusal);
        return;
    }
    if (isOutsider(account, remote)) {
        refuse(account, remote, QString(), cp::notMemberReason);
        return;
    }
    const bool group = m_groups.contains(remote);
    const QString caller = incoming ? remote : account;
    const QString callee = incoming && !group ? account : remote;
    const qint64 time = nextTime();
    // Times never repeat: every call gets an item of its own.
    const QJsonObject item{{cp::type, ITEM_CALL},
                           {cp::id, QStringLiteral("call-%1-%2").arg(callId).arg(time)},
                           {cp::author, incoming ? remote : fullJid},
                           {cp::time, double(time)}};
    if (!group && relayPrivately(account, fullJid, remote, item))
        return;
    // A call that grew into a group made from it stays the item of the chat it began in for
    // those who were in it: it counts once, there. Only those it rings anew get the group's.
    const CallKey key(connection, callId);
    CallItem started = m_callItems.take(key);
    started.caller = caller;
    QSet<QString> counted;
    for (const CallParty& party : qAsConst(started.parties))
        counted.insert(party.account);
    // Between two who are not friends, or when the callee blocked the caller, the call rings
    // nobody: the caller alone keeps its attempt, and the callee's history stays untouched.
    const bool strangers = !group && (isFromStranger(caller, callee) || !reaches(caller, callee));
    for (const auto& [party, seenAs] : audience(group ? account : caller, callee)) {
        if ((strangers && (incoming || party != account)) || counted.contains(party))
            continue;
        QJsonObject copy = item;
        copy.insert(cp::conversation, seenAs);
        QJsonObject kept = copy;
        kept.insert(callOpenKey, true);
        addItem(party, seenAs, kept, false);
        deliver(party, {{protocol::op, cp::online}, {cp::item, copy}});
        started.parties.append({party, seenAs, item.value(cp::id).toString()});
        announceConversation(party, seenAs);
    }
    if (connection != 0 && !key.second.isEmpty())
        m_callItems.insert(key, started);
}

void ChatService::callAnswered(const CallKey& key, const QString& account)
{
    const CallItem call = m_callItems.value(key);
    for (const auto& [party, seenAs, id] : call.parties) {
        // A member of a group call who never joined it did not talk in it.
        const int index = party == account || party == call.caller ? indexOfItem(party, seenAs, id) : -1;
        if (index < 0)
            continue;
        QJsonObject& item = m_chats[party][seenAs].items[index];
        // In the call already, or a caller who left it.
        if (item.contains(callAnsweredKey) || !item.value(callOpenKey).toBool())
            continue;
        item.insert(callAnsweredKey, double(m_clock.now()));
        noteItem(party, seenAs, item);
    }
}

void ChatService::callDeclined(const CallKey& key, const QString& account)
{
    const auto call = m_callItems.find(key);
    if (call != m_callItems.end())
        call->declined.insert(account);
}

void ChatService::callJoined(const CallKey& key, const QString& account)
{
    if (m_callItems.contains(key))
        m_callItems[key].declined.remove(account);
    const CallItem call = m_callItems.value(key);
    for (const auto& [party, seenAs, id] : call.parties) {
        const int index = party == account ? indexOfItem(party, seenAs, id) : -1;
        if (index < 0)
            continue;
        QJsonObject& item = m_chats[party][seenAs].items[index];
        // What a session stored when it declined is no longer how the call ends here.
        item.remove(callItemDataKey);
        item.remove(callShownAtKey);
        item.remove(endedByServiceKey);
        item.insert(callOpenKey, true);
        noteItem(party, seenAs, item);
        deliver(party, {{protocol::op, cp::online}, {cp::item, withoutServiceMarks(item)}});
        // The chat list too shows the call running again.
        advanceVersion(party);
        announceConversation(party, seenAs);
    }
}

void ChatService::callEnded(const CallKey& key, int reasonForCaller, int reasonForOthers)
{
    const CallItem call = m_callItems.take(key);
    for (const auto& [party, seenAs, id] : call.parties) {
        const int declined = call.declined.contains(party) ? HANGUP_REJECTED : reasonForOthers;
        endCallItem(party, seenAs, id, party == call.caller ? reasonForCaller : declined);
    }
}

void ChatService::callLeft(const CallKey& key, const QString& account, int reason)
{
    const CallItem call = m_callItems.value(key);
    for (const auto& [party, seenAs, id] : call.parties) {
        if (party == account)
            endCallItem(party, seenAs, id, reason);
    }
}

void ChatService::endCallItem(const QString& account, const QString& conversation, const QString& id, int reason)
{
    const int index = indexOfItem(account, conversation, id);
    if (index < 0)
        return;
    QJsonObject& item = m_chats[account][conversation].items[index];
    const qint64 now = m_clock.now();
    const bool answered = tookPart(item);
    const bool wasOpen = item.take(callOpenKey).toBool();
    // The account left before the call ended: the end the service gave it then stays.
    if (!wasOpen && item.value(endedByServiceKey).toBool())
        return;
    closeStretch(item, now);
    // The end a session stored stays, unless it only says that another device answered
    // while this account's answering device never said how the call ended.
    const bool storedBySession = item.contains(callItemDataKey) && !item.value(endedByServiceKey).toBool();
    if (storedBySession && !(answered && storedCallEnd(item).value(wasCallRemotelyAnsweredKey).toBool())) {
        if (wasOpen) {
            countCallTime(conversation, item);
            noteItem(account, conversation, item);
        }
        return;
    }
    const qint64 itemTime = qint64(item.value(callItemTimeKey).toDouble());
    // Unanswered, the call rang for as long as it ran.
    const qint64 duration = answered ? timeInCall(item, now) : qMax<qint64>(0, now - itemTime);
    // The client's own form of a finished call, as its sessions store it.
    const QJsonObject end{{callItemTypeKey, ITEM_CALL},
                          {cp::id, id},
                          {QStringLiteral("conversationId"), conversation},
                          {QStringLiteral("authorId"), bareJidOf(item.value(cp::author))},
                          {QStringLiteral("timestamp"), double(itemTime)},
                          {QStringLiteral("hangupReason"), reason},
                          {durationKey, double(duration)},
                          {wasCallInProgressKey, answered},
                          {wasCallRemotelyAnsweredKey, false},
                          {QStringLiteral("isMissed"), false},
                          {QStringLiteral("capabilityVersion"), 0}};
    item.insert(callItemDataKey, encodedCallEnd(end));
    item.insert(callShownAtKey, double(itemTime));
    item.insert(endedByServiceKey, true);
    noteItem(account, conversation, item);
    advanceVersion(account);
    // No session of the account stored this end: their rows learn it from here.
    deliverCallEnd(account, item);
    announceConversation(account, conversation);
}

void ChatService::deliverCallEnd(const QString& account, const QJsonObject& item)
{
    deliver(account, {{protocol::op, cp::online}, {cp::item, withoutServiceMarks(item)}});
}

void ChatService::endOpenCallItems()
{
    for (auto account = m_chats.begin(); account != m_chats.end(); ++account) {
        for (auto chat = account->begin(); chat != account->end(); ++chat) {
            QStringList open;
            for (const QJsonObject& item : qAsConst(chat->items)) {
                if (item.value(callOpenKey).toBool())
                    open.append(item.value(cp::id).toString());
            }
            for (const QString& id : qAsConst(open))
                endCallItem(account.key(), chat.key(), id, HANGUP_CONNECTION_LOST);
        }
    }
}

QJsonObject ChatService::withoutServiceMarks(QJsonObject item)
{
    item.remove(callOpenKey);
    item.remove(callAnsweredKey);
    item.remove(callTalkedKey);
    item.remove(endedByServiceKey);
    return item;
}

// A device measures its own part only: after a rejoin, or on a device that joined late,
// that is not the account's time in the call, which the service counted.
void ChatService::countCallTime(const QString& conversation, QJsonObject& item) const
{
    if (!m_groups.contains(conversation) || !tookPart(item) || !item.contains(callItemDataKey))
        return;
    QJsonObject end = storedCallEnd(item);
    end.insert(durationKey, double(timeInCall(item, m_clock.now())));
    end.insert(wasCallInProgressKey, true);
    item.insert(callItemDataKey, encodedCallEnd(end));
}

bool ChatService::takesCallEnd(QJsonObject& item, const QJsonObject& stored)
{
    const bool storedBySession = item.contains(callItemDataKey) && !item.value(endedByServiceKey).toBool();
    if (storedBySession && storedCallEnd(item).value(wasCallInProgressKey).toBool()
        && stored.value(wasCallRemotelyAnsweredKey).toBool())
        return false;
    item.remove(callOpenKey);
    item.remove(endedByServiceKey);
    return true;
}

int ChatService::indexOfItem(const QString& account, const QString& conversation, const QString& id) const
{
    const QList<QJsonObject> items = history(account, conversation);
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).value(cp::id).toString() == id)
            return i;
    }
    return -1;
}

} // namespace nuvv::sim
