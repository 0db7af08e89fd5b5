/*
 * Both readers convert the QVariant of a named widget property, so an unset one yields the type's
 * default value.
 */
#include "widgets/styleproperties.h"

#include <QVariant>
#include <QWidget>

namespace StyleProperties {

bool flag(const QWidget* widget, const char* name)
{
    return widget && widget->property(name).toBool();
}

QColor color(const QWidget* widget, const char* name)
{
    if (!widget)
        return QColor();
    return widget->property(name).value<QColor>();
}

} // namespace StyleProperties
