/*
 * Holds the data of one conversation behind the IConversation getters. Setters fill the members,
 * and describe() renders the same state as a variant map. lastItem() and participants() lend
 * pointers into what the conversation owns, so those pointers end with it.
 */
#pragma once

#include "nuvv/iconversation.h"
#include "sim/historyitem.h"
#include "sim/jid.h"
#include "sim/list.h"

#include <memory>

namespace nuvv::sim {

class Conversation : public IConversation, public Object
{
public:
    const IJid* jid() const override { return m_jid.get(); }
    const char* name() const override { return m_name.get(); }
    const IHistoryItem* lastItem() const override { return m_lastItem.get(); }
    uint64_t unreadCount() const override { return m_unreadCount; }
    const IList* participants() const override { return &m_participants; }

    void setJid(const IJid* jid) { m_jid.set(jid); }
    void setName(const char* name) { m_name.set(name); }
    // Takes over the item.
    void setLastItem(HistoryItem* item) { m_lastItem.reset(item); }
    void setUnreadCount(uint64_t count) { m_unreadCount = count; }
    // Participant entries; the list takes them over.
    List* participantList() { return &m_participants; }
    // Deletes the object itself, so it must come from new and must not be touched afterwards; the
    // last item goes with it.
    void release() { delete this; }

    QVariantMap describe() const override
    {
        // Without a last item its key still appears, holding an invalid QVariant, so the map has
        // the same keys either way.
        return {{QStringLiteral("jid"), m_jid.toVariant()},
                {QStringLiteral("name"), m_name.toVariant()},
                {QStringLiteral("lastItem"), m_lastItem ? QVariant(m_lastItem->describe()) : QVariant()},
                {QStringLiteral("unreadCount"), quint64(m_unreadCount)},
                {QStringLiteral("participants"), m_participants.describeItems()}};
    }

private:
    JidField m_jid;
    TextField m_name;
    // Null until setLastItem(); setting another item destroys the earlier one and leaves pointers
    // from lastItem() dangling.
    std::unique_ptr<HistoryItem> m_lastItem;
    uint64_t m_unreadCount = 0;
    List m_participants;
};

} // namespace nuvv::sim
