#pragma once

#include "util/phonenumberpattern.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

// One territory of the telephone-number metadata: a region, or the non-geographical
// entity "001". Patterns are kept as text and, once read, as expressions that every
// copy of the territory shares (see PhoneNumberPattern); the leading-digit patterns
// of the formats are expressions only.
struct PhoneNumberTerritory
{
    // One way of grouping the national digits for display.
    struct NumberFormat
    {
        QString pattern;                         // "(\d{3})(\d{3})(\d{4})"
        QList<QRegularExpression> leadingDigits; // which numbers the format applies to
        QString format;                          // "($1) $2-$3"
        QString intlFormat;                      // empty: same as format; "NA": not used internationally
    };

    // The expressions of the pattern texts below.
    struct Patterns
    {
        QRegularExpression countryCode;
        PhoneNumberPattern general;
        PhoneNumberPattern fixedLine;
        PhoneNumberPattern mobile;
        PhoneNumberPattern tollFree;
    };

    // Builds `patterns` from the texts; nothing is compiled yet.
    void preparePatterns();

    // False when the digits cannot begin with the territory's country code, which
    // spares matching its pattern; true when they may (or the code is not known).
    bool mayTakeCountryCodeOf(const QString& digits) const
    {
        return countryCode.isEmpty() || digits.startsWith(countryCode);
    }
    // The country code pattern at the front of the digits; no match when it is not
    // there (or does not compile).
    QRegularExpressionMatch matchCountryCode(const QString& digits) const;

    QString id;
    QString countryCode;        // "1"
    QString countryCodePattern; // the code, and the leading digits that pick this territory
    QString generalPattern;
    QString fixedLinePattern;
    QString mobilePattern;
    QString tollFreePattern;
    QList<NumberFormat> formats;
    Patterns patterns;
};
