#pragma once

#include <QString>

// Marks appended to texts that mix writing directions.
namespace Util {

inline const QString leftToRightMark = QString(QChar(0x200E));
inline const QString rightToLeftMark = QString(QChar(0x200F));

} // namespace Util
