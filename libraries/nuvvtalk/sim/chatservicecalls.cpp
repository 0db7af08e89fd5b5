// The call items of the service's chats: the engine writes one into the timelines of
// a call's parties when the call starts, as the caller's item; the finished call the
// client stores completes it.
#include "sim/chatservice.h"

#include "nuvv/types.h"
#include "sim/chatprotocol.h"
#include "sim/jid.h"
#include "sim/protocol.h"

namespace nuvv::sim {

namespace cp = chatprotocol;

// The session that reports the call tells its remote party and direction. An incoming
// group call names no caller: the group stands for it.
void ChatService::postCallStart(const QString& account, const QString& fullJid, const QJsonObject& message)
{
    const Jid remoteJid(message.value(cp::conversation).toString().toUtf8().constData());
    if (!remoteJid.isValid())
        return;
    const QString remote = remoteJid.bareText();
    const bool incoming = message.value(cp::incoming).toBool();
    if (isUnknownAccount(account, remote))
        return;
    const bool group = m_groups.contains(remote);
    if (group && !members(remote).contains(account))
        return;
    const QString caller = incoming ? remote : account;
    const QString callee = incoming && !group ? account : remote;
    const qint64 time = nextTime();
    // Times never repeat: every call gets an item of its own.
    const QJsonObject item{{cp::type, ITEM_CALL},
                           {cp::id, QStringLiteral("call-%1-%2").arg(message.value(cp::id).toString()).arg(time)},
                           {cp::author, incoming ? remote : fullJid},
                           {cp::time, double(time)}};
    if (!group && relayPrivately(account, fullJid, remote, item))
        return;
    for (const auto& [party, seenAs] : audience(group ? account : caller, callee)) {
        QJsonObject copy = item;
        copy.insert(cp::conversation, seenAs);
        addItem(party, seenAs, copy, false);
        deliver(party, {{protocol::op, cp::online}, {cp::item, copy}});
        announceConversation(party, seenAs);
    }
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
