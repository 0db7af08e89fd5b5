// What a session's calls leave in the chats.
#include "sim/session.h"

#include "sim/chatprotocol.h"
#include "sim/protocol.h"

namespace nuvv::sim {

void Session::sendCallStart(const QString& callId, const QString& remoteJid, bool incoming)
{
    if (m_state != LoggedIn)
        return;
    send({{protocol::op, chatprotocol::callStart},
          {chatprotocol::id, callId},
          {chatprotocol::conversation, remoteJid},
          {chatprotocol::incoming, incoming}});
}

} // namespace nuvv::sim
