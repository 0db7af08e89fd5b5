#pragma once

#include "talk/enginevalue.h"
#include "talk/participant.h"
#include "talk/shareddata.h"
#include "util/formatting.h"

namespace talk {

// What conversations and rooms share: the group's JID, name and members, with the
// owner taken from the members whenever they are read.
class GroupChatPrivate : public SharedDataPrivate
{
public:
    using SharedDataPrivate::SharedDataPrivate;

    void fromJson(const QJsonObject& json) override;
    QJsonObject toJson() const override;

    template<class EngineGroup>
    void readEngineGroup(const EngineGroup* group)
    {
        jid = bareJid(group->jid());
        // Any member may name the group, at any length.
        name = Util::boundedText(fromEngineText(group->name()), Util::maxPeerNameLength);
        participants = participantsFromEngine(group->participants(), &owner);
    }

    QString jid;
    QString name;
    QList<Participant> participants;
    Participant owner;
};

} // namespace talk
