#pragma once

#include "talk/shareddata.h"

#include <QJsonArray>
#include <QList>
#include <QMetaType>
#include <QString>

namespace nuvv {
class IList;
class IParticipant;
} // namespace nuvv

namespace talk {

// A member of a group conversation or room: its bare JID and its affiliation (0 not,
// or no longer, a member; 1 the owner). Participants are equal when their ids are.
class Participant : public SharedData
{
public:
    Participant();
    Participant(const QString& id, int affiliation);
    // The engine's member; a null pointer gives an empty participant.
    explicit Participant(const nuvv::IParticipant* participant);

    QString id() const;
    void setId(const QString& id);
    int affiliation() const;
    void setAffiliation(int affiliation);
    bool hasAffiliation() const;

    bool operator==(const Participant& other) const { return id() == other.id(); }
    bool operator!=(const Participant& other) const { return !(*this == other); }
};

// One participant per entry, in order. When `owner` is given, each entry with
// affiliation 1 is assigned to it in turn, so the last such entry wins; without one
// `owner` keeps its value.
QList<Participant> participantsFromEngine(const nuvv::IList* participants, Participant* owner = nullptr);
QList<Participant> participantsFromJson(const QJsonArray& participants, Participant* owner = nullptr);
QJsonArray participantsToJson(const QList<Participant>& participants);

} // namespace talk

Q_DECLARE_METATYPE(talk::Participant)
