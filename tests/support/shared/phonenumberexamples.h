#pragma once

// The example numbers of a telephone-number metadata document, shared by the phone-number
// suites and the benchmark.

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

namespace PhoneNumberExamples {

// Each example number of the document as dialled from abroad: "+", the territory's
// country code and the national number. Read apart from the client's own reader.
inline QStringList internationalNumbers(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("%s cannot be opened", qPrintable(fileName));
    QXmlStreamReader xml(&file);
    QStringList numbers;
    QString countryCode;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("territory"))
            countryCode = xml.attributes().value(QLatin1String("countryCode")).toString();
        else if (xml.name() == QLatin1String("exampleNumber"))
            numbers << QLatin1Char('+') + countryCode + xml.readElementText();
    }
    if (xml.hasError())
        qFatal("%s: %s", qPrintable(fileName), qPrintable(xml.errorString()));
    return numbers;
}

} // namespace PhoneNumberExamples
