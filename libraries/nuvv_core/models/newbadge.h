#pragma once

#include <QSize>

class QPixmap;
class QVariant;

// The "new" badge of people added lately.
namespace NewBadge {

constexpr QSize size{24, 11};

// Drawn once and kept for the rest of the process.
QPixmap pixmap();
// A time that converts to a valid date-time at most seven days before today
// (Clock), or any time after it.
bool isDue(const QVariant& time);

} // namespace NewBadge
