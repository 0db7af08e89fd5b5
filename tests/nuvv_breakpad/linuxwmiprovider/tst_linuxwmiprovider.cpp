/*
 * Checks that WMI queries can be answered on Linux from system files and from the kernel and
 * interface facts of a LinuxSystemSource. ZUBB_SYSROOT points the provider at a file tree, either
 * the fixture machine, an empty folder or a damaged copy, while FixedSystemSource supplies the
 * rest. The same setup is tested at three levels: single queries through WMI, the eleven texts of
 * WinInspect, and the details that SystemDetails collects asynchronously. Tests that read files
 * must set the variable before they query.
 */
#include "support/breakpad/nothingknown.h"
#include "testmain.h"

#include "bugrpt/win/linuxwmiprovider.h"
#include "bugrpt/win/systemdetails.h"
#include "bugrpt/win/machinetexts.h"
#include "bugrpt/win/wmi.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace {

// The uname and getifaddrs answers of the fixture machine.
class FixedSystemSource : public LinuxSystemSource
{
public:
    Kernel kernel() const override { return kernelFacts; }
    QVector<InterfaceAddress> interfaceAddresses() const override { return addresses; }

    // Left at their defaults, these two fields describe a machine about which nothing is known,
    // which the empty tree tests rely on.
    Kernel kernelFacts;
    QVector<InterfaceAddress> addresses;
};

std::shared_ptr<FixedSystemSource> laptopSource()
{
    auto source = std::make_shared<FixedSystemSource>();
    source->kernelFacts = {"6.1.0-13-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.55-1 (2023-09-29)", "x86_64",
                           "workstation"};
    source->addresses = {{"lo", "127.0.0.1", "255.0.0.0", true},
                         {"enp0s31f6", "192.168.1.20", "255.255.255.0", false},
                         {"lo", "::1", "128", true},
                         {"enp0s31f6", "fe80::1c2:3ff:fe04:506", "64", false}};
    return source;
}

QString fixtureRoot()
{
    return NuvvTest::TestEnvironment::sourceDir() + QStringLiteral("/machine");
}

// Copies hidden entries as well and stops at the first failure, leaving what was copied so far.
// QFile::copy does not overwrite, so the target should start out empty.
bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // What remains of the path keeps its leading slash: with from "/src/machine", the file
        // "/src/machine/etc/resolv.conf" goes to the target folder plus "/etc/resolv.conf".
        const QString target = to + path.mid(from.size());
        // The iterator reports a folder before its contents, so the folder already exists when its
        // files are copied. QFile::copy would not create it.
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

// A short write counts as failure. The file is closed on return, so buffered data is on disk
// before the provider reads it.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QStringList inspectAll(const std::shared_ptr<LinuxSystemSource>& source)
{
    WinInspect inspect(std::make_shared<LinuxWmiProvider>(source));
    inspect.runAllQueries();
    return inspect.results();
}

// The position in this list matters: it equals the SystemDetails::DetailType value and is the
// number used in the text column of the bad input rows, for example 2 for the processor and 8 for
// the network configuration. Neighbouring literals without a comma form one text, so a lost comma
// would silently merge two items.
const QStringList kLaptopTexts = {
    "LENOVO, 20HRCTO1WW, Notebook",
    "Debian GNU/Linux 12 (bookworm), 64-bit, Version: 6.1.0-13-amd64, "
    "Build: #1 SMP PREEMPT_DYNAMIC Debian 6.1.55-1 (2023-09-29)",
    "Intel(R) Core(TM) i5-7300U CPU @ 2.60GHz, 32Kb L1Cache, 256Kb L2Cache, 3072Kb L3Cache, x64, 2 Core(s), "
    "4 Logical Core(s), 64-bit",
    "LENOVO, 20HRCTO1WW, Serial Number: L1HF7AB01XY",
    "LENOVO, N1MET66W (1.51 )",
    "16 Gb",
    "1920x1080",
    "lo: Unknown\nenp0s31f6: Running\nwlp4s0: Off Line",
    "enp0s31f6, Gateway  192.168.1.1, DSNDomain home.lan, DNSHostName workstation, "
    "IP  192.168.1.20 fe80::1c2:3ff:fe04:506, Subnet  255.255.255.0 64",
    "Caption: HDA Intel PCH\n"
    "Description: HDA Intel PCH at 0xf1240000 irq 131\n"
    "DeviceID: PCH\n"
    "Name: HDA Intel PCH\n"
    "ProductName: HDA-Intel\n"
    "Caption: Integrated Webcam\n"
    "Description: Chicony Electronics Integrated Webcam at usb-0000:00:14.0-8, high speed\n"
    "DeviceID: Webcam\n"
    "Name: Integrated Webcam\n"
    "ProductName: USB-Audio",
    "Caption: Integrated Camera\n"
    "DeviceID: USB\\VID_04F2&PID_B5CE\\1-8\n"
    "Manufacturer: Chicony Electronics Co.,Ltd.\n"
    "Name: Integrated Camera\n"
    "Service: usb\n"
    "Caption: xHCI Host Controller\n"
    "DeviceID: USB\\VID_1D6B&PID_0002\\usb1\n"
    "Manufacturer: Linux 6.1.0-13-amd64 xhci-hcd\n"
    "Name: xHCI Host Controller\n"
    "Service: usb",
};

} // namespace

class TestLinuxWmiProvider : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, even a failed one, so no test
    // inherits the tree of the one before.
    void cleanup()
    {
        qunsetenv("ZUBB_SYSROOT");
    }

    void fullMachineGivesTheElevenTexts()
    {
        qputenv("ZUBB_SYSROOT", fixtureRoot().toLocal8Bit());
        const QStringList texts = inspectAll(laptopSource());
        // Comparing the sizes first keeps at() within range in the loop.
        QCOMPARE(texts.size(), kLaptopTexts.size());
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(texts.at(i), kLaptopTexts.at(i));
    }

    void emptyTreeGivesEmptyItems()
    {
        // The folder is deleted when this variable goes out of scope, so it has to live until the
        // queries are done.
        QTemporaryDir empty;
        qputenv("ZUBB_SYSROOT", empty.path().toLocal8Bit());
        QCOMPARE(inspectAll(std::make_shared<FixedSystemSource>()), textsWhenNothingIsKnown());
    }

    void systemDetailsOfBothTrees_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QStringList>("texts");

        QStringList nothing = textsWhenNothingIsKnown();
        // The pattern matches only empty strings, so texts with content stay as they are.
        // SystemDetails shows "N/A" where WinInspect returns an empty text.
        nothing.replaceInStrings(QRegularExpression("^$"), "N/A");
        QTest::newRow("full machine") << true << kLaptopTexts;
        QTest::newRow("empty tree") << false << nothing;
    }

    void systemDetailsOfBothTrees()
    {
        QFETCH(bool, full);
        QFETCH(QStringList, texts);

        QTemporaryDir empty;
        qputenv("ZUBB_SYSROOT", (full ? fixtureRoot() : empty.path()).toLocal8Bit());
        SystemDetails details;
        details.setWmiProvider(std::make_shared<LinuxWmiProvider>(full ? laptopSource()
                                                                      : std::make_shared<FixedSystemSource>()));
        // wait() reacts only to a signal that arrives while it is waiting, so the test expects
        // finished to come through the event loop after runQuery has returned.
        QSignalSpy finished(&details, &SystemDetails::finished);
        details.runQuery();
        QVERIFY(finished.wait(10000));

        const QMap<SystemDetails::DetailType, QString> collected = details.details();
        // The eleven texts plus the GPU information, which has no entry in kLaptopTexts and is
        // therefore only required not to be empty.
        QCOMPARE(collected.size(), 12);
        for (int type = SystemDetails::ComputerMakeAndModel; type <= SystemDetails::Camera; ++type)
            QCOMPARE(collected.value(SystemDetails::DetailType(type)), texts.at(type));
        QVERIFY(!collected.value(SystemDetails::GPUInfo).isEmpty());
    }

    void queryForms_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<WMI::Result>("result");

        // The query asks for Name first, yet Availability comes first in the result.
        QTest::newRow("properties come in the class's order")
            << QByteArray("SELECT Name, Availability from Win32_NetworkAdapter where Index = 2")
            << WMI::Result{{"Availability", "3"}, {"Name", "enp0s31f6"}};
        // Property names in the result have the spelling of the class, not that of the query. The
        // codes match the adapter text: 8 is shown as Off Line for wlp4s0, 3 as Running and 2 as
        // Unknown.
        QTest::newRow("any case and spacing")
            << QByteArray("  select   name,availability FROM win32_networkadapter WHERE index=3 ")
            << WMI::Result{{"Availability", "8"}, {"Name", "wlp4s0"}};
        QTest::newRow("star") << QByteArray("SELECT * from Win32_NetworkAdapter where Name = 'lo'")
                              << WMI::Result{{"Availability", "2"}, {"Index", "1"}, {"MACAddress", "00:00:00:00:00:00"},
                                             {"Name", "lo"}};
        QTest::newRow("is not null") << QByteArray("SELECT Caption from Win32_NetworkAdapterConfiguration "
                                                   "where DNSHostName is not null")
                                     << WMI::Result{{"Caption", "enp0s31f6"}};
        // A valid query without a match gives an empty result and does not throw, unlike the
        // queries in unknownQueriesFail.
        QTest::newRow("no match") << QByteArray("SELECT Name from Win32_NetworkAdapter where Index = 99")
                                  << WMI::Result{};
        // Array elements are written with a space in front of each, hence " 10". This also
        // explains the two spaces after Gateway, IP and Subnet in the network text. Chassis type
        // 10 appears as Notebook in the first text.
        QTest::newRow("chassis array") << QByteArray("SELECT ChassisTypes from Win32_SystemEnclosure")
                                       << WMI::Result{{"ChassisTypes", " 10"}};
        // /proc/meminfo counts in kB, so the value is a multiple of 1024: 16315124 * 1024 =
        // 16706686976. That is about 15.56 times 1024^3, which the memory text rounds to "16 Gb".
        QTest::newRow("memory in bytes") << QByteArray("SELECT TotalPhysicalMemory from Win32_ComputerSystem")
                                         << WMI::Result{{"TotalPhysicalMemory", "16706686976"}};
        // The pairs of the three rows follow one another in a single result, so the same names
        // occur repeatedly and their order tells which size belongs to which cache.
        QTest::newRow("L1 data cache") << QByteArray("SELECT InstalledSize, Purpose from Win32_CacheMemory")
                                       << WMI::Result{{"InstalledSize", "32"}, {"Purpose", "L1 Cache"},
                                                      {"InstalledSize", "256"}, {"Purpose", "L2 Cache"},
                                                      {"InstalledSize", "3072"}, {"Purpose", "L3 Cache"}};
        // A property that is known but has no value on Linux gives an empty string, whereas an
        // unknown property makes the query fail.
        QTest::newRow("no language on Linux") << QByteArray("select OSLanguage, Locale from Win32_OperatingSystem")
                                              << WMI::Result{{"Locale", ""}, {"OSLanguage", ""}};
    }

    void queryForms()
    {
        QFETCH(QByteArray, query);
        QFETCH(WMI::Result, result);

        qputenv("ZUBB_SYSROOT", fixtureRoot().toLocal8Bit());
        WMI wmi("ROOT\\CIMV2", std::make_shared<LinuxWmiProvider>(laptopSource()));
        QCOMPARE(wmi.runQuery(query, false), result);
    }

    void unknownQueriesFail_data()
    {
        QTest::addColumn<QByteArray>("query");

        QTest::newRow("unknown class") << QByteArray("SELECT Name from Win32_Printer");
        QTest::newRow("unknown property") << QByteArray("SELECT Colour from Win32_Processor");
        QTest::newRow("unknown where property") << QByteArray("SELECT Name from Win32_Processor where Colour = 1");
        QTest::newRow("not a select") << QByteArray("DELETE from Win32_Processor");
        // The query must match as a whole. Text left over after the condition, or after the class
        // name as in the last row, makes it fail instead of being ignored.
        QTest::newRow("condition appended") << QByteArray("Select Caption from Win32_NetworkAdapterConfiguration "
                                                          "where Index = 2 or 1 = 1");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("command text") << QByteArray("SELECT Name from Win32_Processor; rm -rf /");
    }

    void unknownQueriesFail()
    {
        QFETCH(QByteArray, query);

        WMI wmi("ROOT\\CIMV2", std::make_shared<LinuxWmiProvider>(laptopSource()));
        QVERIFY_EXCEPTION_THROWN(wmi.runQuery(query, false), std::runtime_error);
        // The macro above checks only the exception's type, so the query runs a second time to
        // read the message. The same code is expected for every row, whether the class, a property
        // or the syntax is wrong.
        try {
            wmi.runQuery(query, false);
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("WMI query failed. Error code -2147217385"));
        }
    }

    void otherNamespacesFail()
    {
        // A wrong namespace is refused by the constructor, before any query is run.
        QVERIFY_EXCEPTION_THROWN(WMI("ROOT\\WMI", std::make_shared<LinuxWmiProvider>(laptopSource())),
                                 std::runtime_error);
        // The namespace is compared without case, as on Windows.
        WMI wmi("root\\cimv2", std::make_shared<LinuxWmiProvider>(laptopSource()));
        Q_UNUSED(wmi)
    }

    // A row names a file below the root, its new content, the position of the affected text and
    // that text's expected value. The contents "<remove>" and "<folder>" are markers: the first
    // leaves the file out, the second puts a folder in its place.
    void badInputGivesEmptyItems_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("text");
        QTest::addColumn<QString>("expected");

        // The length is given because the NUL after LEN would otherwise end the array. The 11
        // bytes include that NUL and the line feed.
        const QByteArray binary("LEN\0\xff\xfe\x01OVO\n", 11);
        const QByteArray twoMegabytes(2 * 1024 * 1024, 'A');
        QByteArray longCpuinfo = NuvvTest::TestEnvironment::fixture("machine/proc/cpuinfo");
        // The padding goes behind the real content, so the processor data stays at the start of
        // the file, where a reader with a size limit still finds it.
        while (longCpuinfo.size() < 2 * 1024 * 1024)
            longCpuinfo += "flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov\n";

        // A damaged value is dropped as a whole: the text starts with the model, without a
        // leftover "LEN" or an empty item before the comma.
        QTest::newRow("binary bytes") << "sys/class/dmi/id/sys_vendor" << binary << 0 << "20HRCTO1WW, Notebook";
        // An oversized single value is left out and not cut short, unlike the oversized cpuinfo
        // further down, whose first lines are still used.
        QTest::newRow("2 MB value") << "sys/class/dmi/id/product_name" << twoMegabytes << 0 << "LENOVO, Notebook";
        QTest::newRow("missing file") << "sys/class/dmi/id/chassis_type" << QByteArray("<remove>") << 0
                                      << "LENOVO, 20HRCTO1WW";
        QTest::newRow("non-numeric chassis") << "sys/class/dmi/id/chassis_type" << QByteArray("Notebook\n") << 0
                                             << "LENOVO, 20HRCTO1WW";
        // Opening a folder as a file fails for every user, root included, which taking away read
        // permission would not ensure.
        QTest::newRow("unreadable file") << "sys/class/dmi/id/board_serial" << QByteArray("<folder>") << 3
                                         << "LENOVO, 20HRCTO1WW";
        QTest::newRow("non-numeric memory") << "proc/meminfo" << QByteArray("MemTotal:       lots kB\n") << 5 << "";
        // The number is about 10^20 and exceeds even an unsigned 64-bit integer (about 1.8 *
        // 10^19), so the text must be empty and not show a wrapped amount.
        QTest::newRow("memory beyond range") << "proc/meminfo" << QByteArray("MemTotal: 99999999999999999999 kB\n")
                                             << 5 << "";
        // Only the name and the core counts are lost. The cache sizes, x64 and 64-bit do not
        // depend on cpuinfo.
        QTest::newRow("binary cpuinfo") << "proc/cpuinfo" << binary << 2
                                        << "32Kb L1Cache, 256Kb L2Cache, 3072Kb L3Cache, x64, 64-bit";
        QTest::newRow("2 MB cpuinfo keeps its first lines")
            << "proc/cpuinfo" << longCpuinfo << 2 << kLaptopTexts.at(2);
        QTest::newRow("odd cache size") << "sys/devices/system/cpu/cpu0/cache/index2/size" << QByteArray("lots\n") << 2
                                        << "Intel(R) Core(TM) i5-7300U CPU @ 2.60GHz, 32Kb L1Cache, 3072Kb L3Cache, x64, "
                                           "2 Core(s), 4 Logical Core(s), 64-bit";
        QTest::newRow("empty resolv.conf")
            << "etc/resolv.conf" << QByteArray() << 8
            << "enp0s31f6, Gateway  192.168.1.1, DNSHostName workstation, IP  192.168.1.20 fe80::1c2:3ff:fe04:506, "
               "Subnet  255.255.255.0 64";
        // None of the lines holds a usable default route, so the Gateway item disappears while the
        // rest of the text stays.
        QTest::newRow("damaged route table")
            << "proc/net/route" << QByteArray("Iface\nenp0s31f6 00000000 zzzz 0003\n\xff\n") << 8
            << "enp0s31f6, DSNDomain home.lan, DNSHostName workstation, IP  192.168.1.20 fe80::1c2:3ff:fe04:506, "
               "Subnet  255.255.255.0 64";
        QTest::newRow("binary sound cards") << "proc/asound/cards" << binary << 9 << "";
        QTest::newRow("no sound cards") << "proc/asound/cards" << QByteArray("--- no soundcards ---\n") << 9 << "";
        // An adapter without a readable index is still listed, but after the numbered ones, so
        // enp0s31f6 moves from second to last place.
        QTest::newRow("odd interface index") << "sys/class/net/enp0s31f6/ifindex" << QByteArray("two\n") << 7
                                             << "lo: Unknown\nwlp4s0: Off Line\nenp0s31f6: Running";
        QTest::newRow("no connected screen") << "sys/class/drm/card0-eDP-1/status" << QByteArray("disconnected\n") << 6
                                             << "";
    }

    void badInputGivesEmptyItems()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, text);
        QFETCH(QString, expected);

        QTemporaryDir root;
        // Each row damages its own copy, so the fixture in the source folder stays intact for the
        // other rows.
        QVERIFY(copyTree(fixtureRoot(), root.path()));
        const QString path = root.filePath(file);
        // Removing the file first makes room for a folder of the same name. It also fails for a
        // path that the fixture does not have, which catches a misspelt row.
        QVERIFY(QFile::remove(path));
        if (content == "<folder>")
            QVERIFY(QDir().mkpath(path));
        else if (content != "<remove>")
            QVERIFY(writeFile(path, content));

        qputenv("ZUBB_SYSROOT", root.path().toLocal8Bit());
        // The source still gives the full laptop answers, so a changed text can only come from the
        // damaged file.
        const QStringList texts = inspectAll(laptopSource());
        QCOMPARE(texts.value(text), expected);
        // Everything else reads as before.
        for (int i = 0; i < texts.size(); ++i) {
            if (i != text && !(text == 5 && i == 7) && !(text == 7 && i == 8))
                QCOMPARE(texts.at(i), kLaptopTexts.at(i));
        }
    }
};

NUVV_TEST_GUILESS_MAIN(TestLinuxWmiProvider)
#include "tst_linuxwmiprovider.moc"
