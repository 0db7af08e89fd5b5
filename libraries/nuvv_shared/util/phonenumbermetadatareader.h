#pragma once

#include "util/phonenumberterritory.h"

#include <QXmlStreamReader>

class QIODevice;

// Reads the territories of a telephone-number metadata document. Only the parts the
// parser and formatter use are read; every other element and attribute is passed over.
class PhoneNumberMetadataReader
{
public:
    explicit PhoneNumberMetadataReader(QIODevice* device);

    // The territory elements in document order. A malformed document ends the reading;
    // what was read up to then (the territory being read included) is returned.
    QList<PhoneNumberTerritory> readTerritories();

    // Pattern text as the document writes it, over several indented lines, made one
    // expression: each line trimmed, the lines joined directly.
    static QString cleanPattern(const QString& text);

    // The country code followed by the leading digits that tell territories sharing it apart.
    static QString countryCodePattern(const QString& countryCode, const QString& leadingDigits);

private:
    PhoneNumberTerritory readTerritory();
    QList<PhoneNumberTerritory::NumberFormat> readAvailableFormats();
    PhoneNumberTerritory::NumberFormat readNumberFormat();
    QString readNationalNumberPattern();
    bool atEndOf(const QString& elementName) const;

    QXmlStreamReader m_xml;
};
