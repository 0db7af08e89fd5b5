/*
 * Builds a territory's expressions from its pattern texts and matches its country code;
 * preparePatterns must run before matchCountryCode.
 */
#include "util/phonenumberterritory.h"

void PhoneNumberTerritory::preparePatterns()
{
    patterns.countryCode = QRegularExpression(countryCodePattern);
    patterns.general = PhoneNumberPattern(generalPattern);
    patterns.fixedLine = PhoneNumberPattern(fixedLinePattern);
    patterns.mobile = PhoneNumberPattern(mobilePattern);
    patterns.tollFree = PhoneNumberPattern(tollFreePattern);
}

QRegularExpressionMatch PhoneNumberTerritory::matchCountryCode(const QString& digits) const
{
    // Plain prefix test first; the default-built result reports no match, like a failed one.
    if (!mayTakeCountryCodeOf(digits))
        return QRegularExpressionMatch();
    return patterns.countryCode.match(digits, 0, QRegularExpression::NormalMatch,
                                      QRegularExpression::AnchoredMatchOption);
}
