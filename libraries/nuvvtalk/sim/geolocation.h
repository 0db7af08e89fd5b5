/*
 * Holds the latitude and longitude of a place beside the id, conversation, author and time that
 * Item keeps; describe() adds both coordinates to Item's map. Both start at 0.0, so a place whose
 * setters were not called describes itself as 0, 0.
 */
#pragma once

#include "nuvv/igeolocation.h"
#include "sim/item.h"

namespace nuvv::sim {

class GeoLocation : public Item<IGeoLocation>
{
public:
    double latitude() const override { return m_latitude; }
    double longitude() const override { return m_longitude; }
    void setLatitude(double latitude) override { m_latitude = latitude; }
    void setLongitude(double longitude) override { m_longitude = longitude; }

    QVariantMap describe() const override
    {
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("latitude"), m_latitude);
        fields.insert(QStringLiteral("longitude"), m_longitude);
        return fields;
    }

private:
    double m_latitude = 0.0;
    double m_longitude = 0.0;
};

} // namespace nuvv::sim
