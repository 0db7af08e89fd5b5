/*
 * Keeps a latitude and longitude pair behind the event handle, taken from an engine item or from
 * JSON and adjusted by merging. The handle can only read the pair. Merging goes through a tolerant
 * comparison, while loading from JSON overwrites both values directly.
 */
#include "storage/geolocationevent.h"

#include "storage/eventprivate.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/igeolocation.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace EventStorage {

namespace {

// Writing and reading share these names; changing one leaves values stored earlier unread.
const QLatin1String latitudeKey("latitude");
const QLatin1String longitudeKey("longitude");

// Rounding noise from the engine does not count as a move.
void takeUnlessFuzzyEqual(double& field, double value)
{
    // The tolerance is relative, about one part in 10^12 of the smaller value. A field of 52.5
    // ignores a change of 1e-12 but takes 52.6. Against 0 there is no tolerance, so a field still
    // at 0.0 takes any other value.
    if (!qFuzzyCompare(field, value))
        field = value;
}

} // namespace

class GeoLocationEventPrivate : public EventPrivate
{
    Q_DECLARE_TR_FUNCTIONS(GeoLocationEventPrivate)

public:
    explicit GeoLocationEventPrivate(const nuvv::IGeoLocation* item = nullptr)
        : EventPrivate(talk::GeoLocationEventRecord, engineFields(item))
    {
        if (!item)
            return;
        latitude = item->latitude();
        longitude = item->longitude();
    }

    void fromJson(const QJsonObject& json) override
    {
        EventPrivate::fromJson(json);
        latitude = talk::json::toDouble(json.value(latitudeKey));
        longitude = talk::json::toDouble(json.value(longitudeKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = EventPrivate::toJson();
        json.insert(latitudeKey, latitude);
        json.insert(longitudeKey, longitude);
        return json;
    }

    void updateFrom(const talk::SharedData& other) override
    {
        const auto* location = sameTypeAs<GeoLocationEventPrivate>(other);
        if (!location || location == this)
            return;
        // The coordinates are judged separately, so one can change while the other keeps its old
        // value.
        takeUnlessFuzzyEqual(latitude, location->latitude);
        takeUnlessFuzzyEqual(longitude, location->longitude);
        EventPrivate::updateFrom(other);
    }

    talk::SharedDataPrivate* clone() const override { return new GeoLocationEventPrivate(*this); }

    QString displayText() const override
    {
        // This text has no placeholder and therefore skips fillIn.
        if (isOutgoing())
            return tr("You have shared your location");
        return fillIn(tr("%0 has shared their location with you"), {isolatedDisplayName(authorId)});
    }

    double latitude = 0.0;
    double longitude = 0.0;
};

GeoLocationEvent::GeoLocationEvent(const nuvv::IGeoLocation* item)
    : Event(new GeoLocationEventPrivate(item))
{
}

GeoLocationEvent::GeoLocationEvent(const Event& event)
    : Event(privateAs<GeoLocationEventPrivate>(event))
{
}

double GeoLocationEvent::latitude() const { return d_func<GeoLocationEventPrivate>()->latitude; }
double GeoLocationEvent::longitude() const { return d_func<GeoLocationEventPrivate>()->longitude; }

} // namespace EventStorage
