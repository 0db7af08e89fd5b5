/*
 * Checks the texts that describe a machine: the tables that turn codes into names, the raw results
 * of WMI queries, the dump of a query and the lines WinInspect joins from them. A test fills a
 * FakeWmiProvider with answers stored under the query text, hands it to the code under test and
 * compares what comes back, so no real WMI service is involved. Failures are observed through
 * LogCapture, which has to exist before the call whose messages are counted. Slots with a _data
 * partner run once for each row.
 */
#include "logcapture.h"
#include "support/breakpad/fakewmiprovider.h"
#include "support/breakpad/nothingknown.h"
#include "testmain.h"

#include "bugrpt/win/machinetexts.h"
#include "bugrpt/win/wmi.h"
#include "bugrpt/win/wminametables.h"

#include <QTemporaryFile>

#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace {

using Pairs = WMI::Result;

// The bytes written to standard output while `work` runs.
template <typename Work>
QByteArray capturedStdout(Work work)
{
    // Redirects at descriptor level, so output is caught whether it goes through stdio or straight
    // to the descriptor.
    QTemporaryFile file;
    // A failure returns a message instead of an empty array, because a caller that expects no
    // output would otherwise pass.
    if (!file.open())
        return "cannot open a temporary file";
    // Text still buffered from before must go to the real output first, or it would end up in the
    // file.
    std::fflush(stdout);
    // The duplicate keeps the original output reachable after descriptor 1 has been pointed at the
    // file.
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    work();
    // Flushing has to come before the restore; text left in the buffer would otherwise reach the
    // real output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    // The restore made another copy of this descriptor, so without the close each call would leak
    // one.
    close(saved);
    // The duplicated descriptor shares its offset with the file, so after the writes it stands at
    // the end and reading would give nothing.
    file.seek(0);
    return file.readAll();
}

// A machine whose operating system reports `version`, with every item of the
// operating-system and processor texts answered.
std::shared_ptr<FakeWmiProvider> versionedMachine(const QString& version)
{
    // The query text is the key of each answer, so its spelling, including the mixed upper and
    // lower case, belongs to the query that it answers.
    auto fake = std::make_shared<FakeWmiProvider>();
    fake->answer("select version from win32_operatingsystem", "Version", version);
    // The blanks and the newline are deliberate: the expected texts hold a bare "Some OS", so the
    // value has to be trimmed on the way. The processor name below is padded for the same purpose.
    fake->answer("select Caption from Win32_OperatingSystem", "Caption", QStringLiteral("  Some OS \n"));
    // Answered for every version, so when the architecture is absent from a text, the version
    // caused it and not a gap in the answers.
    fake->answer("select OSArchitecture from Win32_OperatingSystem", "OSArchitecture", QStringLiteral("64-bit"));
    fake->answer("select OSLanguage from Win32_OperatingSystem", "OSLanguage", QStringLiteral("1033"));
    // Locale is hexadecimal text while OSLanguage is decimal: 0x0409 is 1033, so both lead to
    // "English - United States".
    fake->answer("select Locale from Win32_OperatingSystem", "Locale", QStringLiteral("0409"));
    fake->answer("select BuildNumber from Win32_OperatingSystem", "BuildNumber", QStringLiteral("9600"));
    // Major and minor come from two queries and are joined into one item, here "Service Pack:
    // 1.0".
    fake->answer("select ServicePackMajorVersion from Win32_OperatingSystem", "ServicePackMajorVersion",
                 QStringLiteral("1"));
    fake->answer("select ServicePackMinorVersion from Win32_OperatingSystem", "ServicePackMinorVersion",
                 QStringLiteral("0"));
    fake->answer("select Name from Win32_Processor", "Name", QStringLiteral(" CPU X "));
    // The expected texts show this value as "32Kb L1Cache", although the query filters on level 3.
    fake->answer("SELECT InstalledSize from Win32_CacheMemory where Level = 3", "InstalledSize", QStringLiteral("32"));
    fake->answer("select L2CacheSize from Win32_Processor", "L2CacheSize", QStringLiteral("256"));
    // As with the architecture, the L3 size is present for each version, so the version alone
    // decides whether it shows.
    fake->answer("select L3CacheSize from Win32_Processor", "L3CacheSize", QStringLiteral("6144"));
    fake->answer("SELECT Architecture from Win32_Processor", "Architecture", QStringLiteral("9"));
    fake->answer("select NumberOfCores from Win32_Processor", "NumberOfCores", QStringLiteral("4"));
    fake->answer("select NumberOfLogicalProcessors from Win32_Processor", "NumberOfLogicalProcessors",
                 QStringLiteral("8"));
    fake->answer("select DataWidth from Win32_Processor", "DataWidth", QStringLiteral("64"));
    return fake;
}

} // namespace

class TestWinInspect : public QObject
{
    Q_OBJECT

private slots:
    // The tables are called while the rows are built, and the test slot only compares strings.
    // Rows sit on both sides of the edges: a code outside a table has to give an empty string and
    // must not read past the table.
    void nameTables_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("chassis 1") << chassisTypeName(1) << "Other";
        QTest::newRow("chassis 9") << chassisTypeName(9) << "Laptop";
        QTest::newRow("chassis 24") << chassisTypeName(24) << "Sealed-Case PC";
        // 24 is the last chassis code with a name here; 25, 0 and -1 on the following rows fall
        // outside on either side.
        QTest::newRow("chassis 25") << chassisTypeName(25) << "";
        QTest::newRow("chassis 0") << chassisTypeName(0) << "";
        QTest::newRow("chassis -1") << chassisTypeName(-1) << "";
        QTest::newRow("availability 3") << availabilityName(3) << "Running";
        QTest::newRow("availability 17") << availabilityName(17) << "Power Save - Warning";
        QTest::newRow("availability 18") << availabilityName(18) << "";
        QTest::newRow("architecture 9") << processorArchitectureName(9) << "x64";
        QTest::newRow("architecture 0") << processorArchitectureName(0) << "x86";
        // A code can also be missing between known ones: 0 and 9 have names, 4 has none.
        QTest::newRow("architecture 4") << processorArchitectureName(4) << "";
        QTest::newRow("architecture 12") << processorArchitectureName(12) << "";
        QTest::newRow("language 1033") << osLanguageName(1033) << "English - United States";
        // The uneven spacing around the hyphen is part of the expected text, which is compared
        // character by character.
        QTest::newRow("language 4") << osLanguageName(4) << "Chinese (Simplified)- China";
        QTest::newRow("language 20490") << osLanguageName(20490) << "Spanish - Puerto Rico";
        QTest::newRow("language 1064") << osLanguageName(1064) << "";
        QTest::newRow("locale 0x0409") << localeName(0x0409) << "English - United States";
        // The two escaped bytes are the UTF-8 form of å. The second escape ends at the "l" because
        // that is no hexadecimal digit; a letter from a to f there would be read as part of it.
        QTest::newRow("locale 1044") << localeName(1044) << QString::fromUtf8("Norwegian (Bokm\xc3\xa5l)");
        QTest::newRow("locale 58380") << localeName(58380) << "French - North Africa";
        QTest::newRow("locale 1") << localeName(1) << "";
    }

    void nameTables()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(name, expected);
    }

    void valueTextsByType()
    {
        // Two objects are flattened into one ordered list of pairs. "Text" occurs in both and has
        // to appear twice, so the result cannot be replaced by a map keyed by property name.
        auto fake = std::make_shared<FakeWmiProvider>();
        fake->answers.insert("SELECT * from Things",
                             {{{"Text", QStringLiteral("abc")},
                               {"Null", QVariant()},
                               {"Strings", QStringList{"x", "y", "z"}},
                               {"Numbers", QVariantList{3, 10, -1}},
                               {"Flag", true}},
                              {{"Text", QStringLiteral("second")}}});
        WMI wmi("ROOT\\CIMV2", fake);
        // Each list element gets a blank in front, which is why list texts start with one. Numbers
        // are written as unsigned 32-bit values, so -1 becomes 4294967295, that is 2^32 - 1. A
        // null and a boolean both give an empty text, but their pairs stay in the list.
        const Pairs expected = {{"Text", "abc"},
                                {"Null", ""},
                                {"Strings", " x y z"},
                                {"Numbers", " 3 10 4294967295"},
                                {"Flag", ""},
                                {"Text", "second"}};
        QCOMPARE(wmi.runQuery("SELECT * from Things", false), expected);
    }

    void echoWritesPropertiesAndObjectBreaks()
    {
        // The echo on standard output and the returned dump come from the same query but differ in
        // format, so one object carries a null, an empty string and both kinds of list.
        auto fake = std::make_shared<FakeWmiProvider>();
        fake->answers.insert("SELECT * from Win32_SoundDevice",
                             {{{"Name", QStringLiteral("Card")},
                               {"Null", QVariant()},
                               {"Empty", QStringLiteral("")},
                               {"Strings", QStringList{"x", "y"}},
                               {"Numbers", QVariantList{3, 10}}},
                              {{"Name", QStringLiteral("Other")}}});
        QString dump;
        // The lambda stores the dump by reference, so a single call yields both the echoed bytes
        // and the returned text.
        const QByteArray echoed =
            capturedStdout([&] { dump = dumpQuery("SELECT * from Win32_SoundDevice", true, fake); });
        // The echo skips the null but keeps the empty string as "Empty: ". It puts a blank after
        // each list element, where the dump puts one before it, and ends each object with an empty
        // line.
        QCOMPARE(echoed, QByteArray("Name: Card\nEmpty: \nStrings: x y \nNumbers: 3 10 \n\nName: Other\n\n"));
        // Empty values stay out of the dump; objects follow one another without a break.
        QCOMPARE(dump, QStringLiteral("Name: Card\nStrings:  x y\nNumbers:  3 10\nName: Other"));

        // The same query with the flag off has to print nothing; its returned dump is not looked
        // at here.
        const QByteArray quiet = capturedStdout([&] { dumpQuery("SELECT * from Win32_SoundDevice", false, fake); });
        QCOMPARE(quiet, QByteArray());
    }

    void failingStepsThrowAndWarn_data()
    {
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("warning");

        // Both texts hold the same code. -2147023174 is 0x800706ba read as a signed 32-bit number;
        // the warning shows it widened to 64 bits, where the sign fills the upper half with
        // ffffffff.
        QTest::newRow("connection") << true << "Could not connect to WMI Server. Error code -2147023174"
                                    << "warning: Could not connect to WMI Server. Error code ffffffff800706ba";
        // Here the connection works, but no answer is registered for the query, so the failure
        // comes from the query step.
        QTest::newRow("unknown query") << false << "WMI query failed. Error code -2147217385"
                                       << "warning: WMI query failed. Error code ffffffff80041017";
    }

    void failingStepsThrowAndWarn()
    {
        QFETCH(bool, unavailable);
        QFETCH(QString, error);
        QFETCH(QString, warning);

        // The WMI layer reports a failure twice: as one logged warning and as a runtime_error
        // whose text carries the decimal code.
        auto fake = std::make_shared<FakeWmiProvider>();
        fake->unavailable = unavailable;
        NuvvTest::LogCapture log;
        QString thrown;
        // Construction and query share the block because the two rows fail at different steps. If
        // nothing is thrown, the string stays empty and the comparison fails.
        try {
            WMI wmi("ROOT\\CIMV2", fake);
            wmi.runQuery("SELECT Nothing from Anywhere", false);
        } catch (const std::runtime_error& e) {
            thrown = QString::fromUtf8(e.what());
        }
        QCOMPARE(thrown, error);
        QCOMPARE(log.messages(), QStringList{warning});
    }

    void failedQueryIsLoggedOnceEachAndGivesEmpty()
    {
        // WinInspect turns the exception of the WMI layer into an empty result, and the failure
        // leaves two messages: the warning of the lower layer, then a critical one that names the
        // function.
        auto fake = std::make_shared<FakeWmiProvider>();
        fake->unavailable = true;
        WinInspect inspect(fake);
        NuvvTest::LogCapture log;
        QCOMPARE(inspect.runSingleResultQuery("select Name from Win32_Processor", false), QString());
        // The list is copied before the further calls below, which fail as well, so the count of
        // two belongs to a single failed query.
        const QStringList messages = log.messages();
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages.at(0).startsWith("warning: Could not connect to WMI Server."));
        // The function's signature is the compiler's spelling of it.
        QVERIFY2(messages.at(1).startsWith("critical: QString WinInspect::runSingleResultQuery(")
                     && messages.at(1).endsWith(", bool) const Runtime Error intercepted: "
                                                "Could not connect to WMI Server. Error code -2147023174"),
                 qPrintable(messages.at(1)));
        // The list query and the free function dumpQuery must not let the exception out either; a
        // throw here would end the test.
        QCOMPARE(inspect.runStrListQuery("select Name from Win32_Processor", false), QStringList());
        QCOMPARE(dumpQuery("SELECT * from Win32_PnPEntity", false, fake), QString());
    }

    void emptyAndNullResults()
    {
        auto fake = std::make_shared<FakeWmiProvider>();
        // An answer without objects is a successful query with nothing in it, unlike a query
        // without an answer, which fails.
        fake->answers.insert("SELECT Name from None", {});
        fake->answers.insert("SELECT Name from Some", {{{"Name", QVariant()}}, {{"Name", QStringLiteral("b")}}});
        WinInspect inspect(fake);

        QCOMPARE(inspect.runSingleResultQuery("SELECT Name from None", false), QString());
        QCOMPARE(inspect.runStrListQuery("SELECT Name from None", false), QStringList());
        QCOMPARE(dumpQuery("SELECT Name from None", false, fake), QString());

        // The single result is the first value even when that is null; the "b" of the second
        // object must not be picked instead. The list keeps the null as an empty entry, so
        // positions still match the objects, while the dump leaves it out.
        QCOMPARE(inspect.runSingleResultQuery("SELECT Name from Some", false), QString());
        QCOMPARE(inspect.runStrListQuery("SELECT Name from Some", false), (QStringList{"", "b"}));
        QCOMPARE(dumpQuery("SELECT Name from Some", false, fake), QStringLiteral("Name: b"));
    }

    void versionSixAddsArchitectureAndL3_data()
    {
        // The leading number of the version decides: with 6 the system text gains the architecture
        // and the processor text gains the L3 cache, with 10 or 5 neither appears.
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("operatingSystem");
        QTest::addColumn<QString>("processor");

        const QString tail = ", OS Language: English - United States, Locale: English - United States, Build: 9600, "
                             "Service Pack: 1.0";
        // The plus binds tighter than the stream operator, so the shared tail is joined to the
        // text before the value goes into its column.
        QTest::newRow("Windows 10") << "10.0.17134" << "Some OS, Version: 10.0.17134" + tail
                                    << "CPU X, 32Kb L1Cache, 256Kb L2Cache, x64, 4 Core(s), 8 Logical Core(s), 64-bit";
        QTest::newRow("Windows 8.1") << "6.3.9600" << "Some OS, 64-bit, Version: 6.3.9600" + tail
                                     << "CPU X, 32Kb L1Cache, 256Kb L2Cache, 6144Kb L3Cache, x64, 4 Core(s), "
                                        "8 Logical Core(s), 64-bit";
        QTest::newRow("Windows 7") << "6.1.7601" << "Some OS, 64-bit, Version: 6.1.7601" + tail
                                   << "CPU X, 32Kb L1Cache, 256Kb L2Cache, 6144Kb L3Cache, x64, 4 Core(s), "
                                      "8 Logical Core(s), 64-bit";
        // The suffix after the numbers must not disturb the reading of the version:
        // "6.1.0-13-amd64" counts as a 6, just like "6.1.7601".
        QTest::newRow("kernel 6.1") << "6.1.0-13-amd64" << "Some OS, 64-bit, Version: 6.1.0-13-amd64" + tail
                                    << "CPU X, 32Kb L1Cache, 256Kb L2Cache, 6144Kb L3Cache, x64, 4 Core(s), "
                                       "8 Logical Core(s), 64-bit";
        QTest::newRow("kernel 5.10") << "5.10.0-26-amd64" << "Some OS, Version: 5.10.0-26-amd64" + tail
                                     << "CPU X, 32Kb L1Cache, 256Kb L2Cache, x64, 4 Core(s), 8 Logical Core(s), 64-bit";
    }

    void versionSixAddsArchitectureAndL3()
    {
        QFETCH(QString, version);
        QFETCH(QString, operatingSystem);
        QFETCH(QString, processor);

        // Both texts are taken from one inspector, since the same version check steers the system
        // text and the processor text.
        WinInspect inspect(versionedMachine(version));
        QCOMPARE(inspect.runOperatingSystemQuery(), operatingSystem);
        QCOMPARE(inspect.runProcessorQuery(), processor);
    }

    void architectureItem_data()
    {
        // The column is a QVariant so that a row can hold a true null, which a string column could
        // not tell from an empty text.
        QTest::addColumn<QVariant>("architecture");
        QTest::addColumn<QString>("item");

        // The item includes its separators. When no name is known, a single ", " has to remain
        // between the L2 cache and the cores.
        QTest::newRow("x64") << QVariant("9") << ", x64, ";
        QTest::newRow("x86") << QVariant("0") << ", x86, ";
        QTest::newRow("ARM64, not in the table") << QVariant("12") << ", ";
        // A value that is missing is no x86 processor.
        QTest::newRow("null") << QVariant() << ", ";
        // Text that is no number converts to 0 in Qt, and 0 is the code of x86, so the success of
        // the conversion has to be checked as well as its value.
        QTest::newRow("not a number") << QVariant("x") << ", ";
    }

    void architectureItem()
    {
        QFETCH(QVariant, architecture);
        QFETCH(QString, item);

        // Version 10 keeps the L3 cache out of the text; with a 6 it would stand between "L2Cache"
        // and the architecture, and the search below would fail.
        auto fake = versionedMachine("10.0.19045");
        // This answer has to replace the "9" that versionedMachine gave for the same query.
        fake->answer("SELECT Architecture from Win32_Processor", "Architecture", architecture);
        const QString text = WinInspect(fake).runProcessorQuery();
        QVERIFY2(text.contains("L2Cache" + item + "4 Core(s)"), qPrintable(text));
    }

    void localeAndLanguageItems_data()
    {
        QTest::addColumn<QVariant>("language");
        QTest::addColumn<QVariant>("locale");
        QTest::addColumn<QString>("items");

        // The locale text has to be read as hexadecimal: "0409" taken as decimal would be 409 and
        // miss the entry.
        QTest::newRow("US English") << QVariant("1033") << QVariant("0409")
                                    << "OS Language: English - United States, Locale: English - United States, ";
        // 0x0c0a is 3082, so both values carry the same number, yet the language table and the
        // locale table name it differently. The two tables cannot be merged.
        QTest::newRow("Spanish, modern sort") << QVariant("3082") << QVariant("0c0a")
                                              << "OS Language: Spanish - International Sort, "
                                                 "Locale: Spanish - Spain (Modern Sort), ";
        // Names the machine does not give are left out with their labels.
        QTest::newRow("not in the tables") << QVariant("77") << QVariant("0001") << "";
        QTest::newRow("not numbers") << QVariant("en") << QVariant("zz") << "";
        QTest::newRow("null") << QVariant() << QVariant() << "";
    }

    void localeAndLanguageItems()
    {
        QFETCH(QVariant, language);
        QFETCH(QVariant, locale);
        QFETCH(QString, items);

        auto fake = versionedMachine("10.0.19045");
        fake->answer("select OSLanguage from Win32_OperatingSystem", "OSLanguage", language);
        fake->answer("select Locale from Win32_OperatingSystem", "Locale", locale);
        const QString text = WinInspect(fake).runOperatingSystemQuery();
        // The items are searched for between version and build, so an empty string demands that
        // the build follows the version directly, with no label or extra comma.
        QVERIFY2(text.contains("Version: 10.0.19045, " + items + "Build: "), qPrintable(text));
    }

    void makeModelAndChassis_data()
    {
        QTest::addColumn<QVariant>("chassis");
        QTest::addColumn<QString>("text");

        // The chassis property is a list. One code gives a name, but the list 3, 10 gives none,
        // although each of its codes is within the range of the table.
        QTest::newRow("laptop") << QVariant(QVariantList{9}) << "Maker, Model 1, Laptop";
        QTest::newRow("unknown code") << QVariant(QVariantList{25}) << "Maker, Model 1";
        QTest::newRow("several codes") << QVariant(QVariantList{3, 10}) << "Maker, Model 1";
        QTest::newRow("null") << QVariant() << "Maker, Model 1";
    }

    void makeModelAndChassis()
    {
        QFETCH(QVariant, chassis);
        QFETCH(QString, text);

        auto fake = std::make_shared<FakeWmiProvider>();
        fake->answer("SELECT Manufacturer from Win32_ComputerSystem", "Manufacturer", QStringLiteral("Maker"));
        fake->answer("SELECT Model from Win32_ComputerSystem", "Model", QStringLiteral("Model 1"));
        fake->answer("SELECT ChassisTypes from Win32_SystemEnclosure", "ChassisTypes", chassis);
        QCOMPARE(WinInspect(fake).runComputerMakeAndModelQuery(), text);
    }

    void totalMemoryInWholeGigabytes_data()
    {
        QTest::addColumn<QVariant>("bytes");
        QTest::addColumn<QString>("text");

        // The size is divided by 2^30 and rounded to the nearest whole number: 17179869184 /
        // 1073741824 is 16, and 8482560410 gives about 7.9, shown as 8.
        QTest::newRow("16 GiB") << QVariant("17179869184") << "16 Gb";
        QTest::newRow("7.9 GiB") << QVariant("8482560410") << "8 Gb";
        QTest::newRow("half rounds up") << QVariant("536870912") << "1 Gb";
        // One byte below half a unit rounds down. The size is known, so "0 Gb" is shown, in
        // contrast to the empty text of an unknown size.
        QTest::newRow("just under half") << QVariant("536870911") << "0 Gb";
        // No size the machine told: no text.
        QTest::newRow("empty") << QVariant("") << "";
        QTest::newRow("null") << QVariant() << "";
        QTest::newRow("not a number") << QVariant("lots") << "";
        QTest::newRow("negative") << QVariant("-17179869184") << "";
        // 1e999 is beyond the range of a double. The 1e300 of the next row fits a double, but its
        // count of gigabytes would overflow an integer, so both need a check before the
        // conversion.
        QTest::newRow("infinite") << QVariant("1e999") << "";
        QTest::newRow("absurd") << QVariant("1e300") << "";
    }

    void totalMemoryInWholeGigabytes()
    {
        QFETCH(QVariant, bytes);
        QFETCH(QString, text);

        auto fake = std::make_shared<FakeWmiProvider>();
        fake->answer("SELECT TotalPhysicalMemory from Win32_ComputerSystem", "TotalPhysicalMemory", bytes);
        WinInspect inspect(fake);
        // The memory text is read through the full run, where it is entry 5 of the results. The
        // other queries have no answer here, and their failure must not stop the run.
        inspect.runAllQueries();
        QCOMPARE(inspect.results().value(5), text);
    }

    void networkAdapterPairs_data()
    {
        QTest::addColumn<QVector<WmiObject>>("objects");
        QTest::addColumn<QString>("text");

        // Values are paired by position, so the availability has to stand before the name, in the
        // order in which the query asks for them.
        const WmiObject running{{"Availability", QStringLiteral("3")}, {"Name", QStringLiteral("eth0")}};
        const WmiObject offLine{{"Availability", QStringLiteral("8")}, {"Name", QStringLiteral("wlan0")}};
        QTest::newRow("two adapters") << QVector<WmiObject>{running, offLine} << "eth0: Running\nwlan0: Off Line";
        // The values are flattened to "3", "eth0", "3" and read in twos; the third has no partner
        // and gives no line.
        QTest::newRow("odd count drops the last value")
            << QVector<WmiObject>{running, {{"Availability", QStringLiteral("3")}}} << "eth0: Running";
        // A null still takes its place as an empty value. If it were dropped, the name would slip
        // into the position of the availability.
        QTest::newRow("null availability")
            << QVector<WmiObject>{{{"Availability", QVariant()}, {"Name", QStringLiteral("tap0")}}} << "tap0: ";
        QTest::newRow("availability outside the table")
            << QVector<WmiObject>{{{"Availability", QStringLiteral("99")}, {"Name", QStringLiteral("tap0")}}}
            << "tap0: ";
        QTest::newRow("none") << QVector<WmiObject>{} << "";
    }

    void networkAdapterPairs()
    {
        QFETCH(QVector<WmiObject>, objects);
        QFETCH(QString, text);

        auto fake = std::make_shared<FakeWmiProvider>();
        fake->answers.insert("SELECT Availability, Name from Win32_NetworkAdapter", objects);
        QCOMPARE(WinInspect(fake).runNetworkAdapterDetailsQuery(), text);
    }

    void networkConfigurationLines()
    {
        // The work is done in two steps: the first query lists the indexes, then each property of
        // each index is asked for in a query of its own.
        auto fake = std::make_shared<FakeWmiProvider>();
        fake->answers.insert("SELECT Index from Win32_NetworkAdapterConfiguration where DNSHostName is not null",
                             {{{"Index", QStringLiteral("2")}}, {{"Index", QStringLiteral("5")}},
                              {{"Index", QStringLiteral("7")}}});
        const QByteArray prefix = "Select %1 from Win32_NetworkAdapterConfiguration where Index = ";
        // Builds one such query, for example "Select Caption from
        // Win32_NetworkAdapterConfiguration where Index = 2", and registers the value under the
        // same property name.
        auto answer = [&](const char* property, const char* index, const QVariant& value) {
            fake->answer(QByteArray(prefix).replace("%1", property) + index, property, value);
        };
        answer("Caption", "2", QStringLiteral("eth0"));
        answer("DefaultIPGateway", "2", QStringList{"10.0.0.1"});
        answer("DHCPServer", "2", QStringLiteral("10.0.0.1"));
        answer("DNSDomain", "2", QStringLiteral("lan"));
        answer("DNSHostName", "2", QStringLiteral("box"));
        answer("IPAddress", "2", QStringList{"10.0.0.5", "fe80::1"});
        answer("IPSubnet", "2", QStringList{"255.255.255.0", "64"});
        // Index 5 has a host name only; index 7 has nothing at all and gives no line.
        answer("DNSHostName", "5", QStringLiteral("box"));

        // The double blanks after Gateway, IP and Subnet come from list values, whose texts begin
        // with a blank; single values have just one. Nothing follows the line of index 5, so index
        // 7 must not leave a line break behind.
        QCOMPARE(WinInspect(fake).runNetworkConfigurationsQuery(),
                 QStringLiteral("eth0, Gateway  10.0.0.1, DHCPServer 10.0.0.1, DSNDomain lan, DNSHostName box, "
                                "IP  10.0.0.5 fe80::1, Subnet  255.255.255.0 64\nDNSHostName box"));
    }

    // A machine that tells only part of the values: what it tells, joined, and no label,
    // unit or separator for what it does not.
    void partlyKnownMachineLeavesGapsOut()
    {
        auto fake = std::make_shared<FakeWmiProvider>();
        fake->answer("SELECT Model from Win32_ComputerSystem", "Model", QStringLiteral("Model 1"));
        // A version with a leading 6 makes the architecture and the L3 cache eligible too; both
        // are unanswered here and have to vanish without a trace.
        fake->answer("select version from win32_operatingsystem", "Version", QStringLiteral("6.1.0-13-amd64"));
        fake->answer("select Caption from Win32_OperatingSystem", "Caption", QStringLiteral("Some OS"));
        // Only the major number is known, and half a service pack is not shown: the expected
        // system text ends with the version.
        fake->answer("select ServicePackMajorVersion from Win32_OperatingSystem", "ServicePackMajorVersion",
                     QStringLiteral("1"));
        fake->answer("select Name from Win32_Processor", "Name", QStringLiteral("CPU X"));
        fake->answer("select L2CacheSize from Win32_Processor", "L2CacheSize", QStringLiteral("256"));
        fake->answer("select NumberOfCores from Win32_Processor", "NumberOfCores", QStringLiteral("4"));
        fake->answer("select SerialNumber from Win32_BaseBoard", "SerialNumber", QStringLiteral("S-1"));
        fake->answer("SELECT Name from Win32_BIOS", "Name", QStringLiteral("BIOS 2"));
        WinInspect inspect(fake);
        inspect.runAllQueries();
        const QStringList texts = inspect.results();
        // The positions are fixed: make and model, operating system, processor, base board, BIOS,
        // memory. A reader of the results depends on this order.
        QCOMPARE(texts.at(0), QStringLiteral("Model 1"));
        QCOMPARE(texts.at(1), QStringLiteral("Some OS, Version: 6.1.0-13-amd64"));
        QCOMPARE(texts.at(2), QStringLiteral("CPU X, 256Kb L2Cache, 4 Core(s)"));
        QCOMPARE(texts.at(3), QStringLiteral("Serial Number: S-1"));
        QCOMPARE(texts.at(4), QStringLiteral("BIOS 2"));
        QCOMPARE(texts.at(5), QString());
    }

    void unavailableWmiGivesNoText()
    {
        auto fake = std::make_shared<FakeWmiProvider>();
        fake->unavailable = true;
        WinInspect inspect(fake);
        NuvvTest::LogCapture log;
        inspect.runAllQueries();

        // With no connection at all, the full run still has to finish and give the same texts as a
        // machine about which nothing is known.
        QCOMPARE(inspect.results(), textsWhenNothingIsKnown());

        int warnings = 0;
        int criticals = 0;
        for (const QString& message : log.messages()) {
            // A bool counts as 0 or 1 in the sum, so each message raises at most one of the
            // counters.
            warnings += message.startsWith("warning: ");
            criticals += message.startsWith("critical: ");
        }
        // Each failed query leaves one warning and one critical message, so the counts have to
        // match. The lower bound that follows keeps 0 against 0 from passing and still lets
        // queries be added.
        QCOMPARE(warnings, criticals);
        QVERIFY(warnings >= 28);
    }
};

// The Q_OBJECT class is declared in a .cpp, so the moc include after this line has to supply its
// meta-object code; without it the program does not link.
NUVV_TEST_GUILESS_MAIN(TestWinInspect)
#include "tst_machinetexts.moc"
