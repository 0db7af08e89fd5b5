/*
 * Stores a member's id and affiliation in a private record behind SharedData and converts lists of
 * members from the engine and to and from JSON. Both list readers pass through readParticipants()
 * and differ only in how they fetch one item, so the owner is chosen by the same rule for either
 * source. The accessors reach the record through d_func() and setField().
 */
#include "talk/participant.h"

#include "talk/enginevalue.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/ilist.h"
#include "nuvv/iparticipant.h"

namespace talk {

namespace {

using talk::json::idKey;
const QLatin1String affiliationKey("affiliation");
constexpr int ownerAffiliation = 1;

class ParticipantPrivate : public SharedDataPrivate
{
public:
    ParticipantPrivate(const QString& id, int affiliation)
        : SharedDataPrivate(ParticipantRecord)
        , id(id)
        , affiliation(affiliation)
    {
    }

    // The base class reads its own part first; toJson() likewise starts from the base's object and
    // adds these two keys.
    void fromJson(const QJsonObject& json) override
    {
        SharedDataPrivate::fromJson(json);
        id = json::toString(json.value(idKey));
        affiliation = json::toInt(json.value(affiliationKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = SharedDataPrivate::toJson();
        json.insert(idKey, id);
        json.insert(affiliationKey, affiliation);
        return json;
    }

    // Copies the complete record for code that knows it only as a SharedDataPrivate.
    SharedDataPrivate* clone() const override { return new ParticipantPrivate(*this); }

    QString id;
    int affiliation;
};

// Calls `read` once for each index from 0 to count - 1. With affiliations 2, 1, 0 the list gets
// all three members and `owner` the second; a count of 0 leaves `owner` untouched.
template <class Read>
QList<Participant> readParticipants(int count, Participant* owner, Read read)
{
    QList<Participant> participants;
    participants.reserve(count);
    for (int i = 0; i < count; ++i) {
        const Participant participant = read(i);
        if (owner && participant.affiliation() == ownerAffiliation)
            *owner = participant;
        participants.append(participant);
    }
    return participants;
}

} // namespace

Participant::Participant()
    : Participant(QString(), 0)
{
}

Participant::Participant(const QString& id, int affiliation)
    : SharedData(new ParticipantPrivate(id, affiliation))
{
}

// The JID is reduced to its bare form, so that equality, which compares ids, does not depend on
// the resource a member is connected with.
Participant::Participant(const nuvv::IParticipant* participant)
    : Participant(participant ? bareJid(participant->jid()) : QString(), participant ? participant->affiliation() : 0)
{
}

QString Participant::id() const { return d_func<ParticipantPrivate>()->id; }
void Participant::setId(const QString& id) { setField(&ParticipantPrivate::id, id); }
int Participant::affiliation() const { return d_func<ParticipantPrivate>()->affiliation; }
void Participant::setAffiliation(int affiliation) { setField(&ParticipantPrivate::affiliation, affiliation); }
bool Participant::hasAffiliation() const { return affiliation() != 0; }

QList<Participant> participantsFromEngine(const nuvv::IList* participants, Participant* owner)
{
    // A null list counts as empty, so the reader below never runs with a null pointer.
    const int count = participants ? participants->count() : 0;
    return readParticipants(count, owner, [participants](int i) {
        return Participant(nuvv::listItem<const nuvv::IParticipant>(participants, i));
    });
}

QList<Participant> participantsFromJson(const QJsonArray& participants, Participant* owner)
{
    return readParticipants(participants.size(), owner, [&participants](int i) {
        Participant participant;
        participant.fromJson(json::toObject(participants.at(i)));
        return participant;
    });
}

QJsonArray participantsToJson(const QList<Participant>& participants)
{
    QJsonArray array;
    for (const Participant& participant : participants)
        array.append(participant.toJson());
    return array;
}

} // namespace talk
