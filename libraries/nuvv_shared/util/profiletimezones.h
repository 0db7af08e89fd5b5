#pragma once

#include <QStringList>

// The time-zone texts a profile may hold ("GMT -12" to "GMT +14"), shared by the client's
// time-zone box and the development service's check of a profile update.
namespace ProfileTimeZones {

const QStringList& all();

} // namespace ProfileTimeZones
