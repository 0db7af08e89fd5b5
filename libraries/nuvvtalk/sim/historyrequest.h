/*
 * Bundles the parameters of a history query: the conversation, a from and a to time, a limit,
 * flags and an id. The constructor sets them all and there are no setters, so a request stays the
 * same until release(). describe() returns the same six values as a map.
 */
#pragma once

#include "nuvv/ihistoryrequest.h"
#include "sim/datetime.h"
#include "sim/jid.h"

namespace nuvv::sim {

class HistoryRequest : public IHistoryRequest, public Object
{
public:
    HistoryRequest(const IJid* conversation, const IDateTime* from, const IDateTime* to, int limit, int flags,
                   const char* id)
        : m_limit(limit)
        , m_flags(flags)
    {
        m_id.set(id);
        m_conversation.set(conversation);
        m_from.set(from);
        m_to.set(to);
    }

    const char* id() const override { return m_id.get(); }
    const IJid* conversation() const override { return m_conversation.get(); }
    const IDateTime* from() const override { return m_from.get(); }
    const IDateTime* to() const override { return m_to.get(); }
    int limit() const override { return m_limit; }
    int flags() const override { return m_flags; }
    // The object deletes itself, so it must have been made with new and must not be used after
    // this call.
    void release() override { delete this; }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("id"), m_id.toVariant()},
                {QStringLiteral("conversation"), m_conversation.toVariant()},
                {QStringLiteral("from"), m_from.toVariant()},
                {QStringLiteral("to"), m_to.toVariant()},
                {QStringLiteral("limit"), m_limit},
                {QStringLiteral("flags"), m_flags}};
    }

private:
    TextField m_id;
    JidField m_conversation;
    TimeField m_from;
    TimeField m_to;
    // Neither number has a default here; a new constructor would have to initialise both.
    int m_limit;
    int m_flags;
};

} // namespace nuvv::sim
