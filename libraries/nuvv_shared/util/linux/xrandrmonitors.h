#pragma once

#include <QVariantMap>
#include <QVector>

// The active monitors of the X display as property maps: "primary", "deviceName",
// "resolution", "xDpi", "yDpi", "depth", "physicalSizeMM" and "refreshRate".
namespace XRandrMonitors {

// Empty without an X display or without RandR 1.5.
QVector<QVariantMap> read();

} // namespace XRandrMonitors
