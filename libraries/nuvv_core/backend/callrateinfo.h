#pragma once

#include "talk/shareddata.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace Backend {

// The prices of paid calls into one country, one rate per rate zone, kept cheapest
// first.
class CallRateInfo : public talk::SharedData
{
public:
    struct Rate
    {
        QString connectionFee;
        QStringList disclaimerRows;
        QString rateZoneName;
        double value = 0.0;
        int phonePrefix = 0;
        int rateZoneCode = 0;

        static Rate fromJson(const QJsonObject& json);
        QJsonObject toJson() const;
    };

    explicit CallRateInfo(const QString& country = QString());

    // Two-letter country code, the key rates are looked up by.
    QString country() const;
    void setCountry(const QString& country);

    // Sorted by ascending value.
    QList<Rate> rates() const;
    void setRates(const QList<Rate>& rates);
    // The cheapest rate, or a rate of value 0 when there is none.
    Rate firstRate() const;
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::CallRateInfo)
