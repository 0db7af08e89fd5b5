/*
 * Implements the read-only record of a group room on top of the private part for group chats. That
 * base holds the JID, name, participants and owner and reads them from the engine or from JSON;
 * this code adds the time of the last change.
 */
#include "talk/room.h"

#include "talk/enginevalue.h"
#include "talk/groupchatprivate.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/iroom.h"

namespace talk {

namespace {

const QLatin1String lastModifiedKey("lastModified");

class RoomPrivate : public GroupChatPrivate
{
public:
    RoomPrivate()
        : GroupChatPrivate(RoomRecord)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        // The base reads its share of the same object first; toJson() mirrors this by adding the
        // time to the object the base built.
        GroupChatPrivate::fromJson(json);
        lastModified = json::toUtcDateTime(json.value(lastModifiedKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = GroupChatPrivate::toJson();
        json.insert(lastModifiedKey, json::fromDateTime(lastModified));
        return json;
    }

    SharedDataPrivate* clone() const override { return new RoomPrivate(*this); }

    QDateTime lastModified;
};

} // namespace

Room::Room(const nuvv::IRoom* engineRoom)
    : SharedData(new RoomPrivate)
{
    if (!engineRoom)
        return;
    // The private part was allocated just above and no other handle shares it yet, so it can be
    // written without detaching.
    auto* d = static_cast<RoomPrivate*>(d_ptr);
    d->readEngineGroup(engineRoom);
    d->lastModified = fromEngineDateTime(engineRoom->lastModified());
}

QString Room::jid() const { return d_func<RoomPrivate>()->jid; }
QString Room::name() const { return d_func<RoomPrivate>()->name; }
QList<Participant> Room::participants() const { return d_func<RoomPrivate>()->participants; }
Participant Room::owner() const { return d_func<RoomPrivate>()->owner; }
QDateTime Room::lastModified() const { return d_func<RoomPrivate>()->lastModified; }

} // namespace talk
