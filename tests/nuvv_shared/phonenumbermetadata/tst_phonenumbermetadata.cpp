/*
 * Tests the path from a metadata XML file to a verdict on a phone number: the reader turns
 * elements into territories, PhoneNumberMetadata keeps them in a table by id, and PhoneNumber
 * looks numbers up there. Some tests call the reader directly on a fixture, others go through the
 * shared table. That table and its source outlive a single test, so a test names its source with
 * useSource before it loads or builds a number, and cleanup puts the default source back. Loading
 * happens through load, initMetadata, a number with text or a validation.
 */
#include "testmain.h"
#include "util/phonenumber.h"
#include "util/phonenumbermetadata.h"
#include "util/phonenumbermetadatareader.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

QString fixture(const QString& name)
{
    return NuvvTest::TestEnvironment::sourceDir() + QLatin1Char('/') + name;
}

// Goes past the shared table, so territories come back in document order and with repeated ids. A
// missing fixture ends the whole run through qFatal, because QVERIFY returns without a value and
// cannot be used in a function that returns one.
QList<PhoneNumberTerritory> readFixture(const QString& name)
{
    QFile file(fixture(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return PhoneNumberMetadataReader(&file).readTerritories();
}

// Gives the first territory with the id, or a default one with empty fields when there is none, so
// a missing id shows up as a failed field comparison in the caller.
PhoneNumberTerritory territoryOf(const QList<PhoneNumberTerritory>& territories, const QString& id)
{
    for (const PhoneNumberTerritory& territory : territories) {
        if (territory.id == id)
            return territory;
    }
    return {};
}

// The country code a pattern takes from the front of the digits; empty when none.
QString countryCodeAtFront(const QString& pattern, const QString& digits)
{
    // The search is not anchored, so the start is checked separately. The whole match is returned,
    // which means a pattern may look ahead at leading digits but must not consume them:
    // 18092345678 has to give 1, not 1809.
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(digits);
    return match.hasMatch() && match.capturedStart() == 0 ? match.captured() : QString();
}

} // namespace

class TestPhoneNumberMetadata : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Qt Test calls this after every test function and data row, failed ones too. Without it
        // the next test could start on a fixture, or on a path in a temporary directory that is
        // already gone.
        PhoneNumberMetadata::useSource(PhoneNumberMetadata::defaultSource());
    }

    void shippedMetadataHasEveryTerritory()
    {
        QFile file(PhoneNumberMetadata::defaultSource());
        PhoneNumber::initMetadata();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());

        // Count the ids independently of the reader.
        QSet<QString> ids;
        // This count sees only elements with the id as first attribute in double quotes, which is
        // how the metadata has to be written for the comparison to hold.
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("<territory id=\"([^\"]+)\"")).globalMatch(text);
        int elements = 0;
        while (it.hasNext()) {
            ids.insert(it.next().captured(1));
            ++elements;
        }
        // Guards the comparison below: if the expression matched nothing and the table were empty,
        // 0 would equal 0 and the test would pass.
        QVERIFY(elements > 240);

        const PhoneNumberMetadata::Table table = PhoneNumberMetadata::territories();
        QCOMPARE(table.size(), ids.size());
        QVERIFY(elements > ids.size()); // the non-geographical entities share "001"

        // The last "001" element is the one that stays.
        QCOMPARE(table.value(QStringLiteral("001")).countryCodePattern, QStringLiteral("979"));

        const PhoneNumberTerritory us = table.value(QStringLiteral("US"));
        QCOMPARE(us.countryCodePattern, QStringLiteral("1"));
        QVERIFY(!us.fixedLinePattern.isEmpty());
        QVERIFY(!us.tollFreePattern.isEmpty());
        QVERIFY(!us.formats.isEmpty());
        // CA shares country code 1 with US but is expected to have no formats of its own; the
        // table does not fill them in from the other territory.
        QVERIFY(table.value(QStringLiteral("CA")).formats.isEmpty());

        // An invalid QRegularExpression does not throw, it just fails to match, so a bad pattern
        // would go unnoticed without these checks. The territory id is the failure message, as the
        // loop gives no other hint of the place.
        for (const PhoneNumberTerritory& territory : table) {
            QVERIFY2(QRegularExpression(territory.countryCodePattern).isValid(), qPrintable(territory.id));
            QVERIFY2(QRegularExpression(territory.generalPattern).isValid(), qPrintable(territory.id));
            for (const PhoneNumberTerritory::NumberFormat& format : territory.formats) {
                for (const QRegularExpression& leadingDigits : format.leadingDigits)
                    QVERIFY2(leadingDigits.isValid(), qPrintable(territory.id));
            }
        }
    }

    void readsTerritoryFields()
    {
        const QList<PhoneNumberTerritory> territories = readFixture(QStringLiteral("territories.xml"));
        // The reader keeps both "001" elements, so there are five here, while the table made from
        // the same fixture has four entries.
        QCOMPARE(territories.size(), 5);

        const PhoneNumberTerritory xa = territoryOf(territories, QStringLiteral("XA"));
        QCOMPARE(xa.generalPattern, QStringLiteral("8[024]9\\d{7}"));
        // Written over several indented lines: each trimmed, joined directly.
        QCOMPARE(xa.fixedLinePattern, QStringLiteral("8[024]9(?:2\\d|3[0-4])\\d{5}"));
        QCOMPARE(xa.mobilePattern, QStringLiteral("8[024]99\\d{6}"));
        QVERIFY(xa.tollFreePattern.isEmpty());

        QCOMPARE(xa.formats.size(), 3);
        const PhoneNumberTerritory::NumberFormat first = xa.formats.at(0);
        QCOMPARE(first.pattern, QStringLiteral("(\\d{3})(\\d{3})(\\d{4})"));
        QCOMPARE(first.format, QStringLiteral("($1) $2-$3"));
        QCOMPARE(first.intlFormat, QStringLiteral("$1-$2-$3"));
        // The order must be that of the document, because the formatter picks a leading-digit
        // pattern by its index and the length of the number.
        QCOMPARE(first.leadingDigits.size(), 2);
        QCOMPARE(first.leadingDigits.at(0).pattern(), QStringLiteral("8"));
        QCOMPARE(first.leadingDigits.at(1).pattern(), QStringLiteral("8[024]"));
        // The reader hands NA on as plain text. Passing such a format over is left to the
        // formatter.
        QCOMPARE(xa.formats.at(1).intlFormat, QStringLiteral("NA"));
        QVERIFY(xa.formats.at(2).intlFormat.isEmpty());
        QVERIFY(xa.formats.at(2).leadingDigits.isEmpty());

        // An empty general description stands for any number of 3 to 15 digits; a
        // territory without the number types has empty patterns.
        const PhoneNumberTerritory xb = territoryOf(territories, QStringLiteral("XB"));
        QCOMPARE(xb.generalPattern, QStringLiteral("\\d{3,15}"));
        QVERIFY(xb.fixedLinePattern.isEmpty());
        QVERIFY(xb.formats.isEmpty());
    }

    // Each row names a country code, the leading digits that must follow it, the digits of a
    // number and the part that countryCodeAtFront should take from them.
    void countryCodeWithLeadingDigits_data()
    {
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QString>("leadingDigits");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "1" << "" << "12015550123" << "1";
        QTest::newRow("809") << "1" << "8[024]9" << "18092345678" << "1";
        QTest::newRow("829") << "1" << "8[024]9" << "18292345678" << "1";
        QTest::newRow("849") << "1" << "8[024]9" << "18492345678" << "1";
        // 8[024]9 accepts 809, 829 and 849. In 819 the middle digit is not in the class, so the
        // country code must not be taken even though the number starts with 1.
        QTest::newRow("819 is another territory") << "1" << "8[024]9" << "18192345678" << "";
        // The leading digits have to be present, so the country code by itself is not enough for a
        // match.
        QTest::newRow("country code alone") << "1" << "8[024]9" << "1" << "";
        // Every alternative stands behind the country code.
        QTest::newRow("262 then 262") << "262" << "262|69|8" << "262262123456" << "262";
        QTest::newRow("262 then 69") << "262" << "262|69|8" << "262691234567" << "262";
        QTest::newRow("69 without 262") << "262" << "262|69|8" << "691234567" << "";
        QTest::newRow("8 without 262") << "262" << "262|69|8" << "81234567" << "";
        QTest::newRow("63 without 262") << "262" << "269|63" << "631234567" << "";
    }

    void countryCodeWithLeadingDigits()
    {
        QFETCH(QString, countryCode);
        QFETCH(QString, leadingDigits);
        QFETCH(QString, digits);
        QFETCH(QString, expected);
        // If the alternatives were appended without grouping, 262 and 262|69|8 would become
        // 262262|69|8, and a number starting with 69 or 8 would match without its country code.
        const QString pattern = PhoneNumberMetadataReader::countryCodePattern(countryCode, leadingDigits);
        QCOMPARE(countryCodeAtFront(pattern, digits), expected);
    }

    void cleanPattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one line") << "[2-9]\\d{9}" << "[2-9]\\d{9}";
        // Line breaks and indentation must go because a regular expression matches them literally
        // by default. The two lines here become 2\d|3[0-4].
        QTest::newRow("indented lines") << "\n          2\\d|\n          3[0-4]\n        " << "2\\d|3[0-4]";
        QTest::newRow("blank lines") << "\n\n  1\n\n  2  \n" << "12";
        QTest::newRow("empty") << "" << "";
    }

    void cleanPattern()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PhoneNumberMetadataReader::cleanPattern(text), expected);
    }

    void lastTerritoryWithAnIdWins()
    {
        PhoneNumberMetadata::useSource(fixture(QStringLiteral("territories.xml")));
        PhoneNumberMetadata::load();
        const PhoneNumberMetadata::Table table = PhoneNumberMetadata::territories();
        // Five elements give four keys, and the comparison expects them in sorted order.
        QCOMPARE(table.keys(), (QStringList{"001", "XA", "XB", "XC"}));
        QCOMPARE(table.value(QStringLiteral("001")).countryCodePattern, QStringLiteral("979"));
    }

    void loadsOnlyOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("metadata.xml"));
        // Works on a copy, since the test deletes the file later and the fixture is needed by
        // other tests.
        QVERIFY(QFile::copy(fixture(QStringLiteral("territories.xml")), path));
        PhoneNumberMetadata::useSource(path);
        PhoneNumberMetadata::load();
        QCOMPARE(PhoneNumberMetadata::territories().size(), 4);

        // A second load does not read the source again: it is gone, and nothing changes.
        QVERIFY(QFile::remove(path));
        PhoneNumberMetadata::load();
        QCOMPARE(PhoneNumberMetadata::territories().size(), 4);
        // Building a number asks for the metadata too, so this shows that the lookup also works
        // from the table already in memory.
        QCOMPARE(PhoneNumber(QStringLiteral("+1 809 234 5678")).regionCode(), QStringLiteral("XA"));
    }

    // An empty number (an empty telephone field's, the login window's too) reads no
    // metadata; the first number with text and a validation do.
    void emptyNumberLoadsNothing()
    {
        PhoneNumberMetadata::useSource(fixture(QStringLiteral("territories.xml")));
        QVERIFY(PhoneNumber().isEmpty());
        QVERIFY(PhoneNumber(QStringLiteral("  ")).isEmpty());
        // Holds only if useSource drops the table of an earlier test and territories() does not
        // load by itself. The validation that follows then brings in the four entries.
        QVERIFY(PhoneNumberMetadata::territories().isEmpty());
        QCOMPARE(PhoneNumber::validate(QStringLiteral("+18092345678"), QString()), PhoneNumber::NoError);
        QCOMPARE(PhoneNumberMetadata::territories().size(), 4);
    }

    void missingMetadataIsRetried()
    {
        // The directory exists but the file does not yet, so the first load fails and the second
        // can succeed on the same path.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("metadata.xml"));
        PhoneNumberMetadata::useSource(path);

        // Has to be registered before the load that warns. Qt Test also fails the test if the
        // message never comes, so this checks the warning as well.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Phone metadata .* cannot be opened")));
        PhoneNumberMetadata::load();
        QVERIFY(PhoneNumberMetadata::territories().isEmpty());

        // useSource is not called again, so the retry comes from load alone: a failed attempt must
        // not count as loaded.
        QVERIFY(QFile::copy(fixture(QStringLiteral("territories.xml")), path));
        PhoneNumberMetadata::load();
        QCOMPARE(PhoneNumberMetadata::territories().size(), 4);
    }

    void numbersWithoutMetadata()
    {
        PhoneNumberMetadata::useSource(QStringLiteral("/nonexistent/PhoneNumberMetadata.xml"));
        // Every number built tries to load again.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be opened")));
        const PhoneNumber number(QStringLiteral("+1 (201) 555-0123"));
        QCOMPARE(number.internationalPrefix(), QStringLiteral("+"));
        QVERIFY(number.countryCode().isEmpty());
        QVERIFY(number.regionCode().isEmpty());
        // With no territories the country code cannot be split off, so the leading 1 stays in the
        // national number.
        QCOMPARE(number.nationalNumber(), QStringLiteral("12015550123"));
        // Starts as NoError so that the comparison below proves isValid wrote a reason.
        PhoneNumber::Error error = PhoneNumber::NoError;
        QVERIFY(!number.isValid(&error));
        QCOMPARE(error, PhoneNumber::WrongCountryCode);
        QVERIFY(!number.isTollFree());
        // Without a territory the text comes back as it was entered, brackets and hyphen included.
        QCOMPARE(number.formatted(), QStringLiteral("+1 (201) 555-0123"));
        QCOMPARE(PhoneNumber::validate(QStringLiteral("+12015550123"), QString()), PhoneNumber::WrongCountryCode);
        QCOMPARE(PhoneNumber::validate(QStringLiteral("+12015550123"), QStringLiteral("US")),
                 PhoneNumber::WrongCountryCode);
    }

    void brokenPatternsGiveVerdicts()
    {
        PhoneNumberMetadata::useSource(fixture(QStringLiteral("broken.xml")));
        PhoneNumber::initMetadata();

        // A territory whose patterns do not compile is no candidate.
        const PhoneNumber general(QStringLiteral("+99 1234"));
        PhoneNumber::Error error = PhoneNumber::NoError;
        QVERIFY(!general.isValid(&error));
        QCOMPARE(error, PhoneNumber::WrongCountryCode);
        QCOMPARE(general.formatted(), QStringLiteral("+99 1234"));
        // The same digits gave WrongCountryCode above, where the territory had to be found. With
        // the region named, its broken pattern is reported as InternalError instead.
        QCOMPARE(PhoneNumber::validate(QStringLiteral("991234"), QStringLiteral("XD")), PhoneNumber::InternalError);
        QCOMPARE(PhoneNumber::validate(QStringLiteral("981234567"), QStringLiteral("XE")),
                 PhoneNumber::InternalError);

        // XF and XG share a country code; XF's number types do not compile, so XG wins.
        const PhoneNumber shared(QStringLiteral("+97 212345"));
        QCOMPARE(shared.regionCode(), QStringLiteral("XG"));
        QVERIFY(shared.isValid());

        // A number only XF describes: a broken toll-free pattern is not toll-free, a
        // broken leading-digit pattern leaves its format out.
        const PhoneNumber broken(QStringLiteral("+97 812345"));
        QCOMPARE(broken.regionCode(), QStringLiteral("XF"));
        QVERIFY(!broken.isTollFree());
        // The national number 812345 is still grouped as 81 2345, so leaving out the broken format
        // must not stop the search for another one.
        QCOMPARE(broken.formatted(), QStringLiteral("+97 81 2345"));
    }

    void truncatedDocumentKeepsWhatWasRead()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Phone metadata ends early")));
        // A parse error must not discard the list: the territories read before it are returned,
        // including the one in progress.
        const QList<PhoneNumberTerritory> territories = readFixture(QStringLiteral("truncated.xml"));
        QStringList ids;
        for (const PhoneNumberTerritory& territory : territories)
            ids << territory.id;
        // XI was being read when the error came.
        QCOMPARE(ids, (QStringList{"XH", "XI"}));
        // Shows that XI keeps the fields completed before the error. The comparison of the ids
        // returns on failure, so index 1 exists here.
        QCOMPARE(territories.at(1).generalPattern, QStringLiteral("\\d{5}"));
    }

    void territoryWithoutTollFreePatternHasNoTollFreeNumbers()
    {
        PhoneNumberMetadata::useSource(fixture(QStringLiteral("territories.xml")));
        const PhoneNumber number(QStringLiteral("+1 809 234 5678"));
        QCOMPARE(number.regionCode(), QStringLiteral("XA"));
        QVERIFY(number.isValid());
        QVERIFY(!number.isTollFree());
        // The counterpart that keeps the check above meaningful: the same fixture does have
        // toll-free numbers under country code 1. 800 does not fit 8[024]9, so this number belongs
        // to a territory other than XA.
        QVERIFY(PhoneNumber(QStringLiteral("+1 800 234 5678")).isTollFree());
    }
};

NUVV_TEST_GUILESS_MAIN(TestPhoneNumberMetadata)
#include "tst_phonenumbermetadata.moc"
