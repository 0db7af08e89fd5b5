// Prints how the client reads a telephone number: its parts, verdict and display form.
//
//   phonenumber [--region US] [--metadata file.xml] [--cursor N] "+1 (201) 555-0123"

#include "util/phonenumber.h"
#include "util/phonenumbermetadata.h"
#include "util/toolarguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {

// Spells out the enumerator so that a verdict can be matched by a fixed name, whatever wording
// errorString() gives. The switch has no default, which lets a compiler warn when an enumerator is
// added without a case; a value outside the list falls through to "unknown".
const char* errorName(PhoneNumber::Error error)
{
    switch (error) {
    case PhoneNumber::NoError:
        return "NoError";
    case PhoneNumber::TooManyDigits:
        return "TooManyDigits";
    case PhoneNumber::NotEnoughDigits:
        return "NotEnoughDigits";
    case PhoneNumber::WrongCountryCode:
        return "WrongCountryCode";
    case PhoneNumber::InvalidForRegion:
        return "InvalidForRegion";
    case PhoneNumber::InternalError:
        return "InternalError";
    }
    return "unknown";
}

// Puts the fixed name first and the readable text after it in brackets: a text of "Too long" for
// TooManyDigits would give "TooManyDigits (Too long)". When errorString() returns an empty text,
// the name stands alone, without empty brackets. Both values go into one arg() call, so a percent
// sign inside the text is not taken for a placeholder.
QString verdictText(PhoneNumber::Error error)
{
    const QString text = PhoneNumber::errorString(error);
    return text.isEmpty() ? QString::fromLatin1(errorName(error))
                          : QStringLiteral("%1 (%2)").arg(QLatin1String(errorName(error)), text);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("phonenumber"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Parses a telephone number as the client does."));
    const QCommandLineOption regionOption(QStringLiteral("region"),
                                          QStringLiteral("Also give the verdict for this region."),
                                          QStringLiteral("id"));
    const QCommandLineOption metadataOption(QStringLiteral("metadata"),
                                            QStringLiteral("Read the metadata from this file."),
                                            QStringLiteral("file"));
    const QCommandLineOption cursorOption(QStringLiteral("cursor"),
                                          QStringLiteral("Cursor position in the number, mapped to the display form."),
                                          QStringLiteral("position"));
    parser.addOptions({regionOption, metadataOption, cursorOption});
    parser.addPositionalArgument(QStringLiteral("number"), QStringLiteral("The number as typed."));
    // constFirst() further down needs a non-empty list, so the number has to be present by the
    // time parsing is done.
    ToolArguments::parse(parser, app.arguments(), 1, 1);
    // Starts as true so that a missing --cursor passes the check below. With the option set,
    // toInt() clears it for text such as "abc", while "-1" converts well and is caught by the
    // comparison with 0.
    bool cursorOk = true;
    const int cursorPosition = parser.isSet(cursorOption) ? parser.value(cursorOption).toInt(&cursorOk) : 0;
    if (!cursorOk || cursorPosition < 0)
        ToolArguments::refuse(QStringLiteral("--cursor takes a position of 0 or more"));
    // The source has to be chosen before initMetadata(), and both come before the number is built.
    if (parser.isSet(metadataOption))
        PhoneNumberMetadata::useSource(parser.value(metadataOption));
    PhoneNumber::initMetadata();

    const PhoneNumber number(parser.positionalArguments().constFirst());
    PhoneNumber::Error error = PhoneNumber::NoError;
    // The verdict is printed from the error value, so the returned result is not needed.
    number.isValid(&error);

    QTextStream out(stdout);
    out << "input: " << number.rawNumber() << '\n';
    out << "prefix: " << number.internationalPrefix() << '\n';
    out << "country code: " << number.countryCode() << '\n';
    out << "national number: " << number.nationalNumber() << '\n';
    out << "region: " << number.regionCode() << '\n';
    out << "verdict: " << verdictText(error) << '\n';
    // The extra verdict tests the same digits against the region from the command line,
    // independent of the region printed above.
    if (parser.isSet(regionOption)) {
        const QString region = parser.value(regionOption);
        out << "verdict for " << region << ": " << verdictText(PhoneNumber::validate(number.digits(), region))
            << '\n';
    }
    out << "E.164: " << number.toE164() << '\n';
    out << "toll-free: " << (number.isTollFree() ? "yes" : "no") << '\n';
    if (parser.isSet(cursorOption)) {
        // The position goes in as an offset in the typed number and comes back as one in the
        // display form, so formatted() has to run before the cursor is printed.
        int cursor = cursorPosition;
        const QString formatted = number.formatted(&cursor);
        out << "formatted: " << formatted << '\n';
        out << "cursor: " << cursor << '\n';
    } else {
        out << "formatted: " << number.formatted() << '\n';
    }
    return 0;
}
