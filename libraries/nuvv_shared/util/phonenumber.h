#pragma once

#include <QCoreApplication>
#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QString>

class PhoneNumberPrivate;

// A telephone number as typed, read as an international number: the dialled prefix, the
// country code, the national digits and the territory they belong to, with a verdict.
// Immutable and implicitly shared; copies may cross threads once the metadata is loaded.
class PhoneNumber
{
    Q_DECLARE_TR_FUNCTIONS(PhoneNumber)

public:
    enum Error {
        NoError = 0,
        TooManyDigits = 1,
        NotEnoughDigits = 2,
        WrongCountryCode = 3,
        InvalidForRegion = 4,
        InternalError = 5,
    };

    // The empty number.
    PhoneNumber();
    explicit PhoneNumber(const QString& text);
    // A number as dialled inside the region: typed without an international prefix its
    // digits are national ones, a leading trunk digit ("0", or "1" under country code 1)
    // that starts none of the region's numbers dropped. Otherwise, or for a region the
    // metadata does not know, as PhoneNumber(text).
    static PhoneNumber dialledIn(const QString& text, const QString& regionCode);
    PhoneNumber(const PhoneNumber& other);
    PhoneNumber& operator=(const PhoneNumber& other);
    ~PhoneNumber();

    // Same prefix, country code and national digits, however they were typed.
    bool operator==(const PhoneNumber& other) const;
    bool operator!=(const PhoneNumber& other) const { return !(*this == other); }

    // Prefix as dialled, country code and national number: "+12015550123", "0049301234567".
    QString toString() const;
    // "+", country code and national number; without "+" when there is no country code.
    QString toE164() const;
    // Country code followed by the national number.
    QString digits() const;
    // Display form, grouped by the territory's format. A cursor position in the typed
    // text is moved to the same digit in the result.
    QString formatted(int* cursorPosition = nullptr) const;

    QString internationalPrefix() const;
    QString countryCode() const;
    QString nationalNumber() const;
    QString regionCode() const;
    // The trimmed text the number was built from.
    QString rawNumber() const;
    bool isEmpty() const;

    bool isValid(Error* error = nullptr) const;
    bool isTollFree() const;

    // The digits of a typed number: prefix ("+", "00" or "011") taken off, letters turned
    // into keypad digits, everything else dropped.
    static QString normalized(const QString& number, QString* internationalPrefix = nullptr);
    // Verdict on a number for a region, or for any region when the region is empty or unknown.
    static Error validate(const QString& number, const QString& regionCode);
    static QString errorString(Error error);
    // Index of a key in "0123456789*#" ("+" shares the key of "0"), -1 for any other character.
    static int dialCharacterIndex(QChar character);
    static void initMetadata();

private:
    QExplicitlySharedDataPointer<const PhoneNumberPrivate> d;
};

Q_DECLARE_METATYPE(PhoneNumber)
