/*
 * Wraps the desktop's message font family in a QFont with Qt's default size and weight.
 */
#include "util/systemfonts.h"

namespace Util {

QFont systemMessageFont()
{
    return QFont(SystemFonts::system().messageFontFamily(), -1, -1, false);
}

} // namespace Util
