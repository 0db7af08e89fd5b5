/*
 * Turns numbers and text into short strings for display: durations, call rates, file sizes, split
 * money amounts, phone numbers and shortened text. The functions are independent of each other and
 * keep no state. Only the money amount follows the system locale and the layout direction; call
 * rates and file sizes are written with a point as decimal separator everywhere.
 */
#include "util/formatting.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>

namespace Util {

QString formatDuration(qint64 ms)
{
    if (ms <= 0)
        return QStringLiteral("00:00:00");
    const qint64 totalSeconds = ms / 1000;
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // Milliseconds are cut, not rounded: 3725999 ms is 3725 s, which gives 1 hour, 62 % 60 = 2
    // minutes and 5 seconds, "01:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(twoDigits(totalSeconds / 3600), twoDigits(totalSeconds / 60 % 60), twoDigits(totalSeconds % 60));
}

QString formatCallRate(double pricePerMinute)
{
    const bool inCents = pricePerMinute < 1;
    const QString amount = inCents ? QString::number(pricePerMinute * 100, 'f', 1)
                                   : QString::number(pricePerMinute, 'f', 3);
    return QStringLiteral("%1%2/%3")
        .arg(amount, inCents ? QStringLiteral("c") : QStringLiteral("$"), QCoreApplication::translate("QObject", "min"));
}

QString formatFileSize(qint64 bytes)
{
    struct Unit
    {
        qint64 size;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1073741824, "GB"}, {1048576, "MB"}, {1024, "kB"}};
    for (const Unit& unit : kUnits) {
        // The units run from large to small, so the first one exceeded is the largest: 1536 gives
        // "1.50kB", while exactly 1024 falls through to "1024B".
        if (bytes > unit.size)
            return QString::number(double(bytes) / unit.size, 'f', 2) + QLatin1String(unit.name);
    }
    return QString::number(bytes) + QLatin1Char('B');
}

QPair<QString, QString> splitAmount(double value, int decimals, int leadingDecimals, const QChar& symbol)
{
    const QLocale locale = QLocale::system();
    const QString text = locale.toString(value, 'f', 6);
    const int point = text.indexOf(locale.decimalPoint());
    // Digits are cut from a text of six decimals, so beyond rounding at the sixth nothing is
    // rounded. With a point as separator, 12.5678 with 4 decimals, 2 of them leading, gives the
    // fraction "5678" and the parts "12.56" and "78".
    const QString fraction = point < 0 ? QString() : text.mid(point + 1, qMax(decimals, 0));
    const int leading = qBound(0, leadingDecimals, fraction.size());

    QPair<QString, QString> parts;
    parts.first = point < 0 ? text : text.left(point);
    if (decimals > 0)
        parts.first += locale.decimalPoint() + fraction.left(leading);
    parts.second = fraction.mid(leading);

    if (!symbol.isNull()) {
        QString& target = QGuiApplication::layoutDirection() == Qt::RightToLeft ? parts.second : parts.first;
        target.prepend(symbol);
    }
    return parts;
}

QString addInternationalPrefix(const QString& number)
{
    const QString trimmed = number.trimmed();
    // Empty input returns here too, so it never becomes a lone '+'.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('+')) || trimmed.startsWith(QLatin1String("00"))
        || trimmed.startsWith(QLatin1String("011")))
        return trimmed;
    return QLatin1Char('+') + trimmed;
}

QString boundedText(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // One place is kept for the ellipsis: "abcdefg" bounded to 5 becomes "abcd…". If the last kept
    // unit is the first half of a surrogate pair, it goes too, and the result is one shorter.
    int keep = maxLength - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

} // namespace Util
