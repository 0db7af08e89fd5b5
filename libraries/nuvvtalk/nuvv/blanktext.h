#pragma once

#include <QChar>
#include <QString>

namespace nuvv {

// Whether a character is never drawn on its own: a space or line break, a control, a format
// character (zero-width spaces and joiners, direction marks, tags), a mark that has no base
// to sit on, a filler, or half of a surrogate pair without its other half.
inline bool isBlankCodePoint(uint code)
{
    switch (code) {
    case 0x115f: case 0x1160: case 0x2800: case 0x3164: case 0xffa0:
        return true;
    default:
        break;
    }
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return QChar::isSpace(code);
    }
}

// Whether a person would read nothing in the text: it holds only characters that are never
// drawn on their own. The service refuses a new message of such a text, and the client
// shows none.
inline bool isBlankText(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        uint code = text.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!isBlankCodePoint(code))
            return false;
    }
    return true;
}

} // namespace nuvv
