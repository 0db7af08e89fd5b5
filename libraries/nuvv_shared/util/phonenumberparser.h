#pragma once

#include "util/phonenumber.h"
#include "util/phonenumberterritory.h"

class PhoneNumberPrivate;

// Splits typed telephone numbers into their parts by trying every territory of the
// metadata, and gives verdicts on numbers. Reads the metadata only.
class PhoneNumberParser
{
public:
    // One territory's verdict on a digit string.
    struct Candidate
    {
        QString nationalText;
        QString countryCode;
        QString regionCode;
        PhoneNumber::Error error = PhoneNumber::NoError;
    };

    static QString normalized(const QString& number, QString* internationalPrefix);

    // Fills the prefix, country code, national number, region and verdict of `number`
    // from its input.
    static void parse(PhoneNumberPrivate& number);

    // The territory's country code at the front of the digits, then its general pattern
    // on the rest.
    static PhoneNumber::Error matchTerritory(const PhoneNumberTerritory& territory, const QString& digits,
                                             QString* countryCode, QString* nationalText);
    // One number-type pattern (fixed line, mobile, toll-free) on national digits.
    static PhoneNumber::Error matchNumberType(const PhoneNumberPattern& pattern, const QString& text,
                                              QString* matched);

    // `number` as it stands, without a leading "+".
    static PhoneNumber::Error validate(const QString& number, const QString& regionCode);

    static bool isTollFree(const QString& regionCode, const QString& nationalNumber);
};
