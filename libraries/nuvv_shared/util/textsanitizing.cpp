/*
 * Cleans text for display or for XML by looking at its UTF-16 units one at a time. Names pass
 * through singleLineName(), whose result isolatedName() wraps in isolation marks; previews are
 * shortened and simplified instead, then wrapped the same way. The functions share no state and
 * return new strings, leaving their input alone.
 */
#include "util/textsanitizing.h"

#include "util/formatting.h"

#include <QTextDocument>

namespace Util {

namespace {

bool isLineWhiteSpace(ushort c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isAllowedXmlCharacter(ushort c)
{
    // Surrogates fall outside these ranges on purpose: removeInvalidXmlCharacters() accepts them
    // in pairs before it asks here.
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

// U+202A to U+202E embed and override, U+2066 to U+2069 isolate: within a name they would
// turn its text ("Trip \u202Eexe.gnp" shows "Trip png.exe") or close the isolation early.
bool isDirectionControl(ushort c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString singleLineName(const QString& name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar character : name) {
        const ushort c = character.unicode();
        if (isDirectionControl(c))
            continue;
        // Other_Control covers tab, line feed and carriage return as well, but not the line and
        // paragraph separators, which have categories of their own and are therefore named.
        const bool breaksLine = character.category() == QChar::Other_Control || c == 0x2028 || c == 0x2029;
        // One space per character, without merging: "a\r\nb" comes out with two spaces.
        result += breaksLine ? QChar(QLatin1Char(' ')) : character;
    }
    return result;
}

QString isolatedName(const QString& name)
{
    // Wrapping an empty name would make it two invisible characters long, and callers could no
    // longer see that it is empty.
    return name.isEmpty() ? name : QChar(0x2068) + singleLineName(name) + QChar(0x2069);
}

QString isolatedPreviewLine(const QString& text)
{
    // The text is bounded before the marks are added, so the cut cannot take away the closing
    // U+2069.
    const QString line = boundedText(text, maxPeerPreviewLength).simplified();
    return line.isEmpty() ? line : QChar(0x2068) + line + QChar(0x2069);
}

QString sanitizeText(const QString& text, bool* isBlank)
{
    QString result = text;
    bool blank = true;
    for (QChar& character : result) {
        const ushort c = character.unicode();
        // Each replacement is one unit for one unit, so the length and all positions stay the
        // same. Replaced characters do not clear `blank`: a text of U+FFFC and a line feed is
        // blank.
        if ((c < 0x20 && !isLineWhiteSpace(c)) || c == 0xFFFC)
            character = QLatin1Char(' ');
        else if (c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1)
            character = QLatin1Char('\r');
        else if (!isLineWhiteSpace(c))
            blank = false;
    }
    if (isBlank)
        *isBlank = blank;
    return result;
}

QString removeInvalidXmlCharacters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        // A complete pair is copied whole and ++i steps over its second half. A high surrogate
        // without a partner is dropped, and the unit after it is then judged by itself; a lone low
        // surrogate fails isAllowedXmlCharacter().
        if (character.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                result += character;
                result += text.at(++i);
            }
        } else if (isAllowedXmlCharacter(character.unicode())) {
            result += character;
        }
    }
    return result;
}

QString literalToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

} // namespace Util
