/*
 * Tests the matching of graphics adapters against the two bundled JSON lists, and the small rules
 * that matching is built from. The first tests cover version parsing and comparison, driver dates,
 * multi-GPU styles and operating system conditions one at a time. The list tests then build an
 * adapter from made-up driver values, match it against a whole list, and compare the resulting id
 * and feature pairs in order. Broken or missing lists must give no matches, and the last tests
 * turn matched features into a bit mask and read the disabled state from it. The bundled lists are
 * Qt resources, so they have to be registered before the first list is read.
 */
#include "testmain.h"
#include "util/gpuconditions.h"
#include "util/gpucontrollist.h"

#include <QJsonDocument>

// Lets QVector<int> be used as a column type in the version tables below.
Q_DECLARE_METATYPE(QVector<int>)

// Initialised by the library on first use of GpuInfo; these tests read the lists directly.
static void initResources()
{
    // The macro declares an external function, which would end up in the wrong namespace if
    // expanded inside one, so this helper has to stay outside the anonymous namespace below.
    Q_INIT_RESOURCE(gpu_control_lists);
}

namespace {

// The leading colon marks a path in the compiled-in resources, which can be opened only once
// initResources has run.
const QString kSoftware = QStringLiteral(":/nuvv_shared/util/resources/software_rendering_list.json");
const QString kDriverBugs = QStringLiteral(":/nuvv_shared/util/resources/gpu_driver_bug_list.json");

QJsonObject object(const char* json)
{
    // Text that is not valid JSON, or not an object at the top level, becomes an empty object. A
    // typing mistake in a condition below would therefore read as "no condition" and not raise an
    // error.
    return QJsonDocument::fromJson(json).object();
}

// "id:feature" per match, for compact expectations.
QStringList matches(const QString& list, const QString& osType, const QString& osVersion,
                    const DisplayAdapter& adapter)
{
    QStringList result;
    const QVariantList found = GpuControlList::fromFile(list).match(osType, osVersion, adapter);
    // One list entry can contribute several items, one per feature, and the order of the matches
    // is kept, so expectations must list them in the same order.
    for (const QVariant& item : found) {
        const QVariantMap map = item.toMap();
        result.append(QStringLiteral("%1:%2").arg(map.value("id").toInt()).arg(map.value("feature").toString()));
    }
    return result;
}

} // namespace

class TestGpuControlLists : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the other tests, which makes the resource files
    // available to all of them.
    void initTestCase() { initResources(); }

    void parseVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<int>>("numbers");

        // Empty text parses to a single 0 and not to an empty list, which is why a missing driver
        // version later counts as lower than real ones.
        QTest::newRow("empty") << "" << QVector<int>{0};
        QTest::newRow("one part") << "7" << QVector<int>{7};
        QTest::newRow("driver") << "8.17.12.5729" << QVector<int>{8, 17, 12, 5729};
        // Empty or non-numeric parts become 0 but keep their place, so the numbers after them do
        // not shift: "1..2" gives 1, 0, 2.
        QTest::newRow("empty part kept") << "1..2" << QVector<int>{1, 0, 2};
        QTest::newRow("not a number") << "a.3" << QVector<int>{0, 3};
    }

    void parseVersion()
    {
        QFETCH(QString, text);
        QFETCH(QVector<int>, numbers);
        QCOMPARE(gpu::parseVersion(text), numbers);
    }

    void compareVersions_data()
    {
        QTest::addColumn<QVector<int>>("a");
        QTest::addColumn<QVector<int>>("b");
        QTest::addColumn<int>("order");

        QTest::newRow("equal") << QVector<int>{6, 1} << QVector<int>{6, 1} << 0;
        // The shorter version is treated as if filled up with zeros, so a trailing 0 makes no
        // difference.
        QTest::newRow("padded equal") << QVector<int>{8, 15, 11, 8593, 0} << QVector<int>{8, 15, 11, 8593} << 0;
        QTest::newRow("first part decides") << QVector<int>{10, 0} << QVector<int>{6, 3} << 1;
        QTest::newRow("later part") << QVector<int>{6, 1} << QVector<int>{6, 3} << -1;
        QTest::newRow("longer is larger") << QVector<int>{8, 16, 0, 1} << QVector<int>{8, 16} << 1;
        // 783 is less than 1090 as a number, though as text "783" would sort after "1090".
        QTest::newRow("numeric not textual") << QVector<int>{9, 18, 13, 783} << QVector<int>{9, 18, 13, 1090} << -1;
    }

    void compareVersions()
    {
        QFETCH(QVector<int>, a);
        QFETCH(QVector<int>, b);
        QFETCH(int, order);
        // The result is compared exactly, so the function has to return -1, 0 or 1 and not just a
        // value with the right sign.
        QCOMPARE(gpu::compareVersions(a, b), order);
    }

    void versionMatches_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("result");

        // An empty condition object places no limit on the version and so matches.
        QTest::newRow("no condition") << "1.2" << "{}" << true;
        // The "any" operator ignores its value: the empty version would not equal 5, yet the row
        // matches.
        QTest::newRow("any") << "" << R"({"op":"any","value":"5"})" << true;
        QTest::newRow("less") << "6.9" << R"({"op":"<","value":"7"})" << true;
        QTest::newRow("less, equal") << "7.0" << R"({"op":"<","value":"7"})" << false;
        QTest::newRow("empty is zero") << "" << R"({"op":"<","value":"7"})" << true;
        QTest::newRow("less or equal") << "6.3" << R"({"op":"<=","value":"6.3"})" << true;
        QTest::newRow("greater") << "10.0" << R"({"op":">","value":"6.3"})" << true;
        QTest::newRow("greater, equal") << "6.3" << R"({"op":">","value":"6.3"})" << false;
        QTest::newRow("greater or equal") << "6.0" << R"({"op":">=","value":"6.0"})" << true;
        QTest::newRow("equal padded") << "8.15.11.8593.0" << R"({"op":"=","value":"8.15.11.8593"})" << true;
        // An operator that is not recognised, or is missing, falls back to equality with zero
        // filling, so 5 matches 5.0 here while 5.1 fails in the next row.
        QTest::newRow("unknown op is equality") << "5" << R"({"op":"~","value":"5.0"})" << true;
        QTest::newRow("missing op is equality") << "5.1" << R"({"value":"5.0"})" << false;
        // Both ends of a range belong to it. These four rows test each end and the nearest version
        // outside it: 5729 and 8026 match, 5728 and 8027 do not.
        QTest::newRow("between, lower end") << "8.17.12.5729" << R"({"op":"between","value":"8.17.12.5729","value2":"8.17.12.8026"})" << true;
        QTest::newRow("between, upper end") << "8.17.12.8026" << R"({"op":"between","value":"8.17.12.5729","value2":"8.17.12.8026"})" << true;
        QTest::newRow("between, above") << "8.17.12.8027" << R"({"op":"between","value":"8.17.12.5729","value2":"8.17.12.8026"})" << false;
        QTest::newRow("between, below") << "8.17.12.5728" << R"({"op":"between","value":"8.17.12.5729","value2":"8.17.12.8026"})" << false;
    }

    void versionMatches()
    {
        QFETCH(QString, version);
        QFETCH(QString, condition);
        QFETCH(bool, result);
        // The temporary byte array from toUtf8 lives until the end of the whole expression, so the
        // pointer passed to object stays valid while the JSON is parsed.
        QCOMPARE(gpu::versionMatches(version, object(condition.toUtf8())), result);
    }

    void driverDateMatches_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("before2009");

        // Dates are written month-day-year but are compared with the year first, so the last day
        // of 2008 is below 2009.1 although its month is 12.
        QTest::newRow("last day of 2008") << "12-31-2008" << true;
        // The first of January 2009 is not below 2009.1, which makes it the earliest day that no
        // longer matches.
        QTest::newRow("first day of 2009") << "1-1-2009" << false;
        QTest::newRow("mid 2006") << "6-21-2006" << true;
        // A missing date counts as older than any real limit, so drivers without a date match
        // "before" conditions.
        QTest::newRow("missing date") << "" << true;
        // The extra text makes the year unreadable, and the date then counts as old even though
        // 2016 appears in it.
        QTest::newRow("trailing text spoils the year") << "6-21-2016-x" << true;
        QTest::newRow("recent") << "3-14-2018" << false;
    }

    void driverDateMatches()
    {
        QFETCH(QString, date);
        QFETCH(bool, before2009);
        QCOMPARE(gpu::driverDateMatches(date, object(R"({"op":"<","value":"2009.1"})")), before2009);
    }

    void multiGpuStyle()
    {
        DisplayAdapter plain("PCI\\VEN_1002&DEV_6779");
        DisplayAdapter switchable("PCI\\VEN_1002&DEV_6779");
        // Both adapters share one identifier, so only the added AMD information can explain why
        // their results differ below.
        switchable.addAmdInfo({{"iBusNumber", 1}});

        // An empty style means the entry sets no such condition, and an ordinary adapter passes.
        QVERIFY(gpu::multiGpuStyleMatches(plain, QString()));
        QVERIFY(!gpu::multiGpuStyleMatches(plain, "amd_switchable"));
        QVERIFY(gpu::multiGpuStyleMatches(switchable, "amd_switchable"));
        QVERIFY(gpu::multiGpuStyleMatches(switchable, "amd_switchable_discrete"));
        // Style names are case sensitive, and a style that is not known matches nothing.
        QVERIFY(!gpu::multiGpuStyleMatches(switchable, "AMD_switchable"));
        QVERIFY(!gpu::multiGpuStyleMatches(switchable, "optimus"));
    }

    void matchesOs_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("osType");
        QTest::addColumn<QString>("osVersion");
        QTest::addColumn<bool>("result");

        QTest::newRow("no condition") << "{}" << "linux" << "6.1" << true;
        QTest::newRow("any") << R"({"type":"any"})" << "linux" << "6.1" << true;
        QTest::newRow("windows entry on linux") << R"({"type":"win"})" << "linux" << "6.1" << false;
        QTest::newRow("windows entry on windows") << R"({"type":"win"})" << "win" << "10.0" << true;
        // A type that is neither "any" nor the current system fails the entry instead of being
        // ignored.
        QTest::newRow("unknown type") << R"({"type":"macosx"})" << "win" << "10.0" << false;
        QTest::newRow("version holds") << R"({"type":"win","version":{"op":"<=","value":"6.3"}})" << "win" << "6.3" << true;
        // Versions are compared as numbers here too: 10.0 is above 6.3, so the entry does not
        // apply to Windows 10.
        QTest::newRow("version fails") << R"({"type":"win","version":{"op":"<=","value":"6.3"}})" << "win" << "10.0" << false;
        // The type "any" does not switch off the version check: 6.1 is below 99, so the condition
        // fails.
        QTest::newRow("any with version") << R"({"type":"any","version":{"op":">=","value":"99"}})" << "linux" << "6.1" << false;
    }

    void matchesOs()
    {
        QFETCH(QString, condition);
        QFETCH(QString, osType);
        QFETCH(QString, osVersion);
        QFETCH(bool, result);
        QCOMPARE(GpuControlList::matchesOs(object(condition.toUtf8()), osType, osVersion), result);
    }

    // Every entry of both lists, with adapters and Windows versions made up to hit or
    // just miss it. Dates after 2011 keep entries 12 (software) and 87 (driver bugs) quiet.
    void listEntries_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("osType");
        QTest::addColumn<QString>("osVersion");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("driverVersion");
        QTest::addColumn<QString>("driverDate");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("amdSwitchable");
        QTest::addColumn<QStringList>("expected");

        // This identifier differs from the other NVIDIA one in its device id, 0324, which is what
        // triggers entry 8 in the rows below.
        const QString nvidia0324 = "PCI\\VEN_10DE&DEV_0324&SUBSYS_00000000&REV_A1";
        const QString nvidia = "PCI\\VEN_10DE&DEV_1C82&SUBSYS_85A61043&REV_A1";
        const QString intel = "PCI\\VEN_8086&DEV_0416&SUBSYS_221017AA&REV_06";
        const QString amd = "PCI\\VEN_1002&DEV_6779&SUBSYS_00000000&REV_00";
        const QString recent = "3-14-2018";

        // Software rendering list.
        QTest::newRow("8 any os") << kSoftware << "linux" << "6.1" << nvidia0324 << "30.0" << recent << "nouveau" << false << QStringList{"8:all"};
        QTest::newRow("8 on windows") << kSoftware << "win" << "10.0" << nvidia0324 << "30.0" << recent << "NVIDIA" << false << QStringList{"8:all"};
        QTest::newRow("8 other device") << kSoftware << "linux" << "6.1" << nvidia << "30.0" << recent << "nouveau" << false << QStringList{};
        // The vendor id is written here as 10de while nvidia0324 has 10DE, and both match entry 8,
        // so the case of the hex digits must not matter. The missing driver date does no harm
        // because the system is Linux.
        QTest::newRow("8 upper-case device id") << kSoftware << "linux" << "6.1" << "PCI\\VEN_10de&DEV_0324" << "" << "" << "" << false << QStringList{"8:all"};
        QTest::newRow("linux never matches windows entries") << kSoftware << "linux" << "6.1" << "" << "" << "" << "" << false << QStringList{};
        // With no identifier and no driver values, the missing date alone brings in entry 12 on
        // Windows. The same adapter gives nothing on Linux in the row above.
        QTest::newRow("12 empty adapter") << kSoftware << "win" << "10.0" << "" << "" << "" << "" << false << QStringList{"12:all"};
        QTest::newRow("12 no driver date") << kSoftware << "win" << "10.0" << intel << "25.20.100.6472" << "" << "Intel" << false << QStringList{"12:all"};
        QTest::newRow("12 end of 2008") << kSoftware << "win" << "10.0" << nvidia << "30.0" << "12-31-2008" << "NVIDIA" << false << QStringList{"12:all"};
        QTest::newRow("12 start of 2009") << kSoftware << "win" << "10.0" << nvidia << "30.0" << "1-1-2009" << "NVIDIA" << false << QStringList{};
        QTest::newRow("34 s3") << kSoftware << "win" << "10.0" << "PCI\\VEN_5333&DEV_8811" << "1.0" << recent << "S3" << false << QStringList{"34:all"};
        QTest::newRow("45 parallels old") << kSoftware << "win" << "10.0" << "PCI\\VEN_1AB8&DEV_4005" << "6.9" << recent << "Parallels" << false << QStringList{"45:all"};
        QTest::newRow("45 parallels no version") << kSoftware << "win" << "10.0" << "PCI\\VEN_1AB8&DEV_4005" << "" << recent << "Parallels" << false << QStringList{"45:all"};
        QTest::newRow("45 parallels 7") << kSoftware << "win" << "10.0" << "PCI\\VEN_1AB8&DEV_4005" << "7.0" << recent << "Parallels" << false << QStringList{};
        // The empty version counts as 0 and so falls below the limits of both 45 and 78, but entry
        // 45 also requires the Parallels vendor id and stays out.
        QTest::newRow("45 needs parallels, 78 takes empty intel version") << kSoftware << "win" << "10.0" << intel << "" << recent << "Intel" << false << QStringList{"78:accelerated_video_decode"};
        QTest::newRow("46 amd device") << kSoftware << "win" << "10.0" << "PCI\\VEN_1002&DEV_3151" << "30.0" << recent << "AMD" << false << QStringList{"46:all"};
        // The fifth part is 0, so this version equals the four-part one in the entry.
        QTest::newRow("59 nvidia driver padded") << kSoftware << "win" << "10.0" << nvidia << "8.15.11.8593.0" << recent << "NVIDIA" << false << QStringList{"59:accelerated_video_decode"};
        QTest::newRow("64 and 79 vista") << kSoftware << "win" << "6.0" << nvidia << "30.0" << recent << "NVIDIA" << false << QStringList{"64:accelerated_video_decode", "79:all"};
        QTest::newRow("64 and 79 xp") << kSoftware << "win" << "5.1" << nvidia << "30.0" << recent << "NVIDIA" << false << QStringList{"64:accelerated_video_decode", "79:all"};
        // Same adapter and driver as in the two rows above; only the Windows version changes, so
        // 6.1 lies just past the range of both entries.
        QTest::newRow("64 and 79 not on 7") << kSoftware << "win" << "6.1" << nvidia << "30.0" << recent << "NVIDIA" << false << QStringList{};
        QTest::newRow("68 vmware 8.1") << kSoftware << "win" << "6.3" << "PCI\\VEN_15AD&DEV_0405" << "7.14.1.1134" << recent << "VMware" << false << QStringList{"68:all"};
        QTest::newRow("68 vmware newer driver") << kSoftware << "win" << "6.3" << "PCI\\VEN_15AD&DEV_0405" << "7.14.1.1135" << recent << "VMware" << false << QStringList{};
        // The driver version is the one that triggers 68 on 6.3, but that entry does not apply to
        // 5.1. Entries 64 and 79 appear because of the old system alone.
        QTest::newRow("68 vmware on xp") << kSoftware << "win" << "5.1" << "PCI\\VEN_15AD&DEV_0405" << "7.14.1.1134" << recent << "VMware" << false << QStringList{"64:accelerated_video_decode", "79:all"};
        // The identifier is the ordinary NVIDIA one, so here the provider name by itself is enough
        // to trigger entry 74.
        QTest::newRow("74 microsoft driver") << kSoftware << "win" << "10.0" << nvidia << "30.0" << recent << "microsoft" << false << QStringList{"74:all"};
        QTest::newRow("74 basic render adapter") << kSoftware << "win" << "10.0" << "PCI\\VEN_1414&DEV_02C1" << "10.0" << recent << "Microsoft" << false << QStringList{"74:all"};
        QTest::newRow("78 intel old") << kSoftware << "win" << "10.0" << intel << "8.15.10.2702" << recent << "Intel" << false << QStringList{"78:accelerated_video_decode"};
        QTest::newRow("78 intel newer") << kSoftware << "win" << "10.0" << intel << "8.15.10.2703" << recent << "Intel" << false << QStringList{};
        QTest::newRow("87 intel driver") << kSoftware << "win" << "10.0" << intel << "10.18.10.3308" << recent << "Intel" << false << QStringList{"87:accelerated_video_decode"};
        QTest::newRow("88 amd driver") << kSoftware << "win" << "10.0" << amd << "13.152.1.8000" << recent << "AMD" << false << QStringList{"88:accelerated_video_decode"};
        QTest::newRow("89 amd lower end") << kSoftware << "win" << "10.0" << amd << "8.810.4.5000" << recent << "AMD" << false << QStringList{"89:accelerated_video_decode"};
        QTest::newRow("89 amd upper end") << kSoftware << "win" << "10.0" << amd << "8.970.100.1100" << recent << "AMD" << false << QStringList{"89:accelerated_video_decode"};
        // One step above the upper end, which matched in the row before, shows that the range
        // stops at exactly 8.970.100.1100.
        QTest::newRow("89 amd above") << kSoftware << "win" << "10.0" << amd << "8.970.100.1101" << recent << "AMD" << false << QStringList{};
        QTest::newRow("90 nvidia lower end") << kSoftware << "win" << "10.0" << nvidia << "8.17.12.5729" << recent << "NVIDIA" << false << QStringList{"90:accelerated_video_decode"};
        QTest::newRow("90 nvidia upper end") << kSoftware << "win" << "10.0" << nvidia << "8.17.12.8026" << recent << "NVIDIA" << false << QStringList{"90:accelerated_video_decode"};
        QTest::newRow("91 nvidia") << kSoftware << "win" << "10.0" << nvidia << "9.18.13.1000" << recent << "NVIDIA" << false << QStringList{"91:accelerated_video_decode"};
        QTest::newRow("91 nvidia below") << kSoftware << "win" << "10.0" << nvidia << "9.18.13.782" << recent << "NVIDIA" << false << QStringList{};
        // This version triggers entry 94 and is also below the limit of 78, so both are expected.
        // An entry that matches does not end the search.
        QTest::newRow("94 with 78") << kSoftware << "win" << "10.0" << intel << "8.15.10.1749" << recent << "Intel" << false << QStringList{"78:accelerated_video_decode", "94:all"};

        // Driver bug list.
        QTest::newRow("17 windows 10") << kDriverBugs << "win" << "10.0" << nvidia << "30.0" << recent << "NVIDIA" << false << QStringList{"17:exit_on_context_lost"};
        // Even the AMD switchable flag, which triggers entry 100 on Windows, has no effect on
        // Linux.
        QTest::newRow("bug list on linux") << kDriverBugs << "linux" << "6.1" << amd << "" << "" << "amdgpu" << true << QStringList{};
        QTest::newRow("26 windows 8.1") << kDriverBugs << "win" << "6.3" << nvidia << "30.0" << recent << "NVIDIA" << false << QStringList{"17:exit_on_context_lost", "26:disable_d3d11"};
        QTest::newRow("70 nvidia old") << kDriverBugs << "win" << "10.0" << nvidia << "8.17.12.6973" << recent << "NVIDIA" << false << QStringList{"17:exit_on_context_lost", "70:disable_d3d11"};
        QTest::newRow("70 nvidia newer") << kDriverBugs << "win" << "10.0" << nvidia << "8.17.12.6974" << recent << "NVIDIA" << false << QStringList{"17:exit_on_context_lost"};
        QTest::newRow("86 matrox") << kDriverBugs << "win" << "10.0" << "PCI\\VEN_102B&DEV_0532" << "1.0" << recent << "Matrox" << false << QStringList{"17:exit_on_context_lost", "86:disable_d3d11"};
        // The last day of 2010 triggers entry 87 and the first day of 2011, in the next row, no
        // longer does; everything else is the same.
        QTest::newRow("87 amd before 2011") << kDriverBugs << "win" << "10.0" << amd << "30.0" << "12-31-2010" << "AMD" << false << QStringList{"17:exit_on_context_lost", "87:disable_d3d11"};
        QTest::newRow("87 amd 2011") << kDriverBugs << "win" << "10.0" << amd << "30.0" << "1-1-2011" << "AMD" << false << QStringList{"17:exit_on_context_lost"};
        QTest::newRow("92 intel old") << kDriverBugs << "win" << "10.0" << intel << "8.15.10.2702" << recent << "Intel" << false << QStringList{"17:exit_on_context_lost", "92:disable_d3d11"};
        // 8.16 is above 8.15.10.2702 because the second part already decides, although the version
        // has fewer parts.
        QTest::newRow("92 intel 8.16") << kDriverBugs << "win" << "10.0" << intel << "8.16" << recent << "Intel" << false << QStringList{"17:exit_on_context_lost"};
        // The flag makes the test add AMD information to the adapter, and that is what brings in
        // entry 100; the same AMD adapter without it gives only entry 17.
        QTest::newRow("100 amd switchable") << kDriverBugs << "win" << "10.0" << amd << "30.0" << recent << "AMD" << true << QStringList{"17:exit_on_context_lost", "100:disable_d3d11"};
    }

    void listEntries()
    {
        QFETCH(QString, list);
        QFETCH(QString, osType);
        QFETCH(QString, osVersion);
        QFETCH(QString, identifier);
        QFETCH(QString, driverVersion);
        QFETCH(QString, driverDate);
        QFETCH(QString, provider);
        QFETCH(bool, amdSwitchable);
        QFETCH(QStringList, expected);

        QVariantMap driverValues;
        // Empty columns are left out of the map instead of being stored as empty strings, so those
        // rows test an adapter whose driver value is really absent.
        if (!driverVersion.isEmpty())
            driverValues.insert("DriverVersion", driverVersion);
        if (!driverDate.isEmpty())
            driverValues.insert("DriverDate", driverDate);
        if (!provider.isEmpty())
            driverValues.insert("ProviderName", provider);
        DisplayAdapter adapter(identifier, driverValues);
        if (amdSwitchable)
            adapter.addAmdInfo({{"strUDID", "PCI_VEN_1002&DEV_6779"}});

        // Comparing whole string lists checks ids, features, their order and that there are no
        // extra matches.
        QCOMPARE(matches(list, osType, osVersion, adapter), expected);
    }

    void unreadableListsGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("not json") << QByteArray("entries: [{\"id\": 8}]");
        // The entry inside has no conditions and would match any adapter if the array were
        // unwrapped, so an empty result shows that only a top-level object is read.
        QTest::newRow("top-level array") << QByteArray(R"([{"entries":[{"id":1,"features":["all"]}]}])");
        QTest::newRow("no entries") << QByteArray(R"({"name":"empty"})");
        // Again the entry itself would match, but a single object in place of the array must not
        // be taken as a list of one.
        QTest::newRow("entries not an array") << QByteArray(R"({"entries":{"id":1,"features":["all"]}})");
        QTest::newRow("empty") << QByteArray();
    }

    void unreadableListsGiveNothing()
    {
        QFETCH(QByteArray, json);
        QVERIFY(GpuControlList(json).match("win", "10.0", DisplayAdapter()).isEmpty());
    }

    void missingFileGivesNothing()
    {
        // A path that does not exist still gives a usable list object, one without entries, so
        // callers can match against it without checking first.
        QVERIFY(GpuControlList::fromFile(":/nuvv_shared/util/resources/no_such_list.json")
                    .match("win", "10.0", DisplayAdapter())
                    .isEmpty());
    }

    void entriesThatAreNotObjectsAreSkipped()
    {
        // The number, the string and the null are skipped without ending the walk. The two objects
        // after them have no conditions, so they match and give two features plus one, three
        // results in all.
        const QByteArray json = R"({"entries":[7, "all", null, {"id":5,"features":["all","disable_d3d11"]}, {"features":["x"]}]})";
        const QVariantList found = GpuControlList(json).match("win", "10.0", DisplayAdapter());
        QCOMPARE(found.size(), 3);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // braced map at its commas into further macro arguments.
        QCOMPARE(found.at(0).toMap(), (QVariantMap{{"id", 5}, {"feature", "all"}}));
        QCOMPARE(found.at(1).toMap(), (QVariantMap{{"id", 5}, {"feature", "disable_d3d11"}}));
        // A missing id reads as 0.
        QCOMPARE(found.at(2).toMap(), (QVariantMap{{"id", 0}, {"feature", "x"}}));
    }

    void verdictWalk_data()
    {
        QTest::addColumn<uint>("before");
        QTest::addColumn<QStringList>("features");
        QTest::addColumn<uint>("after");

        QTest::newRow("nothing") << 0u << QStringList{} << 0u;
        QTest::newRow("harmless feature") << 0u << QStringList{"exit_on_context_lost"} << 0u;
        // The mask gains 2 for disable_d3d11, while "all" gives 3, which already contains that
        // bit.
        QTest::newRow("no d3d11") << 0u << QStringList{"exit_on_context_lost", "disable_d3d11"} << 2u;
        QTest::newRow("all") << 0u << QStringList{"all"} << 3u;
        // A match on video decoding is treated like "all", so it sets both bits and not a separate
        // one.
        QTest::newRow("video decode disables everything") << 0u << QStringList{"accelerated_video_decode"} << 3u;
        QTest::newRow("all after d3d11") << 0u << QStringList{"disable_d3d11", "all"} << 3u;
        QTest::newRow("walk stops at all") << 0u << QStringList{"all", "disable_d3d11"} << 3u;
        // The walk adds to the mask it is given and never clears it, so a bit set by an earlier
        // list survives a list that adds nothing.
        QTest::newRow("earlier bit kept") << 2u << QStringList{"exit_on_context_lost"} << 2u;
        QTest::newRow("earlier disable kept") << 3u << QStringList{} << 3u;
    }

    void verdictWalk()
    {
        QFETCH(uint, before);
        QFETCH(QStringList, features);
        QFETCH(uint, after);

        QVariantList list;
        // All items get the same id, so differences between the rows come from the features and
        // the starting mask alone.
        for (const QString& feature : features)
            list.append(QVariantMap{{"id", 1}, {"feature", feature}});
        QCOMPARE(gpu::verdictAfterFeatures(before, list), after);
    }

    void accelerationDisabled()
    {
        // Only the lowest bit counts: 1, 3 and 5 have it and mean disabled, while 0, 2 and 6 do
        // not, whatever other bits they carry.
        QVERIFY(!gpu::accelerationDisabled(0));
        QVERIFY(!gpu::accelerationDisabled(2));
        QVERIFY(gpu::accelerationDisabled(3));
        QVERIFY(gpu::accelerationDisabled(1));
        QVERIFY(gpu::accelerationDisabled(5));
        QVERIFY(!gpu::accelerationDisabled(6));
    }
};

NUVV_TEST_GUILESS_MAIN(TestGpuControlLists)
#include "tst_gpucontrollists.moc"
