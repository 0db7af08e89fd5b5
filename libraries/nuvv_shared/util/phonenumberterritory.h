#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// One territory of the telephone-number metadata: a region, or the non-geographical
// entity "001". Patterns are kept as text and compiled where they are used, except the
// leading-digit patterns of the formats, which are compiled once while loading.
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

    QString id;
    QString countryCodePattern;
    QString generalPattern;
    QString fixedLinePattern;
    QString mobilePattern;
    QString tollFreePattern;
    QList<NumberFormat> formats;
};
