#pragma once

#include <QHash>
#include <QString>

namespace Backend {

// The fixed table of country codes (ISO 3166-1 alpha-2, upper case) and their English
// names. The names are the translation sources, context "CountryInfoPrivate". Built
// once on first use and read-only afterwards, so any thread may read it.
class CountryNames
{
public:
    static const QHash<QString, QString>& table();

    // The English name of a code (exact case); empty text for a code without a row.
    static QString englishName(const QString& code);
    // The English name translated into the user-interface language; empty text for a
    // code without a row.
    static QString translatedName(const QString& code);
};

} // namespace Backend
