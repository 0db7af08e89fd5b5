#pragma once

#include "talk/participant.h"
#include "talk/shareddata.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace nuvv {
class IRoom;
} // namespace nuvv

namespace talk {

// One group room of the engine's room list.
class Room : public SharedData
{
public:
    // The engine's room; a null pointer gives an empty one.
    explicit Room(const nuvv::IRoom* engineRoom = nullptr);

    QString jid() const;
    QString name() const;
    QList<Participant> participants() const;
    // The last participant with the owner affiliation; an empty participant without one.
    Participant owner() const;
    // UTC.
    QDateTime lastModified() const;
};

} // namespace talk

Q_DECLARE_METATYPE(talk::Room)
