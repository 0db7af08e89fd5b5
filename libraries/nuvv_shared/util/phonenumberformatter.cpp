/*
 * Turns a parsed number into its grouped international form and carries the typing cursor along. A
 * number with a known region goes through chooseFormat, patternGroups and applyFormat; one without
 * is normalised again and tried against the territories by country code, falling back to the typed
 * text. The metadata is read but not loaded here, so it must have been loaded before, as
 * constructing a number with text does. The cache of group expressions is shared between threads
 * under a read-write lock.
 */
#include "util/phonenumberformatter.h"

#include "util/phonenumber_p.h"
#include "util/phonenumbermetadata.h"
#include "util/phonenumberparser.h"

#include <QHash>
#include <QReadWriteLock>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kNotInternational = QStringLiteral("NA");

// A format group anchored at the start of the digits left. The formats share a few
// dozen groups; each one's expression is built once and compiles at its first match.
QRegularExpression anchoredGroup(const QString& group)
{
    static QReadWriteLock lock;
    static QHash<QString, QRegularExpression> expressions;
    {
        const QReadLocker reading(&lock);
        const auto found = expressions.constFind(group);
        if (found != expressions.constEnd())
            return *found;
    }
    const QWriteLocker writing(&lock);
    // Another thread may have inserted the group between the two locks, so it is looked up again
    // before one is built.
    auto found = expressions.find(group);
    if (found == expressions.end())
        found = expressions.insert(group, QRegularExpression(QLatin1Char('^') + group));
    return *found;
}

} // namespace

QString PhoneNumberFormatter::formatted(const PhoneNumberPrivate& number, int* cursorPosition)
{
    const PhoneNumberMetadata::Table table = PhoneNumberMetadata::territories();
    const auto territory = number.regionCode.isEmpty() ? table.constEnd() : table.constFind(number.regionCode);
    if (territory == table.constEnd())
        return formatWithoutRegion(number.input, cursorPosition);

    const QString result =
        formatInternational(*territory, number.internationalPrefix, number.countryCode, number.nationalNumber);
    if (cursorPosition)
        *cursorPosition = mapCursorPosition(number.input, *cursorPosition, result);
    return result;
}

QString PhoneNumberFormatter::formatInternational(const PhoneNumberTerritory& territory, const QString& prefix,
                                                  const QString& countryCode, const QString& nationalNumber)
{
    const QString front = prefix + countryCode + QLatin1Char(' ');
    const PhoneNumberTerritory::NumberFormat* format = chooseFormat(territory, nationalNumber);
    if (!format)
        return front + nationalNumber;
    // chooseFormat passes over formats with both texts empty, so at least one of them is filled
    // here.
    const QString formatText = format->intlFormat.isEmpty() ? format->format : format->intlFormat;
    return front + applyFormat(patternGroups(format->pattern), formatText, nationalNumber);
}

// Takes the first usable format in list order, null when none fits. The leading-digit pattern is
// picked by length: with three patterns, up to three digits use the first, four the second, five
// or more the third.
const PhoneNumberTerritory::NumberFormat* PhoneNumberFormatter::chooseFormat(const PhoneNumberTerritory& territory,
                                                                           const QString& nationalNumber)
{
    for (const PhoneNumberTerritory::NumberFormat& format : territory.formats) {
        if ((format.format.isEmpty() && format.intlFormat.isEmpty()) || format.intlFormat == kNotInternational)
            continue;
        if (format.leadingDigits.isEmpty())
            return &format;
        // Longer numbers are told apart by longer leading-digit patterns.
        const int index = std::clamp(nationalNumber.size() - 3, 0, format.leadingDigits.size() - 1);
        const QRegularExpression& leadingDigits = format.leadingDigits.at(index);
        if (!leadingDigits.isValid())
            continue;
        const QRegularExpressionMatch match = leadingDigits.match(nationalNumber);
        // The expression need not be anchored, and a match further in says nothing about the
        // leading digits.
        if (match.hasMatch() && match.capturedStart() == 0)
            return &format;
    }
    return nullptr;
}

QString PhoneNumberFormatter::formatWithoutRegion(const QString& input, int* cursorPosition)
{
    QString prefix;
    const QString digits = PhoneNumberParser::normalized(input, &prefix);
    const PhoneNumberMetadata::Table table = PhoneNumberMetadata::territories();
    // The first territory, in table order, whose code matches and leaves digits over decides the
    // form.
    for (const PhoneNumberTerritory& territory : table) {
        if (territory.formats.isEmpty())
            continue;
        const QRegularExpressionMatch match = territory.matchCountryCode(digits);
        if (!match.hasMatch() || match.capturedLength() == 0)
            continue;
        const QString nationalNumber = digits.mid(match.capturedEnd()).trimmed();
        if (nationalNumber.isEmpty())
            continue;
        const QString result = formatInternational(territory, prefix, match.captured(), nationalNumber);
        if (cursorPosition)
            *cursorPosition = mapCursorPosition(input, *cursorPosition, result);
        return result;
    }
    return input;
}

QStringList PhoneNumberFormatter::patternGroups(const QString& pattern)
{
    // Only groups built from digits, "\d", braces, brackets, commas and hyphens are picked up; one
    // with "|" is not.
    static const QRegularExpression group(QStringLiteral(R"((\([\\\d\{\}\[\]d,-]+\)))"));
    QStringList groups;
    QRegularExpressionMatchIterator it = group.globalMatch(pattern);
    while (it.hasNext())
        groups.append(it.next().captured(1));
    return groups;
}

// Each group eats its digits from the front of rest. With groups of 3, 3 and 4 digits, "$1-$2-$3"
// and "20155": "$1" becomes 201, the second group cannot match "55" and takes it whole, "$3" is
// removed, and "201-55-" loses its last hyphen.
QString PhoneNumberFormatter::applyFormat(const QStringList& groups, const QString& format,
                                          const QString& nationalNumber)
{
    QString output = format;
    QString rest = nationalNumber;
    for (int n = 1; n <= groups.size(); ++n) {
        const QString placeholder = QLatin1Char('$') + QString::number(n);
        if (rest.isEmpty()) {
            output.remove(placeholder);
            continue;
        }
        const QRegularExpressionMatch match = anchoredGroup(groups.at(n - 1)).match(rest);
        if (match.hasMatch()) {
            rest.remove(0, match.capturedLength());
            output.replace(placeholder, match.captured(1));
        } else {
            output.replace(placeholder, rest);
            rest.clear();
        }
    }
    // Several separators can be left over: "$1 $2-$3" with only "$1" filled ends in " -".
    while (output.endsWith(QLatin1Char('-')) || output.endsWith(QLatin1Char(' ')))
        output.chop(1);
    return output + rest;
}

// Steps to the next digit of the result for each typed digit up to and including the one at the
// cursor. With "+12015", cursor 3 and "+1 201-5", the digits 1, 2 and 0 move position to 1, 3 and
// 4, which is before the 0 again.
int PhoneNumberFormatter::mapCursorPosition(const QString& typed, int cursorPosition, const QString& formatted)
{
    if (cursorPosition < 0)
        return 0;
    int position = 0;
    for (int j = 0; j <= cursorPosition && j < typed.size(); ++j) {
        if (!typed.at(j).isDigit())
            continue;
        ++position;
        while (position < formatted.size() && !formatted.at(position).isDigit())
            ++position;
        if (position >= formatted.size())
            return formatted.size();
    }
    return position;
}
