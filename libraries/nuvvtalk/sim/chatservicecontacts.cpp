// Who a one-to-one item reaches: the recipient hears nothing of an author it blocked,
// and an author who is not its friend (never accepted, or removed on either side) is
// refused. Groups and the scripted
// peers are open to their members and to anyone.
#include "sim/chatservice.h"

#include "sim/contactlists.h"
#include "sim/service.h"

namespace nuvv::sim {

bool ChatService::isFromStranger(const QString& author, const QString& conversation) const
{
    const ContactLists& contacts = m_service->contactLists();
    return conversation != author && !m_groups.contains(conversation) && !m_scriptedPeers.contains(conversation)
        && !m_scriptedPeers.contains(author) && m_service->accounts().contains(conversation)
        && !contacts.areFriends(conversation, author) && !contacts.blocks(conversation, author);
}

bool ChatService::reaches(const QString& author, const QString& recipient) const
{
    return !m_service->contactLists().blocks(recipient, author);
}

} // namespace nuvv::sim
