#include "talk/room.h"

#include "talk/enginevalue.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/iroom.h"

namespace talk {

namespace {

const QLatin1String jidKey("jid");
const QLatin1String nameKey("name");
const QLatin1String participantsKey("participants");
const QLatin1String lastModifiedKey("lastModified");

class RoomPrivate : public SharedDataPrivate
{
public:
    RoomPrivate()
        : SharedDataPrivate(RoomRecord)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        SharedDataPrivate::fromJson(json);
        jid = json::toString(json.value(jidKey));
        name = json::toString(json.value(nameKey));
        owner = Participant();
        participants = participantsFromJson(json::toArray(json.value(participantsKey)), &owner);
        lastModified = json::toUtcDateTime(json.value(lastModifiedKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = SharedDataPrivate::toJson();
        json.insert(jidKey, jid);
        json.insert(nameKey, name);
        json.insert(participantsKey, participantsToJson(participants));
        json.insert(lastModifiedKey, json::fromDateTime(lastModified));
        return json;
    }

    SharedDataPrivate* clone() const override { return new RoomPrivate(*this); }

    QString jid;
    QString name;
    QList<Participant> participants;
    Participant owner;
    QDateTime lastModified;
};

} // namespace

Room::Room(const nuvv::IRoom* engineRoom)
    : SharedData(new RoomPrivate)
{
    if (!engineRoom)
        return;
    auto* d = static_cast<RoomPrivate*>(d_ptr);
    d->jid = bareJid(engineRoom->jid());
    d->name = fromEngineText(engineRoom->name());
    d->participants = participantsFromEngine(engineRoom->participants(), &d->owner);
    d->lastModified = fromEngineDateTime(engineRoom->lastModified());
}

QString Room::jid() const { return d_func<RoomPrivate>()->jid; }
QString Room::name() const { return d_func<RoomPrivate>()->name; }
QList<Participant> Room::participants() const { return d_func<RoomPrivate>()->participants; }
Participant Room::owner() const { return d_func<RoomPrivate>()->owner; }
QDateTime Room::lastModified() const { return d_func<RoomPrivate>()->lastModified; }

} // namespace talk
