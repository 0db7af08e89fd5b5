#pragma once

#include <QString>

namespace Util {

// A copy fit for a message: control characters (other than tab, line feed and carriage
// return) and the object replacement character become spaces; line and paragraph
// separators and U+FDD0/U+FDD1 become carriage returns. `isBlank`, when given, tells
// whether nothing but those and white space was in the text (an empty text is blank).
QString sanitizeText(const QString& text, bool* isBlank = nullptr);

// The text without what XML 1.0 forbids in character data: control characters other
// than tab, line feed and carriage return, lone surrogates, U+FFFE and U+FFFF.
QString removeInvalidXmlCharacters(const QString& text);

// A name someone else chose (a group's, a person's), fit for a line of its own (a title,
// a field): line breaks and other control characters become spaces, and the characters
// that embed, override or isolate a direction go.
QString singleLineName(const QString& name);

// The same name fit to stand among other text on one line: singleLineName() isolated
// (U+2068 ... U+2069), so that it keeps its own direction without reordering what stands
// around it. An empty name stays empty.
QString isolatedName(const QString& name);

// A text someone else wrote (a message, a contact request), kept as written but shown on
// one line among other things: at most Util::maxPeerPreviewLength characters, each run of
// white space (line breaks too) one space, and the whole isolated (U+2068 ... U+2069), so
// that its own direction marks turn only its own words. A blank text comes back empty.
QString isolatedPreviewLine(const QString& text);

// A tooltip that shows `text` as it is written: item views and tooltips take text that
// looks like markup as rich text, so such text comes back escaped inside a paragraph.
// Any other text is returned unchanged.
QString literalToolTip(const QString& text);

} // namespace Util
