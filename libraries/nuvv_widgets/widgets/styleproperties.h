#pragma once

#include <QColor>

class QWidget;

// Reads the "nuvv_" dynamic properties the style paints by; a missing widget or property
// reads as false or as an invalid colour.
namespace StyleProperties {

bool flag(const QWidget* widget, const char* name);
QColor color(const QWidget* widget, const char* name);

} // namespace StyleProperties
