#pragma once

#include "talk/field.h"

#include <QString>

// A number the user stores from the client: a "Mobile other" telephone field, with a new
// field id every time.
inline talk::Field phoneBookField(const QString& number)
{
    talk::Field field(11);
    field.setFieldType(7);
    field.setValue(number);
    return field;
}
