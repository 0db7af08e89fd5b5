#pragma once

#include <QFont>
#include <QString>

// GUI thread only.
namespace Util {

// The font made smaller by `step` points until both the width of `text` and the line
// height fit `maxSize`, or until a further step would leave no positive size.
QFont fitFontToSize(const QFont& font, const QString& text, qreal maxSize, qreal step);

// The same for the line height alone.
QFont fitFontToHeight(const QFont& font, qreal maxHeight, qreal step);

} // namespace Util
