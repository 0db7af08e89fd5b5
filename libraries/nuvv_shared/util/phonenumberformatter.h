#pragma once

#include "util/phonenumberterritory.h"

#include <QStringList>

class PhoneNumberPrivate;

// The readable international form of a number, also while it is being typed: the dialled
// prefix, the country code, a blank, and the national digits grouped by the territory's
// format. Never adds a national prefix.
class PhoneNumberFormatter
{
public:
    // `cursorPosition` (may be null) holds a position in the typed text on entry and the
    // position at the same digit of the result on return.
    static QString formatted(const PhoneNumberPrivate& number, int* cursorPosition);

    static QString formatInternational(const PhoneNumberTerritory& territory, const QString& prefix,
                                       const QString& countryCode, const QString& nationalNumber);
    // For a number that parsing left without a region; normally the typed text unchanged.
    static QString formatWithoutRegion(const QString& input, int* cursorPosition);

    // The digit groups of a format pattern: "(\d{3})(\d{4})" gives "(\d{3})" and "(\d{4})".
    static QStringList patternGroups(const QString& pattern);
    // Fills "$1", "$2", ... with the digits each group takes, as far as the digits go;
    // separators behind the last digit are dropped, digits beyond the last group appended.
    static QString applyFormat(const QStringList& groups, const QString& format, const QString& nationalNumber);
    // Index in `formatted` of the digit that the typed cursor stands before. The first
    // character of `formatted` is never a target.
    static int mapCursorPosition(const QString& typed, int cursorPosition, const QString& formatted);

private:
    static const PhoneNumberTerritory::NumberFormat* chooseFormat(const PhoneNumberTerritory& territory,
                                                                  const QString& nationalNumber);
};
