/*
 * Checks PhoneNumber from typed text to its parts, validity, formatting and cursor mapping, mostly
 * through tables of rows. Text is normalized to digits, split into prefix, country code and
 * national number, and given a region, whose patterns then decide validity, toll-free status and
 * grouping. All of this reads one metadata table shared by the process, which is loaded before the
 * first test. The last tests compare results across threads and with a stored file of earlier
 * answers.
 */
#include "support/shared/phonenumberexamples.h"
#include "testmain.h"
#include "util/phonenumber.h"
#include "util/phonenumbermetadata.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QtConcurrent>

#include <memory>
#include <vector>

// Lets the enum travel in a QVariant, which test data columns of this type need.
Q_DECLARE_METATYPE(PhoneNumber::Error)

namespace {

// Joins the full number, region and formatted text: "+12015550123" gives "+12015550123 US +1
// 201-555-0123". A free function, so that QtConcurrent can map it over a list.
QString describe(const QString& text)
{
    const PhoneNumber number(text);
    return number.toString() + QLatin1Char(' ') + number.regionCode() + QLatin1Char(' ') + number.formatted();
}

// Everything the client reads from a number.
QString describeFully(const QString& text)
{
    const PhoneNumber number(text);
    PhoneNumber::Error error = PhoneNumber::NoError;
    number.isValid(&error);
    // The order of the fields is also the format of examples.txt; changing it makes each stored
    // line differ. The number is validated twice, once for any region and once for its own.
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(describe(text))
        .arg(error)
        .arg(number.isTollFree())
        .arg(PhoneNumber::validate(number.digits(), QString()))
        .arg(PhoneNumber::validate(number.digits(), number.regionCode()))
        .arg(number.nationalNumber());
}

} // namespace

class TestPhoneNumber : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PhoneNumber::initMetadata();
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QString>("nationalNumber");
        QTest::addColumn<QString>("region");
        QTest::addColumn<PhoneNumber::Error>("error");

        // United States and Canada share the code; the fixed-line pattern decides.
        QTest::newRow("US typed") << "+1 (201) 555-0123" << "+" << "1" << "2015550123" << "US" << PhoneNumber::NoError;
        QTest::newRow("CA") << "+1 416 555 0123" << "+" << "1" << "4165550123" << "CA" << PhoneNumber::NoError;
        // Both toll-free patterns match; the candidate order picks the United States.
        QTest::newRow("toll-free") << "+1 800 555 0123" << "+" << "1" << "8005550123" << "US" << PhoneNumber::NoError;
        // The letters stand for keypad digits: FLOWERS becomes 3569377. No prefix was typed, so
        // "+" is reported.
        QTest::newRow("letters") << "1-800-FLOWERS" << "+" << "1" << "8003569377" << "US" << PhoneNumber::NoError;
        // The prefix is reported as typed, not turned into "+".
        QTest::newRow("00 prefix") << "0049 30 1234567" << "00" << "49" << "301234567" << "DE" << PhoneNumber::NoError;
        QTest::newRow("011 prefix") << "011 44 20 7946 0000" << "011" << "44" << "2079460000" << "GB"
                                    << PhoneNumber::NoError;
        QTest::newRow("+ not in front") << "(+1) 201" << "+" << "1" << "201" << "US" << PhoneNumber::NotEnoughDigits;
        QTest::newRow("being typed") << "+1 201 555" << "+" << "1" << "201555" << "US" << PhoneNumber::NotEnoughDigits;
        QTest::newRow("country code only") << "+1" << "+" << "1" << "" << "US" << PhoneNumber::NotEnoughDigits;
        // Eleven national digits, one more than the ten of the valid US rows.
        QTest::newRow("one digit too many") << "+1 201 555 01234" << "+" << "1" << "20155501234" << "US"
                                            << PhoneNumber::TooManyDigits;
        // The first 1 is the country code and the other 39 digits are the national number. The
        // literal has 40 digits and is cut to match.
        QTest::newRow("40 digits") << QString(QStringLiteral("1234567890")).repeated(4) << "+" << "1"
                                   << QString(QStringLiteral("2345678901234567890123456789012345678901")).left(39)
                                   << "US" << PhoneNumber::TooManyDigits;
        // Ten digits are the right length, so the error names the region's patterns and not the
        // length.
        QTest::newRow("no such area") << "+1 555 555 5555" << "+" << "1" << "5555555555" << "US"
                                      << PhoneNumber::InvalidForRegion;
        // No country code begins with 0; a typed prefix stays as it was.
        QTest::newRow("leading 0") << "0123 456" << "" << "" << "0123456" << "" << PhoneNumber::WrongCountryCode;
        QTest::newRow("+0") << "+0123 456" << "+" << "" << "0123456" << "" << PhoneNumber::WrongCountryCode;
        // "abc" becomes 222 on the keypad, which is a country code by itself and leaves no
        // national digits.
        QTest::newRow("letters only") << "abc" << "+" << "222" << "" << "MR" << PhoneNumber::NotEnoughDigits;
        // Territories that share a code with others and are told apart by leading digits.
        QTest::newRow("Moscow") << "+7 495 123 4567" << "+" << "7" << "4951234567" << "RU" << PhoneNumber::NoError;
        // Shares the code 1 with the United States; the leading 268 decides.
        QTest::newRow("Antigua") << "+1 268 460 1234" << "+" << "1" << "2684601234" << "AG" << PhoneNumber::NoError;
        QTest::newRow("Reunion") << "+262 262 16 12 34" << "+" << "262" << "262161234" << "RE"
                                 << PhoneNumber::NoError;
        // A shorter alternative of the pattern fits first; the whole number still matches.
        QTest::newRow("China mobile") << "+86 131 2345 6789" << "+" << "86" << "13123456789" << "CN"
                                      << PhoneNumber::NoError;
        // The digits of the "00 prefix" row in another script, with the same result.
        QTest::newRow("Arabic-Indic digits") << "+\u0664\u0669 \u0663\u0660 \u0661\u0662\u0663\u0664\u0665\u0666\u0667"
                                             << "+" << "49" << "301234567" << "DE" << PhoneNumber::NoError;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        QFETCH(QString, countryCode);
        QFETCH(QString, nationalNumber);
        QFETCH(QString, region);
        QFETCH(PhoneNumber::Error, error);

        const PhoneNumber number(text);
        // The typed text is kept as it was, apart from blanks at its ends.
        QCOMPARE(number.rawNumber(), text.trimmed());
        QCOMPARE(number.internationalPrefix(), prefix);
        QCOMPARE(number.countryCode(), countryCode);
        QCOMPARE(number.nationalNumber(), nationalNumber);
        QCOMPARE(number.regionCode(), region);
        // Starts with an error that no row expects, so the comparison fails unless isValid()
        // writes its answer.
        PhoneNumber::Error verdict = PhoneNumber::InternalError;
        QCOMPARE(number.isValid(&verdict), error == PhoneNumber::NoError);
        QCOMPARE(verdict, error);
    }

    void numbersWithoutDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks") << "   " << "";
        // A prefix alone is kept although no digit follows it.
        QTest::newRow("plus") << "+" << "+";
        // Characters that are neither digits, letters nor a prefix leave nothing behind.
        QTest::newRow("punctuation") << "(-) *#" << "";
        QTest::newRow("00") << "00" << "00";
    }

    void numbersWithoutDigits()
    {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        const PhoneNumber number(text);
        // Emptiness is judged by the trimmed text, not by the digits: "+" and "(-) *#" are not
        // empty, yet have no digits.
        QCOMPARE(number.isEmpty(), text.trimmed().isEmpty());
        QCOMPARE(number.internationalPrefix(), prefix);
        QVERIFY(number.countryCode().isEmpty());
        QVERIFY(number.nationalNumber().isEmpty());
        QVERIFY(number.regionCode().isEmpty());
        QVERIFY(number.digits().isEmpty());
        QVERIFY(number.toE164().isEmpty());
        QCOMPARE(number.toString(), prefix);
        PhoneNumber::Error error = PhoneNumber::NoError;
        QVERIFY(!number.isValid(&error));
        // Without digits there is no country code, and that is reported before any lack of length.
        QCOMPARE(error, PhoneNumber::WrongCountryCode);
        QVERIFY(!number.isValid());
        QVERIFY(!number.isTollFree());
    }

    void textForms()
    {
        const PhoneNumber german(QStringLiteral("0049 30 1234567"));
        // toString() keeps the typed 00, while toE164() puts "+" in its place and digits() drops
        // it.
        QCOMPARE(german.toString(), QStringLiteral("0049301234567"));
        QCOMPARE(german.toE164(), QStringLiteral("+49301234567"));
        QCOMPARE(german.digits(), QStringLiteral("49301234567"));

        // A leading 0 gives no country code, so toE164() has nothing to put "+" before and returns
        // the bare digits.
        const PhoneNumber local(QStringLiteral("030 1234567"));
        QCOMPARE(local.toE164(), QStringLiteral("0301234567"));
        QCOMPARE(local.toString(), QStringLiteral("0301234567"));
    }

    void equality_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("blanks") << "+1 201 555 0123" << "+12015550123" << true;
        // A number typed without a prefix gets "+", which makes the two equal.
        QTest::newRow("no prefix typed") << "12015550123" << "+12015550123" << true;
        QTest::newRow("letters") << "+1 800 FLOWERS" << "+1 800 356 9377" << true;
        // The prefix takes part in the comparison: the digits are the same, but "+" and "00"
        // differ.
        QTest::newRow("+ and 00") << "+49301234567" << "0049301234567" << false;
        QTest::newRow("other digits") << "+12015550123" << "+12015550124" << false;
        QTest::newRow("both empty") << "" << "  " << true;
    }

    void equality()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(PhoneNumber(a) == PhoneNumber(b), equal);
        QCOMPARE(PhoneNumber(a) != PhoneNumber(b), !equal);
    }

    void copiesAndDefault()
    {
        PhoneNumber number(QStringLiteral("+1 201 555 0123"));
        // Taken before `number` gets a new value; the copy has to keep the old one.
        const PhoneNumber copy = number;
        number = PhoneNumber(QStringLiteral("+44 20 7946 0000"));
        QCOMPARE(copy.regionCode(), QStringLiteral("US"));
        QCOMPARE(number.regionCode(), QStringLiteral("GB"));
        // Through a reference, as real self-assignment comes about.
        const PhoneNumber &same = number;
        number = same;
        QCOMPARE(number.regionCode(), QStringLiteral("GB"));

        QVERIFY(PhoneNumber().isEmpty());
        QVERIFY(PhoneNumber() == PhoneNumber(QString()));

        // Travels in queued signals under its own name.
        QCOMPARE(QMetaType::typeName(qMetaTypeId<PhoneNumber>()), "PhoneNumber");
        // A round trip through QVariant has to give back the whole number, prefix included.
        const QVariant variant = QVariant::fromValue(copy);
        QCOMPARE(variant.value<PhoneNumber>().toString(), QStringLiteral("+12015550123"));
    }

    void normalized_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("00") << "00 44" << "44" << "00";
        QTest::newRow("011") << "011 44" << "44" << "011";
        // At most one prefix is taken off: after "+" the two zeros are ordinary digits.
        QTest::newRow("+ then 00") << "+00 44" << "0044" << "+";
        QTest::newRow("trimmed first") << "  +1 (201) 555-0123  " << "12015550123" << "+";
        // "unchanged" is the text the test puts in beforehand: without a typed prefix the output
        // argument is not written.
        QTest::newRow("keypad letters") << "1-800-flowers" << "18003569377" << "unchanged";
        // Three letters for each key, but four for 7 (pqrs) and 9 (wxyz): 6 x 3 + 2 x 4 = 26
        // digits.
        QTest::newRow("every letter") << "abcdefghijklmnopqrstuvwxyz" << "22233344455566677778889999" << "unchanged";
        // A "+" after the first digit is dropped like other punctuation and does not count as a
        // prefix.
        QTest::newRow("dropped") << "1*2#3.4/5+6" << "123456" << "unchanged";
        QTest::newRow("letters outside A-Z") << "1\u00df2\u00e93" << "123" << "unchanged";
        // Two Arabic-Indic digits and a Devanagari one are read by their value.
        QTest::newRow("other scripts") << "\u0661\u0662\u0969" << "123" << "unchanged";
        QTest::newRow("0 alone is no prefix") << "0 44" << "044" << "unchanged";
    }

    void normalized()
    {
        QFETCH(QString, text);
        QFETCH(QString, digits);
        QFETCH(QString, prefix);
        QString typedPrefix = QStringLiteral("unchanged");
        QCOMPARE(PhoneNumber::normalized(text, &typedPrefix), digits);
        QCOMPARE(typedPrefix, prefix);
        // The prefix argument is optional and has no influence on the digits.
        QCOMPARE(PhoneNumber::normalized(text), digits);
    }

    void validate_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("region");
        QTest::addColumn<PhoneNumber::Error>("error");
        // A complete British number, but its code 44 does not belong to the region asked for.
        QTest::newRow("other country's code") << "442079460000" << "US" << PhoneNumber::WrongCountryCode;
        QTest::newRow("any region") << "+12015550123" << "" << PhoneNumber::NoError;
        // A region the metadata does not know is treated like none: the number is judged by its
        // own code.
        QTest::newRow("unknown region") << "12015550123" << "ZZ" << PhoneNumber::NoError;
        QTest::newRow("region") << "442079460000" << "GB" << PhoneNumber::NoError;
        // validate() does not normalize its input, so callers pass digits, with or without "+".
        // Here the blanks keep the patterns from matching.
        QTest::newRow("blanks are not removed") << "+1 201 555 0123" << "" << PhoneNumber::InvalidForRegion;
        QTest::newRow("short") << "1201" << "US" << PhoneNumber::NotEnoughDigits;
        // The code 1 and eleven national digits, one too many.
        QTest::newRow("long") << "120155501234" << "US" << PhoneNumber::TooManyDigits;
        QTest::newRow("code only") << "1" << "US" << PhoneNumber::NotEnoughDigits;
        QTest::newRow("nothing") << "" << "" << PhoneNumber::WrongCountryCode;
        // The country code is required even when a region is given; it is not filled in from the
        // region.
        QTest::newRow("national digits") << "2015550123" << "US" << PhoneNumber::WrongCountryCode;
    }

    void validate()
    {
        QFETCH(QString, number);
        QFETCH(QString, region);
        QFETCH(PhoneNumber::Error, error);
        QCOMPARE(PhoneNumber::validate(number, region), error);
    }

    void tollFree_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tollFree");
        QTest::newRow("US 800") << "+1 800 555 0123" << true;
        QTest::newRow("US 888") << "+1 888 555 0123" << true;
        QTest::newRow("US geographic") << "+1 201 555 0123" << false;
        QTest::newRow("GB 800") << "+44 800 123 4567" << true;
        // Afghanistan has no toll-free numbers.
        QTest::newRow("no toll-free pattern") << "+93 23 456 7890" << false;
        // Without a country code there is no region and so no toll-free pattern to match, although
        // the digits after the 0 are those of the GB row.
        QTest::newRow("no region") << "0800 123 4567" << false;
        QTest::newRow("empty") << "" << false;
    }

    void tollFree()
    {
        QFETCH(QString, text);
        QFETCH(bool, tollFree);
        QCOMPARE(PhoneNumber(text).isTollFree(), tollFree);
    }

    void errorString_data()
    {
        // An int column, so that rows can also hold values outside the enum.
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "Invalid number: too many digits.";
        QTest::newRow("2") << 2 << "Invalid number: not enough digits.";
        QTest::newRow("3") << 3 << "Invalid number: wrong country code.";
        QTest::newRow("4") << 4 << "Invalid number for this region.";
        QTest::newRow("5") << 5 << "Invalid number: internal error.";
        // Values outside the enum fall back to the text of error 4.
        QTest::newRow("outside") << 17 << "Invalid number for this region.";
        QTest::newRow("negative") << -1 << "Invalid number for this region.";
    }

    void errorString()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(PhoneNumber::errorString(PhoneNumber::Error(error)), text);
    }

    void dialCharacterIndex_data()
    {
        QTest::addColumn<QChar>("character");
        QTest::addColumn<int>("index");
        // "+" and "0" share index 0.
        QTest::newRow("+") << QChar('+') << 0;
        QTest::newRow("0") << QChar('0') << 0;
        QTest::newRow("5") << QChar('5') << 5;
        QTest::newRow("9") << QChar('9') << 9;
        // The two symbols follow the ten digits, whose index is their own value.
        QTest::newRow("*") << QChar('*') << 10;
        QTest::newRow("#") << QChar('#') << 11;
        // Letters and digits of other scripts have no index here, although normalized() accepts
        // both.
        QTest::newRow("letter") << QChar('A') << -1;
        QTest::newRow("other digit") << QChar(0x0661) << -1;
    }

    void dialCharacterIndex()
    {
        QFETCH(QChar, character);
        QFETCH(int, index);
        QCOMPARE(PhoneNumber::dialCharacterIndex(character), index);
    }

    void formatted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("formatted");
        // The first format is for other numbers, the second is national only.
        QTest::newRow("US") << "+12015550123" << "+1 201-555-0123";
        QTest::newRow("typed without prefix") << "12015550123" << "+1 201-555-0123";
        // Canada has no formats of its own.
        QTest::newRow("CA") << "+1 416 555 0123" << "+1 4165550123";
        QTest::newRow("00 kept") << "0049 30 1234567" << "0049 30 1234567";
        // The prefix and the country code are joined without a blank; the blank comes after the
        // code.
        QTest::newRow("011 kept") << "011 44 20 7946 0000" << "01144 20 7946 0000";
        // The blank after the country code is there even before the first national digit.
        QTest::newRow("country code only") << "+1" << "+1 ";
        // A separator appears once a digit follows it, so no dash is left at the end while the
        // number is being typed.
        QTest::newRow("being typed") << "+1201555" << "+1 201-555";
        QTest::newRow("group in progress") << "+12015" << "+1 201-5";
        // Digits beyond the format stay in the last group: 0123 grows to 01239 and the earlier
        // groups keep their shape.
        QTest::newRow("beyond the last group") << "+120155501239" << "+1 201-555-01239";
        QTest::newRow("no region") << "0123 456" << "0123 456";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("plus") << "+" << "+";
    }

    void formatted()
    {
        QFETCH(QString, text);
        QFETCH(QString, formatted);
        QCOMPARE(PhoneNumber(text).formatted(), formatted);
    }

    // The cursor stays with the digit it stands before, not at the same offset, so typing in the
    // middle of a number survives reformatting.
    void formattedCursor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<int>("mapped");
        // The 2 is at index 2 in "+1201" and, after the inserted blank, at index 3 in "+1 201".
        QTest::newRow("before the 2") << "+1201" << 2 << "+1 201" << 3;
        QTest::newRow("negative") << "+1201" << -1 << "+1 201" << 0;
        // Index 16 is the final 3 of the typed text. Without the brackets and one blank that digit
        // is at index 14.
        QTest::newRow("before the last digit") << "+1 (201) 555-0123" << 16 << "+1 201-555-0123" << 14;
        QTest::newRow("inside the digits") << "+1 (201) 555-0123" << 9 << "+1 201-555-0123" << 7;
        // The formatted text begins with a digit: the first one is never the target.
        QTest::newRow("00 prefix") << "0049301234567" << 0 << "0049 30 1234567" << 1;
        // No region: the text and the cursor stay.
        QTest::newRow("no region") << "0123" << 2 << "0123" << 2;
    }

    void formattedCursor()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, formatted);
        QFETCH(int, mapped);
        // formatted() overwrites the position it is given, so the fetched value is copied first.
        int position = cursor;
        QCOMPARE(PhoneNumber(text).formatted(&position), formatted);
        QCOMPARE(position, mapped);
    }

    void parsesOnManyThreads()
    {
        QStringList texts;
        // Three countries in turn, so that neighbouring texts use different patterns. Some of the
        // German numbers are a digit shorter; that does no harm, since the answers are compared
        // with each other and not with a fixed result.
        for (int i = 0; i < 50; ++i) {
            texts << QStringLiteral("+1 201 555 %1").arg(1000 + i) << QStringLiteral("0049 30 12345%1").arg(i)
                  << QStringLiteral("+7 495 123 45%1").arg(i, 2, 10, QLatin1Char('0'));
        }
        QStringList serial;
        for (const QString& text : qAsConst(texts))
            serial << describe(text);
        // Sets four threads whatever the number of processors, so the work is also spread on a
        // small machine.
        QThreadPool::globalInstance()->setMaxThreadCount(4);
        // blockingMapped() returns its results in the order of the input, so the lists can be
        // compared directly.
        const QStringList parallel = QtConcurrent::blockingMapped<QStringList>(texts, describe);
        QCOMPARE(parallel, serial);
    }

    // The answers the client gave for the example numbers of the shipped metadata when
    // the file was written; to be written again whenever the metadata changes.
    void exampleNumbersReadAsBefore()
    {
        QFile file(NuvvTest::TestEnvironment::sourceDir() + QStringLiteral("/examples.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // An empty or cut file would otherwise let the loop below pass with little or nothing
        // checked.
        QVERIFY(lines.size() > 500);
        for (const QString& line : lines) {
            // Each line holds the typed text, a tab and the answers; the text is parsed again and
            // the whole line rebuilt for the comparison.
            const QString text = line.section(QLatin1Char('\t'), 0, 0);
            QCOMPARE(text + QLatin1Char('\t') + describeFully(text), line);
        }
    }

    // Eight threads start at once on a table just read, so that they meet at the first
    // match of each pattern.
    void eightThreadsAtOnceAgreeWithOne()
    {
        const QStringList texts = PhoneNumberExamples::internationalNumbers(PhoneNumberMetadata::defaultSource());
        QVERIFY(texts.size() > 500);
        // The earlier tests have already used the table. Setting the source and loading again,
        // before any thread starts, gives the threads one whose patterns have not been matched
        // yet.
        PhoneNumberMetadata::useSource(PhoneNumberMetadata::defaultSource());
        PhoneNumber::initMetadata();

        constexpr int kThreads = 8;
        // Two semaphores make a starting gate: each thread reports on `ready` and then blocks on
        // `start`.
        QSemaphore ready;
        QSemaphore start;
        QVector<QStringList> answers(kThreads);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < kThreads; ++i) {
            // Each thread writes to its own list, so no lock is needed. The pointer is taken here
            // and captured by value, because `i` and `own` change with each round.
            QStringList* own = &answers[i];
            threads.emplace_back(QThread::create([&, own] {
                ready.release();
                start.acquire();
                for (const QString& text : texts)
                    *own << describeFully(text);
            }));
            threads.back()->start();
        }
        // Returns once all eight threads have reported; releasing them before that would let the
        // first ones run ahead.
        ready.acquire(kThreads);
        start.release(kThreads);
        // The lists may be read only after their threads have ended, and a QThread must not be
        // destroyed while it is running.
        for (const auto& thread : threads)
            thread->wait();

        // Computed after the threads, not before: a serial run first would have made the first
        // match of each pattern itself.
        QStringList serial;
        for (const QString& text : texts)
            serial << describeFully(text);
        for (int i = 0; i < kThreads; ++i)
            QCOMPARE(answers.at(i), serial);
    }
};

NUVV_TEST_GUILESS_MAIN(TestPhoneNumber)
#include "tst_phonenumber.moc"
