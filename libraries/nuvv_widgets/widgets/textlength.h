#pragma once

#include <QString>

namespace TextLength {

// How many UTF-16 units of the text fit in `limit` without cutting a surrogate pair in half.
int fitting(const QString& text, int limit);

} // namespace TextLength
