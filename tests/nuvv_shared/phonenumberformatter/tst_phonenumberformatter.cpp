/*
 * Checks how PhoneNumberFormatter splits a pattern into digit groups, fills a format with typed
 * digits, picks a format for an international number and carries a text cursor over to the
 * formatted text. Territories are built in memory by a small helper, so the tests read no
 * metadata. Qt Test pairs a slot with the one of the same name ending in _data and runs it once
 * per row. The leading-digit test computes its expected text with applyFormat, so it relies on the
 * applyFormat rows for the exact spelling.
 */
#include "testmain.h"
#include "util/phonenumberformatter.h"

namespace {

// The leading-digit strings are compiled without a validity check, so a test can pass a broken one
// such as "[" and see what the formatter makes of it.
PhoneNumberTerritory::NumberFormat numberFormat(const QString& pattern, const QStringList& leadingDigits,
                                                const QString& format, const QString& intlFormat = QString())
{
    PhoneNumberTerritory::NumberFormat result;
    result.pattern = pattern;
    for (const QString& leading : leadingDigits)
        result.leadingDigits.append(QRegularExpression(leading));
    result.format = format;
    result.intlFormat = intlFormat;
    return result;
}

// Ten digits in groups of 3, 3 and 4: 2015550123 splits into 201, 555 and 0123.
const QString kNanpPattern = QStringLiteral("(\\d{3})(\\d{3})(\\d{4})");

} // namespace

class TestPhoneNumberFormatter : public QObject
{
    Q_OBJECT

private slots:
    void patternGroups_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("three") << kNanpPattern << QStringList{"(\\d{3})", "(\\d{3})", "(\\d{4})"};
        QTest::newRow("classes and ranges") << "([2-9]\\d{2})(\\d{1,2})" << QStringList{"([2-9]\\d{2})", "(\\d{1,2})"};
        QTest::newRow("fixed digits") << "(9)(\\d{4})" << QStringList{"(9)", "(\\d{4})"};
        // A pattern that is not made of plain digit groups throughout gives an empty list, not a
        // partial one.
        QTest::newRow("not a digit group") << "(?:1)(\\d+)" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void patternGroups()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, groups);
        QCOMPARE(PhoneNumberFormatter::patternGroups(pattern), groups);
    }

    void applyFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("national");
        QTest::addColumn<QString>("expected");
        QTest::newRow("complete") << "$1-$2-$3" << "2015550123" << "201-555-0123";
        // Six digits fill two groups exactly. The hyphen before the third group must stay away
        // until that group has a digit.
        QTest::newRow("two groups typed") << "$1-$2-$3" << "201555" << "201-555";
        QTest::newRow("first group in progress") << "$1-$2-$3" << "20" << "20";
        // Eleven digits meet a pattern for ten: the surplus one stays with the last group as
        // 01239, so no typed digit is lost.
        QTest::newRow("digits beyond the last group") << "$1-$2-$3" << "20155501239" << "201-555-01239";
        QTest::newRow("nothing typed") << "$1-$2-$3" << "" << "";
        QTest::newRow("brackets stay") << "($1) $2-$3" << "2015" << "(201) 5";
    }

    void applyFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, national);
        QFETCH(QString, expected);
        QCOMPARE(PhoneNumberFormatter::applyFormat(PhoneNumberFormatter::patternGroups(kNanpPattern), format, national),
                 expected);
    }

    // Which of a format's leading-digit patterns decides depends on the number's length.
    void leadingDigitsChoice_data()
    {
        QTest::addColumn<int>("deciding");
        QTest::addColumn<QString>("national");
        QTest::addColumn<bool>("taken");
        // With four patterns the rows fit an index of length minus 3, held between 0 and 3: five
        // digits give 2, four give 1, one to three give 0, and ten give 7, which is cut to 3.
        QTest::newRow("5 digits: third") << 2 << "20155" << true;
        QTest::newRow("5 digits: not first") << 0 << "20155" << false;
        QTest::newRow("1 digit: first") << 0 << "2" << true;
        QTest::newRow("2 digits: first") << 0 << "20" << true;
        QTest::newRow("3 digits: first") << 0 << "201" << true;
        QTest::newRow("4 digits: second") << 1 << "2015" << true;
        QTest::newRow("long: last") << 3 << "2015550123" << true;
        QTest::newRow("long: not third") << 2 << "2015550123" << false;
    }

    void leadingDigitsChoice()
    {
        QFETCH(int, deciding);
        QFETCH(QString, national);
        QFETCH(bool, taken);
        // Only the deciding pattern accepts the number.
        QStringList leadingDigits{"9", "9", "9", "9"};
        // The index has to stay within 0 to 3, since the list has four entries.
        leadingDigits[deciding] = QStringLiteral("2");
        PhoneNumberTerritory territory;
        // The second format has no leading digits and so takes any number. Hyphens in the result
        // mean that the first format was chosen, spaces that it was refused.
        territory.formats = {numberFormat(kNanpPattern, leadingDigits, QStringLiteral("$1-$2-$3")),
                             numberFormat(kNanpPattern, {}, QStringLiteral("$1 $2 $3"))};
        const QString result = PhoneNumberFormatter::formatInternational(territory, QStringLiteral("+"),
                                                                         QStringLiteral("1"), national);
        const QString expected = PhoneNumberFormatter::applyFormat(
            PhoneNumberFormatter::patternGroups(kNanpPattern),
            taken ? QStringLiteral("$1-$2-$3") : QStringLiteral("$1 $2 $3"), national);
        QCOMPARE(result, QStringLiteral("+1 ") + expected);
    }

    void formatsPassedOver()
    {
        PhoneNumberTerritory territory;
        // The first three formats must be skipped, each for its own reason: NA as the
        // international form, no format text, and a leading-digit pattern that does not compile.
        // The fourth is taken, with its intlFormat in place of the bracketed format.
        territory.formats = {
            numberFormat(kNanpPattern, {}, QStringLiteral("($1) $2-$3"), QStringLiteral("NA")),
            numberFormat(kNanpPattern, {}, QString()),
            numberFormat(kNanpPattern, {QStringLiteral("[")}, QStringLiteral("$1/$2/$3")),
            numberFormat(kNanpPattern, {QStringLiteral("2")}, QStringLiteral("($1) $2-$3"), QStringLiteral("$1.$2.$3")),
        };
        // Prefix and country code join without a space, 00 and 1 giving 001. The second number,
        // 3015550123, has a 2 only near its end, so it also shows that leading digits must match
        // at the front.
        QCOMPARE(PhoneNumberFormatter::formatInternational(territory, QStringLiteral("00"), QStringLiteral("1"),
                                                           QStringLiteral("2015550123")),
                 QStringLiteral("001 201.555.0123"));
        // No format fits: the national digits as they are.
        QCOMPARE(PhoneNumberFormatter::formatInternational(territory, QStringLiteral("+"), QStringLiteral("1"),
                                                           QStringLiteral("3015550123")),
                 QStringLiteral("+1 3015550123"));
        QCOMPARE(PhoneNumberFormatter::formatInternational(PhoneNumberTerritory(), QStringLiteral("+"),
                                                           QStringLiteral("1"), QString()),
                 QStringLiteral("+1 "));
    }

    void mapCursorPosition_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<int>("mapped");
        // Positions count characters from 0. Cursor 2 in +1201 stands between 1 and 2; in +1 201
        // that becomes 3, behind the added space rather than before it.
        QTest::newRow("between 1 and 2") << "+1201" << 2 << "+1 201" << 3;
        QTest::newRow("negative") << "+1201" << -1 << "+1 201" << 0;
        QTest::newRow("on the prefix") << "+1201" << 0 << "+1 201" << 0;
        // Six digits stand before cursor 7, but the formatted text has only four, so the result is
        // its end, 6.
        QTest::newRow("more digits than formatted") << "+1201555" << 7 << "+1 201" << 6;
        QTest::newRow("cursor beyond the text") << "+1201" << 40 << "+1 201-" << 5;
        QTest::newRow("formatted begins with a digit") << "0049" << 0 << "0049 " << 1;
        // Four digits stand before cursor 5. The fourth ends at 6 in the formatted text, and the
        // result moves on over the hyphen to 7.
        QTest::newRow("separators skipped") << "+1201555" << 5 << "+1 201-555" << 7;
    }

    void mapCursorPosition()
    {
        QFETCH(QString, typed);
        QFETCH(int, cursor);
        QFETCH(QString, formatted);
        QFETCH(int, mapped);
        QCOMPARE(PhoneNumberFormatter::mapCursorPosition(typed, cursor, formatted), mapped);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included here, after
// the class.
NUVV_TEST_GUILESS_MAIN(TestPhoneNumberFormatter)
#include "tst_phonenumberformatter.moc"
