#pragma once

#include "sim/datetime.h"
#include "sim/jid.h"
#include "sim/object.h"

namespace nuvv::sim {

// The fields most engine items share: id, conversation, author and time. Each
// accessor implements the interface's operation of the same name where the
// interface has one; the setters also serve as builders for the engine side.
template<class Interface>
class Item : public Interface, public Object
{
public:
    const char* id() const { return m_id.get(); }
    const IJid* conversation() const { return m_conversation.get(); }
    const IJid* author() const { return m_author.get(); }
    const IDateTime* time() const { return m_time.get(); }

    void setId(const char* id) { m_id.set(id); }
    void setConversation(const IJid* conversation) { m_conversation.set(conversation); }
    void setAuthor(const IJid* author) { m_author.set(author); }
    void setTime(const IDateTime* time) { m_time.set(time); }

    void release() { delete this; }

protected:
    QVariantMap describeItem() const
    {
        return {{QStringLiteral("id"), m_id.toVariant()},
                {QStringLiteral("conversation"), m_conversation.toVariant()},
                {QStringLiteral("author"), m_author.toVariant()},
                {QStringLiteral("time"), m_time.toVariant()}};
    }

private:
    TextField m_id;
    JidField m_conversation;
    JidField m_author;
    TimeField m_time;
};

} // namespace nuvv::sim
