/*
 * Keeps a room's JID, name, participants and time of last change, read through IRoom and filled
 * through the setters of the concrete class.
 */
#pragma once

#include "nuvv/iroom.h"
#include "sim/datetime.h"
#include "sim/jid.h"
#include "sim/list.h"

namespace nuvv::sim {

class Room : public IRoom, public Object
{
public:
    const IJid* jid() const override { return m_jid.get(); }
    const char* name() const override { return m_name.get(); }
    const IList* participants() const override { return &m_participants; }
    const IDateTime* lastModified() const override { return m_lastModified.get(); }

    void setJid(const IJid* jid) { m_jid.set(jid); }
    void setName(const char* name) { m_name.set(name); }
    // Points at the member itself, so the pointer is good only while the room lives.
    List* participantList() { return &m_participants; }
    void setLastModified(const IDateTime* time) { m_lastModified.set(time); }
    // The room deletes itself: it must come from new, and neither it nor its participant list may
    // be used afterwards.
    void release() { delete this; }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("jid"), m_jid.toVariant()},
                {QStringLiteral("name"), m_name.toVariant()},
                {QStringLiteral("participants"), m_participants.describeItems()},
                {QStringLiteral("lastModified"), m_lastModified.toVariant()}};
    }

private:
    JidField m_jid;
    TextField m_name;
    List m_participants;
    TimeField m_lastModified;
};

} // namespace nuvv::sim
