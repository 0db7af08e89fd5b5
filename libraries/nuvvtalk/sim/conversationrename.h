/*
 * Reports a conversation's new name as an item: the base Item keeps the conversation, this class
 * adds the name, and describe() merges both into one map.
 */
#pragma once

#include "nuvv/iconversationrename.h"
#include "sim/item.h"

namespace nuvv::sim {

class ConversationRename : public Item<IConversationRename>
{
public:
    ConversationRename(const IJid* conversation, const char* name)
    {
        setConversation(conversation);
        m_name.set(name);
    }

    const char* name() const override { return m_name.get(); }

    QVariantMap describe() const override
    {
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("name"), m_name.toVariant());
        return fields;
    }

private:
    TextField m_name;
};

} // namespace nuvv::sim
