/*
 * Trims a length limit to the text, stepping back one rather than splitting a pair.
 */
#include "widgets/textlength.h"

namespace TextLength {

int fitting(const QString& text, int limit)
{
    if (limit <= 0)
        return 0;
    if (limit >= text.size())
        return text.size();
    return text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
}

} // namespace TextLength
