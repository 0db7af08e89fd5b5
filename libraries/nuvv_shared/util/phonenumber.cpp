/*
 * Builds telephone numbers from typed text and answers questions about them. A constructor trims
 * the text, loads the metadata if there is any text and lets the parser fill a shared record; the
 * accessors then read or join that record's fields. Formatting, normalising and validation are
 * passed on to the formatter and the parser. dialledIn and validate load the metadata themselves,
 * as they may run before any number has done so.
 */
#include "util/phonenumber.h"

#include "util/phonenumber_p.h"
#include "util/phonenumberformatter.h"
#include "util/phonenumbermetadata.h"
#include "util/phonenumberparser.h"

PhoneNumberPrivate::PhoneNumberPrivate(const QString& text)
    : input(text.trimmed())
{
    // An empty number needs no metadata: an empty telephone field builds one, the login
    // window's too, and the load is left to the numbers that have text.
    if (!input.isEmpty())
        PhoneNumberMetadata::load();
    PhoneNumberParser::parse(*this);
}

PhoneNumber::PhoneNumber()
    : PhoneNumber(QString())
{
}

PhoneNumber::PhoneNumber(const QString& text)
    : d(new PhoneNumberPrivate(text))
{
}

// Rewrites the text as "+", country code and national digits, then parses that. With country code
// 49 and no regional number starting with 0, "0301234567" becomes "+49301234567".
PhoneNumber PhoneNumber::dialledIn(const QString& text, const QString& regionCode)
{
    QString prefix;
    QString national = normalized(text, &prefix);
    PhoneNumberMetadata::load();
    // The iterator below points into this local copy, which a change of source in another thread
    // leaves intact.
    const PhoneNumberMetadata::Table table = PhoneNumberMetadata::territories();
    const auto territory = table.constFind(regionCode);
    // These checks also guard what follows: territory is dereferenced only once found, and
    // national.at(0) needs a digit.
    if (!prefix.isEmpty() || national.isEmpty() || regionCode.isEmpty() || territory == table.constEnd()
        || territory->countryCode.isEmpty())
        return PhoneNumber(text);
    const QChar trunk = territory->countryCode == QLatin1String("1") ? QLatin1Char('1') : QLatin1Char('0');
    if (national.at(0) == trunk) {
        // A full or partial match at position 0 means the region has numbers that begin with this
        // digit, so it belongs to the number and stays.
        const QRegularExpressionMatch start = territory->patterns.general.matchNational(QString(trunk), 0);
        if (!(start.hasMatch() || start.hasPartialMatch()) || start.capturedStart() != 0)
            national.remove(0, 1);
    }
    return PhoneNumber(QLatin1Char('+') + territory->countryCode + national);
}

// Defaulted here, where PhoneNumberPrivate is a complete type; the header only declares it, and
// the shared pointer needs the full type to delete the record.
PhoneNumber::PhoneNumber(const PhoneNumber& other) = default;
PhoneNumber& PhoneNumber::operator=(const PhoneNumber& other) = default;
PhoneNumber::~PhoneNumber() = default;

bool PhoneNumber::operator==(const PhoneNumber& other) const
{
    // The dialled prefix counts, so "+12015550123" and "0012015550123" differ although their
    // digits are the same.
    return toString() == other.toString();
}

QString PhoneNumber::toString() const
{
    return d->internationalPrefix + d->countryCode + d->nationalNumber;
}

QString PhoneNumber::toE164() const
{
    if (d->countryCode.isEmpty())
        return d->nationalNumber;
    return QLatin1Char('+') + d->countryCode + d->nationalNumber;
}

QString PhoneNumber::digits() const
{
    return d->countryCode + d->nationalNumber;
}

QString PhoneNumber::formatted(int* cursorPosition) const
{
    return PhoneNumberFormatter::formatted(*d, cursorPosition);
}

QString PhoneNumber::internationalPrefix() const
{
    return d->internationalPrefix;
}

QString PhoneNumber::countryCode() const
{
    return d->countryCode;
}

QString PhoneNumber::nationalNumber() const
{
    return d->nationalNumber;
}

QString PhoneNumber::regionCode() const
{
    return d->regionCode;
}

QString PhoneNumber::rawNumber() const
{
    return d->input;
}

bool PhoneNumber::isEmpty() const
{
    return d->input.isEmpty();
}

bool PhoneNumber::isValid(Error* error) const
{
    // Parsing that found no digits leaves no verdict behind.
    const Error verdict = d->countryCode.isEmpty() && d->nationalNumber.isEmpty() ? WrongCountryCode : d->error;
    if (error)
        *error = verdict;
    return verdict == NoError;
}

bool PhoneNumber::isTollFree() const
{
    return PhoneNumberParser::isTollFree(d->regionCode, d->nationalNumber);
}

QString PhoneNumber::normalized(const QString& number, QString* internationalPrefix)
{
    return PhoneNumberParser::normalized(number, internationalPrefix);
}

PhoneNumber::Error PhoneNumber::validate(const QString& number, const QString& regionCode)
{
    PhoneNumberMetadata::load();
    return PhoneNumberParser::validate(number, regionCode);
}

QString PhoneNumber::errorString(Error error)
{
    switch (error) {
    case NoError:
        return QString();
    case TooManyDigits:
        return tr("Invalid number: too many digits.");
    case NotEnoughDigits:
        return tr("Invalid number: not enough digits.");
    case WrongCountryCode:
        return tr("Invalid number: wrong country code.");
    case InternalError:
        return tr("Invalid number: internal error.");
    // Leaves the switch for the last return, which also serves values outside the enum.
    case InvalidForRegion:
        break;
    }
    return tr("Invalid number for this region.");
}

int PhoneNumber::dialCharacterIndex(QChar character)
{
    if (character == QLatin1Char('+'))
        return 0;
    // "*" gives 10 and "#" gives 11.
    return QStringLiteral("0123456789*#").indexOf(character);
}

void PhoneNumber::initMetadata()
{
    PhoneNumberMetadata::load();
}
