/*
 * Pairs a JID with a numeric affiliation behind the IParticipant interface, and copies single
 * participants or whole lists of them.
 */
#pragma once

#include "nuvv/iparticipant.h"
#include "sim/jid.h"
#include "sim/list.h"

namespace nuvv::sim {

class Participant : public IParticipant, public Object
{
public:
    // Takes over the JID.
    explicit Participant(IJid* jid, int affiliation = 0)
        : m_affiliation(affiliation)
    {
        // The cast tells a JID of this library, which the field adopts as it is, from a foreign
        // one, which is set into the field and then released here. A null JID fails the cast and
        // skips the release.
        if (auto* own = dynamic_cast<Jid*>(jid)) {
            m_jid.adopt(own);
        } else {
            m_jid.set(jid);
            if (jid)
                jid->release();
        }
    }
    explicit Participant(const IParticipant& other)
        : m_affiliation(other.affiliation())
    {
        m_jid.set(other.jid());
    }

    const IJid* jid() const override { return m_jid.get(); }
    int affiliation() const override { return m_affiliation; }
    void release() override { delete this; }

    void setAffiliation(int affiliation) { m_affiliation = affiliation; }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("jid"), m_jid.toVariant()}, {QStringLiteral("affiliation"), m_affiliation}};
    }

    // A list of copies of the participants of another list; null entries stay null.
    static List* copyList(const IList* participants)
    {
        auto* copy = new List;
        // A null source list fails the loop condition at once, so the result is an empty list and
        // not null.
        for (int i = 0; participants && i < participants->count(); ++i) {
            auto* participant = listItem<const IParticipant>(participants, i);
            copy->append(participant ? new Participant(*participant) : nullptr);
        }
        return copy;
    }

private:
    JidField m_jid;
    int m_affiliation;
};

} // namespace nuvv::sim
