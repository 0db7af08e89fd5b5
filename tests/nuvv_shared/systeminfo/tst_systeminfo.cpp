/*
 * Tests how system details are gathered and written out. A kernel release string is parsed into an
 * OS record, SystemInfo keeps that record and turns it into one line of JSON, and the Util
 * functions derive version and name strings. Parsing and naming are checked with fixed strings,
 * while the collecting tests compare against what QSysInfo reports on the machine running them. A
 * SystemInfo holds no OS data until one of its collect methods is called.
 */
#include "testmain.h"
#include "util/osname.h"
#include "util/systeminfo.h"

#include <QJsonDocument>
#include <QSysInfo>

class TestSystemInfo : public QObject
{
    Q_OBJECT

private slots:
    void osRecordFromKernelRelease_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("version");
        QTest::addColumn<qulonglong>("buildNumber");

        QTest::newRow("debian") << "6.1.0-13-amd64" << "6.1" << 0ull;
        // The third number becomes the build number, here 44, and the text after it is dropped.
        QTest::newRow("patch level") << "6.18.44-fc-v1607" << "6.18" << 44ull;
        QTest::newRow("no patch level") << "5.10" << "5.10" << 0ull;
        QTest::newRow("suffix on minor") << "4.19-rc3" << "4.19" << 0ull;
    }

    void osRecordFromKernelRelease()
    {
        QFETCH(QString, release);
        QFETCH(QString, version);
        QFETCH(qulonglong, buildNumber);

        const QVariantMap record = SystemInfo::osRecordFromKernelRelease(release);
        QCOMPARE(record.value("buildNumber").toULongLong(), buildNumber);
        // The kernel release has no counterpart for these fields, so they hold fixed values
        // whatever the input.
        QCOMPARE(record.value("platformId").toULongLong(), 0ull);
        QCOMPARE(record.value("spMajor").toInt(), 0);
        QCOMPARE(record.value("suite").toString(), QStringLiteral("0x0"));
        QCOMPARE(record.value("productType").toString(), QStringLiteral("0x0"));
        // Major and minor are read as separate whole numbers and joined again, so 6.18 means minor
        // 18 and not a decimal fraction.
        QCOMPARE(QStringLiteral("%1.%2").arg(record.value("major").toUInt()).arg(record.value("minor").toUInt()),
                 version);
    }

    void unreadableReleaseGivesNoRecord_data()
    {
        QTest::addColumn<QString>("release");
        QTest::newRow("empty") << "";
        // A minor number is required; a major alone gives an empty record, not one with minor 0.
        QTest::newRow("major only") << "6";
        QTest::newRow("words") << "linux";
        QTest::newRow("leading text") << "v6.1";
    }

    void unreadableReleaseGivesNoRecord()
    {
        QFETCH(QString, release);
        QVERIFY(SystemInfo::osRecordFromKernelRelease(release).isEmpty());
    }

    void neverCollectedWritesOnlyAnEmptyOsRecord()
    {
        const SystemInfo info;
        QCOMPARE(info.osVersionString(), QStringLiteral("0.0"));
        // The "win" key is written even when there is nothing to put in it.
        QCOMPARE(info.toJson(), QByteArray("{\"win\":{}}"));
    }

    void osRecordJsonIsOneSortedLine()
    {
        SystemInfo info;
        info.collectOsInfo();

        const QStringList kernel = QSysInfo::kernelVersion().split(QLatin1Char('.'));
        QVERIFY(kernel.size() >= 2);
        QCOMPARE(info.osVersionString(), kernel.at(0) + QLatin1Char('.') + kernel.at(1));

        // Version numbers are text, the service-pack numbers are numbers.
        const QVariantMap record = info.osInfo();
        // The keys stand in alphabetical order. Major and minor come from QSysInfo, but the build
        // number is taken from the record itself, so for that field only the formatting is checked
        // here.
        const QByteArray expected =
            QStringLiteral("{\"win\":{\"buildNumber\":\"%1\",\"major\":\"%2\",\"minor\":\"%3\","
                           "\"platformId\":\"0\",\"productType\":\"0x0\",\"spMajor\":0,\"spMinor\":0,"
                           "\"suite\":\"0x0\"}}")
                .arg(record.value("buildNumber").toULongLong())
                .arg(kernel.at(0), kernel.at(1))
                .toUtf8();
        QCOMPARE(info.toJson(), expected);
    }

    void collectWithoutDisplayHasNoMonitors()
    {
        // The offscreen platform never talks X11, even with a DISPLAY set.
        qputenv("DISPLAY", ":0");
        SystemInfo info;
        info.collect();
        // Collecting a second time has to leave the same result as collecting once.
        info.collect();

        QVERIFY(info.monitors().isEmpty());
        QCOMPARE(info.primaryDeviceName(), QString());
        const QJsonObject json = QJsonDocument::fromJson(info.toJson()).object();
        // Without monitors their key is left out altogether, not written as an empty list.
        QCOMPARE(json.keys(), QStringList{"win"});
        QVERIFY(!json.value("win").toObject().isEmpty());
    }

    void osVersionIsTheKernelVersion()
    {
        SystemInfo info;
        info.collectOsInfo();
        QCOMPARE(Util::osVersion(), info.osVersionString());
        QCOMPARE(Util::osVersion(), Util::osVersion());
    }

    void osName()
    {
        // Compares with the conversion of the real product name, so the test holds on any
        // distribution.
        QCOMPARE(Util::osName(), Util::osNameFromProductName(QSysInfo::prettyProductName()));
        QVERIFY(!Util::osName().isEmpty());
    }

    void osNameFromProductName_data()
    {
        QTest::addColumn<QString>("productName");
        QTest::addColumn<QString>("name");

        QTest::newRow("debian") << "Debian GNU/Linux 12 (bookworm)" << "Debian GNU/Linux 12 (bookworm)";
        // Each semicolon becomes a comma, and the spaces around it stay as they were.
        QTest::newRow("field separator") << "Distro; Edition;X" << "Distro, Edition,X";
        QTest::newRow("empty") << "" << "Linux";
        // A name of nothing but spaces counts as missing and gets the same fallback as an empty
        // one.
        QTest::newRow("blank") << "  " << "Linux";
    }

    void osNameFromProductName()
    {
        QFETCH(QString, productName);
        QFETCH(QString, name);
        QCOMPARE(Util::osNameFromProductName(productName), name);
    }

    void windowsName_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");

        QTest::newRow("2000") << "5.0" << "Windows 2000";
        QTest::newRow("xp") << "5.1" << "Windows XP";
        QTest::newRow("xp x64") << "5.2" << "Windows XP x64";
        QTest::newRow("vista") << "6.0" << "Windows Vista";
        QTest::newRow("7") << "6.1" << "Windows 7";
        QTest::newRow("8") << "6.2" << "Windows 8";
        QTest::newRow("8.1") << "6.3" << "Windows 8.1";
        QTest::newRow("10") << "10.0" << "Windows 10";
        // Only major and minor decide the name, so 6.1.7601 is looked up as 6.1.
        QTest::newRow("build number ignored") << "6.1.7601" << "Windows 7";
        // Versions between or beyond the known ones are not rounded to a neighbour.
        QTest::newRow("6.4") << "6.4" << "Windows (Unknown)";
        QTest::newRow("11.0") << "11.0" << "Windows (Unknown)";
        QTest::newRow("unavailable") << "0.0" << "Windows (Unknown)";
        // A missing minor is not taken as 0, so "10" is unknown although "10.0" has a name.
        QTest::newRow("major only") << "10" << "Windows (Unknown)";
    }

    void windowsName()
    {
        QFETCH(QString, version);
        QFETCH(QString, name);
        QCOMPARE(Util::windowsName(version), name);
    }
};

NUVV_TEST_MAIN(TestSystemInfo)
#include "tst_systeminfo.moc"
