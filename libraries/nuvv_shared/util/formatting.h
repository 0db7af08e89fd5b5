#pragma once

#include <QChar>
#include <QPair>
#include <QString>

namespace Util {

// "hh:mm:ss"; hours go past 24 for a day or more. Zero and negative give "00:00:00".
QString formatDuration(qint64 ms);

// A price per minute in dollars: cents below one dollar ("12.5c/min"), else "1.500$/min".
QString formatCallRate(double pricePerMinute);

// "512B", "1.50kB", "3.25MB", "1.00GB": a unit is used once the size exceeds it.
QString formatFileSize(qint64 bytes);

// A money amount split for two-size display: the integer part with the first
// `leadingDecimals` decimals, and the remaining decimals up to `decimals`. A non-null
// `symbol` leads the first part, or the second in a right-to-left layout.
QPair<QString, QString> splitAmount(double value, int decimals, int leadingDecimals, const QChar& symbol);

// The number trimmed, with a '+' in front unless it already starts with an international
// prefix ("+", "00", "011").
QString addInternationalPrefix(const QString& number);

// Bounds for text that peers and the service send: a name, a longer text (status, about,
// request message). Laying out megabytes of text would hold the GUI for minutes.
constexpr int maxPeerNameLength = 256;
constexpr int maxPeerTextLength = 5000;
// What a preview of a few lines (a pop-up, a list row, a bar) shows of a peer's text: more
// than those lines hold of the narrowest characters, and laid out in a millisecond.
constexpr int maxPeerPreviewLength = 500;

// `text` when it has at most `maxLength` (> 0) characters, else its start and "…" in that many;
// a surrogate pair is never split.
QString boundedText(const QString& text, int maxLength);

} // namespace Util
