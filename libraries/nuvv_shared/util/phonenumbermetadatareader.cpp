/*
 * Turns the metadata XML into PhoneNumberTerritory values in a single forward pass.
 * readTerritories looks for territory elements and hands each to readTerritory, which hands
 * formats and number types to further readers. All of them move the one m_xml: each starts on its
 * element's start tag and, unless the stream fails, leaves it on the matching end tag, so the
 * caller's loop carries on behind it.
 */
#include "util/phonenumbermetadatareader.h"

#include "util/logging.h"

namespace {

// Used when generalDesc gives no pattern; a territory without a generalDesc element keeps an empty
// one.
const QString kGeneralPatternFallback = QStringLiteral("\\d{3,15}");

} // namespace

PhoneNumberMetadataReader::PhoneNumberMetadataReader(QIODevice* device)
    : m_xml(device)
{
}

QList<PhoneNumberTerritory> PhoneNumberMetadataReader::readTerritories()
{
    QList<PhoneNumberTerritory> territories;
    if (m_xml.hasError()) {
        qCWarning(lcShared) << "[WRN] Phone metadata cannot be read:" << m_xml.errorString() << "line"
                            << m_xml.lineNumber() << "column" << m_xml.columnNumber() << "offset"
                            << m_xml.characterOffset();
        return territories;
    }
    while (!m_xml.atEnd() && !m_xml.hasError()) {
        m_xml.readNext();
        if (m_xml.isStartElement() && m_xml.name() == QLatin1String("territory"))
            territories.append(readTerritory());
    }
    if (m_xml.hasError()) {
        qCWarning(lcShared) << "[WRN] Phone metadata ends early:" << m_xml.errorString() << "line"
                            << m_xml.lineNumber() << "column" << m_xml.columnNumber() << "after"
                            << territories.size() << "territories";
    }
    return territories;
}

QString PhoneNumberMetadataReader::cleanPattern(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString pattern;
    // "\n  [2-9]\n  \\d{9}\n" becomes "[2-9]\\d{9}"; blanks inside a line stay.
    for (const QString& line : lines)
        pattern += line.trimmed();
    return pattern;
}

QString PhoneNumberMetadataReader::countryCodePattern(const QString& countryCode, const QString& leadingDigits)
{
    // Grouped, so that an alternation in the leading digits keeps the country code in
    // front of every alternative.
    if (leadingDigits.isEmpty())
        return countryCode;
    // The lookahead checks the leading digits without capturing them: "1" and "242" give
    // "1(?=242)", which on "12425550100" captures just "1", so the national number still starts at
    // 242.
    return countryCode + QStringLiteral("(?=") + leadingDigits + QLatin1Char(')');
}

PhoneNumberTerritory PhoneNumberMetadataReader::readTerritory()
{
    // Copied, because the reference name() returns does not outlive the next read.
    const QString elementName = m_xml.name().toString();
    const QXmlStreamAttributes attributes = m_xml.attributes();
    PhoneNumberTerritory territory;
    territory.id = attributes.value(QLatin1String("id")).toString();
    territory.countryCode = attributes.value(QLatin1String("countryCode")).toString();
    territory.countryCodePattern = countryCodePattern(territory.countryCode,
                                                      attributes.value(QLatin1String("leadingDigits")).toString());

    while (!m_xml.atEnd() && !m_xml.hasError()) {
        m_xml.readNext();
        if (atEndOf(elementName))
            break;
        if (!m_xml.isStartElement())
            continue;
        // Elements not named below are not skipped: their children pass through this loop too, so
        // these names count at any depth inside the territory.
        const QStringRef name = m_xml.name();
        if (name == QLatin1String("availableFormats")) {
            territory.formats = readAvailableFormats();
        } else if (name == QLatin1String("generalDesc")) {
            territory.generalPattern = readNationalNumberPattern();
            if (territory.generalPattern.isEmpty())
                territory.generalPattern = kGeneralPatternFallback;
        } else if (name == QLatin1String("fixedLine")) {
            territory.fixedLinePattern = readNationalNumberPattern();
        } else if (name == QLatin1String("mobile")) {
            territory.mobilePattern = readNationalNumberPattern();
        } else if (name == QLatin1String("tollFree")) {
            territory.tollFreePattern = readNationalNumberPattern();
        }
    }
    // Has to follow the loop, since the expressions are built from the texts as they stand now; a
    // territory cut short by an error gets its expressions as well.
    territory.preparePatterns();
    return territory;
}

QList<PhoneNumberTerritory::NumberFormat> PhoneNumberMetadataReader::readAvailableFormats()
{
    const QString elementName = m_xml.name().toString();
    QList<PhoneNumberTerritory::NumberFormat> formats;
    while (!m_xml.atEnd() && !m_xml.hasError()) {
        m_xml.readNext();
        if (atEndOf(elementName))
            break;
        if (m_xml.isStartElement() && m_xml.name() == QLatin1String("numberFormat"))
            formats.append(readNumberFormat());
    }
    return formats;
}

PhoneNumberTerritory::NumberFormat PhoneNumberMetadataReader::readNumberFormat()
{
    PhoneNumberTerritory::NumberFormat format;
    format.pattern = m_xml.attributes().value(QLatin1String("pattern")).toString();
    // Returns false at the next end tag, so each child must be consumed whole, or its own end tag
    // would end the loop early.
    while (m_xml.readNextStartElement()) {
        const QStringRef name = m_xml.name();
        if (name == QLatin1String("leadingDigits")) {
            // Compiled at its first match, like the territory's patterns.
            format.leadingDigits.append(QRegularExpression(cleanPattern(m_xml.readElementText())));
        } else if (name == QLatin1String("format")) {
            format.format = m_xml.readElementText();
        } else if (name == QLatin1String("intlFormat")) {
            format.intlFormat = m_xml.readElementText();
        } else {
            // Passes over the child with everything in it, so that later children are still read.
            m_xml.skipCurrentElement();
        }
    }
    return format;
}

QString PhoneNumberMetadataReader::readNationalNumberPattern()
{
    const QString elementName = m_xml.name().toString();
    QString pattern;
    while (!m_xml.atEnd() && !m_xml.hasError()) {
        m_xml.readNext();
        if (atEndOf(elementName))
            break;
        // The last pattern wins when there are several, and none leaves the text empty. A child
        // element inside the text is a stream error, which ends the loops of all callers.
        if (m_xml.isStartElement() && m_xml.name() == QLatin1String("nationalNumberPattern"))
            pattern = cleanPattern(m_xml.readElementText());
    }
    return pattern;
}

bool PhoneNumberMetadataReader::atEndOf(const QString& elementName) const
{
    // Goes by name alone, so an element must not contain another of its own name.
    return m_xml.isEndElement() && m_xml.name() == elementName;
}
