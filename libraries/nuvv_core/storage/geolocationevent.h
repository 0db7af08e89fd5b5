#pragma once

#include "storage/event.h"

namespace nuvv {
class IGeoLocation;
} // namespace nuvv

namespace EventStorage {

// A location a participant shared.
class GeoLocationEvent : public Event
{
public:
    // The engine's location; without one latitude and longitude 0 of the signed-in user.
    explicit GeoLocationEvent(const nuvv::IGeoLocation* item = nullptr);
    // A view of an event of type 9 (an empty location for an event of another class).
    explicit GeoLocationEvent(const Event& event);

    double latitude() const;
    double longitude() const;
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::GeoLocationEvent)
