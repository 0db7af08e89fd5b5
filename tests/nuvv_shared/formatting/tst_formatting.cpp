/*
 * Pins down the exact text produced by the helpers for shortened strings, durations, call rates,
 * file sizes, split amounts and phone number prefixes. Nearly all checks are table driven: a data
 * function fills rows of input and expected text, and the test of the same name runs once per row.
 * The amount tests also depend on process-wide state, namely the system locale and the
 * application's layout direction, and the direction has to be put back after use.
 */
#include "testmain.h"
#include "util/formatting.h"

#include <QGuiApplication>
#include <QLocale>

class TestFormatting : public QObject
{
    Q_OBJECT

private slots:
    void boundedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("bounded");
        QTest::newRow("short") << "Bob" << 5 << "Bob";
        QTest::newRow("exactly") << "Bobby" << 5 << "Bobby";
        // The limit includes the ellipsis: with 5 allowed, four letters of the name remain and the
        // ellipsis is the fifth character.
        QTest::newRow("cut") << "Roberta" << 5 << "Robe…";
        // The emoji takes two UTF-16 units. A limit of 4 leaves three units for text, which would
        // end in the middle of the pair, so the whole emoji is dropped and the result is only 3
        // units long.
        QTest::newRow("pair at the cut") << "ab😀cd" << 4 << "ab…";
        // Here "a" and the emoji fill exactly three units, so the pair survives and the ellipsis
        // brings the length to 4.
        QTest::newRow("pair before the cut") << "a😀cd" << 4 << "a😀…";
    }

    void boundedText()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        QFETCH(QString, bounded);
        QCOMPARE(Util::boundedText(text, maxLength), bounded);
    }

    void formatDuration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("negative") << qint64(-5) << "00:00:00";
        // Milliseconds are cut off, not rounded: 999 ms still shows zero seconds.
        QTest::newRow("under a second") << qint64(999) << "00:00:00";
        QTest::newRow("minutes") << qint64(312000) << "00:05:12";
        QTest::newRow("59:59") << qint64((59 * 60 + 59) * 1000) << "00:59:59";
        QTest::newRow("last of the day") << qint64(86399999) << "23:59:59";
        // Hours keep counting past a day instead of wrapping or turning into a day field.
        QTest::newRow("one day") << qint64(86400000) << "24:00:00";
        QTest::newRow("day hour minute second") << qint64(86400000 + 3600000 + 60000 + 1000) << "25:01:01";
        QTest::newRow("25:03:07") << qint64((25 * 3600 + 3 * 60 + 7) * 1000) << "25:03:07";
        // Converting to qint64 before multiplying matters, because 3,600,000,000 does not fit in a
        // 32-bit int. The sum is 1000 hours and 5 seconds, and the hour field widens to four
        // digits.
        QTest::newRow("hundreds of hours") << qint64(360000000) * 10 + 5000 << "1000:00:05";
    }

    void formatDuration()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, expected);
        QCOMPARE(Util::formatDuration(ms), expected);
    }

    void formatCallRate_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << 0.0 << "0.0c/min";
        // Prices below 1 are shown in cents with one decimal, so 0.125 becomes 12.5; from exactly
        // 1.0 on they are shown in dollars with three decimals.
        QTest::newRow("cents") << 0.125 << "12.5c/min";
        QTest::newRow("just below a dollar") << 0.999 << "99.9c/min";
        QTest::newRow("one dollar") << 1.0 << "1.000$/min";
        QTest::newRow("dollars") << 1.5 << "1.500$/min";
    }

    void formatCallRate()
    {
        QFETCH(double, price);
        QFETCH(QString, expected);
        QCOMPARE(Util::formatCallRate(price), expected);
    }

    void formatFileSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0B";
        QTest::newRow("negative") << qint64(-1) << "-1B";
        // A unit changes only above its threshold: 1024 bytes stay in B, while 1025 bytes are
        // about 1.001 kB and print as 1.00kB. The same rule holds at the MB and GB borders.
        QTest::newRow("one kB exactly") << qint64(1024) << "1024B";
        QTest::newRow("over one kB") << qint64(1025) << "1.00kB";
        QTest::newRow("kB fraction") << qint64(1536) << "1.50kB";
        QTest::newRow("one MB exactly") << qint64(1048576) << "1024.00kB";
        QTest::newRow("over one MB") << qint64(1048577) << "1.00MB";
        QTest::newRow("one GB exactly") << qint64(1073741824) << "1024.00MB";
        QTest::newRow("over one GB") << qint64(1073741825) << "1.00GB";
        // GB is the largest unit, so 2 to the power of 40 bytes gives 1024.00GB.
        QTest::newRow("terabytes stay GB") << qint64(1099511627776) << "1024.00GB";
    }

    void formatFileSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(Util::formatFileSize(bytes), expected);
    }

    void splitAmount_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("leading");
        QTest::addColumn<QChar>("symbol");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Rounding to six decimals comes first and gives 12.345679; the first two decimals then
        // stay with the whole part and the other four form the second string.
        QTest::newRow("rounded to six") << 12.3456789 << 6 << 2 << QChar() << "12.34" << "5679";
        QTest::newRow("symbol") << 12.3456789 << 6 << 2 << QChar('$') << "$12.34" << "5679";
        QTest::newRow("group separators") << 1234567.5 << 2 << 2 << QChar() << "1,234,567.50" << "";
        // With no decimals the expected whole part is 12, not the rounded 13, and there is no
        // trailing decimal point.
        QTest::newRow("no decimals") << 12.75 << 0 << 0 << QChar() << "12" << "";
        // When no decimals lead, the decimal point still belongs to the first string.
        QTest::newRow("only small decimals") << 0.125 << 3 << 0 << QChar() << "0." << "125";
        QTest::newRow("leading beyond decimals") << 3.14159 << 2 << 4 << QChar() << "3.14" << "";
        QTest::newRow("more decimals than shown") << 3.5 << 8 << 2 << QChar() << "3.50" << "0000";
        QTest::newRow("negative") << -2.5 << 4 << 2 << QChar() << "-2.50" << "00";
    }

    void splitAmount()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(int, leading);
        QFETCH(QChar, symbol);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // The expected strings use a comma for grouping and a point for decimals, so a different
        // system locale is reported here before it can show up as a puzzling text mismatch.
        QCOMPARE(QLocale::system().name(), QStringLiteral("en_US"));
        const auto parts = Util::splitAmount(value, decimals, leading, symbol);
        QCOMPARE(parts.first, first);
        QCOMPARE(parts.second, second);
    }

    void splitAmountSymbolFollowsLayoutDirection()
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        const auto parts = Util::splitAmount(12.3456789, 6, 2, QChar('$'));
        // The direction is global to the application and QCOMPARE returns from the function on
        // failure, so it is restored before the comparisons to keep later tests left to right.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        QCOMPARE(parts.first, QStringLiteral("12.34"));
        QCOMPARE(parts.second, QStringLiteral("$5679"));
    }

    void addInternationalPrefix_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expected");
        // Numbers that already begin with 00, 011 or a plus are only trimmed, and other non-empty
        // ones get a plus. A single leading zero does not count as a prefix, so 0207 becomes
        // +0207.
        QTest::newRow("00 with spaces") << "  0044207 " << "0044207";
        QTest::newRow("plain") << "4420" << "+4420";
        QTest::newRow("plain with spaces") << " 4420\t" << "+4420";
        QTest::newRow("empty") << "" << "";
        // Trimming comes before the empty check, so blank input gives an empty string and not a
        // lone plus.
        QTest::newRow("blank") << " \t " << "";
        QTest::newRow("011") << " 01144 " << "01144";
        // Only the outer spaces go; the one inside the number stays.
        QTest::newRow("plus") << " +44 20 " << "+44 20";
        QTest::newRow("single zero") << "0207" << "+0207";
    }

    void addInternationalPrefix()
    {
        QFETCH(QString, number);
        QFETCH(QString, expected);
        QCOMPARE(Util::addInternationalPrefix(number), expected);
    }
};

NUVV_TEST_MAIN(TestFormatting)
#include "tst_formatting.moc"
