#pragma once

#include "storage/event.h"
#include "talk/participant.h"
#include "talk/shareddata.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace nuvv {
class IConversation;
} // namespace nuvv

namespace talk {

// One conversation as the conversation list shows it.
class Conversation : public SharedData
{
public:
    // A user name is completed to a JID on the service domain; a JID loses its resource.
    explicit Conversation(const QString& jid);
    // The engine's conversation; a null pointer gives an empty one.
    explicit Conversation(const nuvv::IConversation* engineConversation = nullptr);

    QString jid() const;
    // Group name.
    QString name() const;
    QList<Participant> participants() const;
    int participantCount() const;
    bool hasNoParticipants() const;
    // Exact comparison with the participants' ids.
    bool hasParticipant(const QString& jid) const;
    // The last participant with the owner affiliation; an empty participant without one.
    Participant owner() const;
    EventStorage::Event lastActivity() const;
    // Always stores, even the event already held.
    void setLastActivity(const EventStorage::Event& event);
    uint unreadCount() const;
    void setUnreadCount(uint count);
};

} // namespace talk

Q_DECLARE_METATYPE(talk::Conversation)
