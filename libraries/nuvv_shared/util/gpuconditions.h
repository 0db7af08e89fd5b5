#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVector>

class DisplayAdapter;

// The conditions of the GPU control lists and the verdict they lead to.
namespace gpu {

// Dotted decimal text as numbers; parts that are not numbers read as 0, "" as {0}.
QVector<int> parseVersion(const QString& text);

// 1, 0 or -1 after padding the shorter version with zeros.
int compareVersions(QVector<int> a, QVector<int> b);

// A version condition {"op", "value", "value2"} against a machine value. An empty
// condition and "any" match; an unknown or missing op compares for equality; "between"
// includes both ends.
bool versionListMatches(const QVector<int>& value, const QJsonObject& condition);
bool versionMatches(const QString& version, const QJsonObject& condition);

// A driver date "month-day-year" compared as (year, month, day) with a condition whose
// values are "year.month".
bool driverDateMatches(const QString& date, const QJsonObject& condition);

// True for an empty style; "amd_switchable..." only for an adapter the switchable
// graphics library described.
bool multiGpuStyleMatches(const DisplayAdapter& primary, const QString& style);

// Verdict bits: software rendering (value 3, or bit value 1) and no Direct3D 11 (bit value 2).
enum Verdict : unsigned {
    NoRestriction = 0,
    NoD3D11 = 2,
    AccelerationDisabled = 3,
};

// The verdict after walking the features of the matched entries in order: "all" and
// "accelerated_video_decode" disable acceleration and end the walk, "disable_d3d11"
// sets bit value 2, anything else changes nothing.
unsigned verdictAfterFeatures(unsigned verdict, const QVariantList& features);

// Acceleration counts as disabled for the value 3 or whenever bit value 1 is set.
bool accelerationDisabled(unsigned verdict);

} // namespace gpu
