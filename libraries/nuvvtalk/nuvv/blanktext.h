#pragma once

#include <QChar>
#include <QString>

#include <algorithm>

namespace nuvv {

// Whether a person would read nothing in the text: it holds only spaces, line breaks and
// characters that are never drawn (zero-width spaces and joiners, direction marks,
// fillers). The service refuses a new message of such a text, and the client shows none.
inline bool isBlankText(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        switch (c.unicode()) {
        case 0x115f: case 0x1160: case 0x2800: case 0x3164: case 0xffa0:
            return true;
        default:
            return c.isSpace() || c.category() == QChar::Other_Format || c.category() == QChar::Other_Control;
        }
    });
}

} // namespace nuvv
