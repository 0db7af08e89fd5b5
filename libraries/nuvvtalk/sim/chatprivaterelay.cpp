#include "sim/chatservice.h"

#include "sim/chatprotocol.h"
#include "sim/protocol.h"
#include "sim/service.h"

// Items of a pair whose private session runs: they travel between the session's two
// devices and are kept nowhere, neither in a history nor as waiting items.
namespace nuvv::sim {

namespace cp = chatprotocol;

bool ChatService::relayPrivately(const QString& account, const QString& device, const QString& conversation,
                                 QJsonObject item)
{
    const QStringList devices = m_service->privateSessions().devices(account, conversation);
    if (devices.isEmpty())
        return false;
    // Another device of either party has no part in the session: its item is refused
    // rather than mixed into it.
    if (!devices.contains(device)) {
        refuse(account, conversation, item.value(cp::id).toString());
        return true;
    }
    for (const QString& party : devices) {
        // Each side sees the item under the other account's conversation.
        item.insert(cp::conversation, party == device ? conversation : account);
        m_service->deliverToDevice(party, {{protocol::op, cp::online}, {cp::item, item}});
    }
    return true;
}

} // namespace nuvv::sim
