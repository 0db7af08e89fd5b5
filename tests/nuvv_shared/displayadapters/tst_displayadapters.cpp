/*
 * Checks how an adapter's PCI identifier is split into vendor and device ids, how driver values
 * reach the accessors and the JSON, and which cards GpuInfo finds. The first tests build a
 * DisplayAdapter directly from strings and maps. The later ones point ZUBB_SYSROOT at a fixture
 * folder, run collectAdapters() and then read the list, the primary adapter or the JSON. The
 * variable belongs to the whole process, so it has to be set before collecting, and cleanup()
 * removes it again so that no test inherits another's cards.
 */
#include "testmain.h"
#include "util/displayadapter.h"
#include "util/gpuinfo.h"

#include <QJsonArray>
#include <QJsonDocument>

class TestDisplayAdapters : public QObject
{
    Q_OBJECT

private:
    // Selects a folder under fixtures/ next to the test source as the system root. Call it before
    // collectAdapters(). A name without a folder behind it serves as a machine without cards.
    static void useFixture(const QString& name)
    {
        qputenv("ZUBB_SYSROOT", QFile::encodeName(NuvvTest::TestEnvironment::sourceDir()
                                                  + QStringLiteral("/fixtures/") + name));
    }

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // the variable cannot leak into the next test.
    void cleanup() { qunsetenv("ZUBB_SYSROOT"); }

    void idsFromIdentifier_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("vendorId");
        QTest::addColumn<QString>("deviceId");

        // Digits are taken from the VEN_ and DEV_ fields only; the SUBSYS digits that follow must
        // not disturb them.
        QTest::newRow("intel") << "PCI\\VEN_8086&DEV_0416&SUBSYS_22108086&REV_06\\3&11583659&0&10"
                               << "0x8086" << "0x0416";
        // Ids come out in lower case whatever the case of the identifier: 10DE becomes 0x10de.
        QTest::newRow("upper-case hex") << "PCI\\VEN_10DE&DEV_0DF4&SUBSYS_00000000&REV_A1" << "0x10de"
                                        << "0x0df4";
        // The shortest identifier holding both ids: 4 characters for the bus, 8 for the vendor
        // field, 1 separator and 8 for the device field make 21. A length check that is off by one
        // would fail here.
        QTest::newRow("exactly 21 characters") << "PCI\\VEN_1002&DEV_6779" << "0x1002" << "0x6779";
        // Two of the four device digits are missing, which zeroes the device id but leaves the
        // vendor id intact: the two are judged separately.
        QTest::newRow("device cut short") << "PCI\\VEN_1002&DEV_67" << "0x1002" << "0x0000";
        QTest::newRow("empty") << "" << "0x0000" << "0x0000";
        // One wrong character among the four (12G4) spoils the whole id; the valid digits before
        // it are not used.
        QTest::newRow("not hexadecimal") << "PCI\\VEN_ZZZZ&DEV_12G4" << "0x0000" << "0x0000";
        // Qt's number parsing accepts a leading plus sign or space, so a successful conversion
        // alone is no proof of four hexadecimal digits. Both must give 0x0000 here, not 0x01de.
        QTest::newRow("sign and spaces") << "PCI\\VEN_+1de&DEV_ 1de" << "0x0000" << "0x0000";
        QTest::newRow("remote display") << "ROOT\\BasicDisplay\\0000" << "0x0000" << "0x0000";
    }

    void idsFromIdentifier()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, vendorId);
        QFETCH(QString, deviceId);

        const DisplayAdapter adapter(identifier);
        QCOMPARE(adapter.deviceIdentifier(), identifier);
        QCOMPARE(adapter.vendorId(), vendorId);
        QCOMPARE(adapter.deviceId(), deviceId);
    }

    // The three driver keys are taken out of the map and become accessors of their own; whatever
    // is left stays in registryValues().
    void driverValuesMoveIntoDescription()
    {
        const QVariantMap values{{"DriverVersion", "23.21.13.8813"},
                                 {"DriverDate", "6-21-2006"},
                                 {"ProviderName", "NVIDIA"},
                                 {"InfSection", "Section001"}};
        const DisplayAdapter adapter("PCI\\VEN_10DE&DEV_1C82", values);

        QCOMPARE(adapter.driverVersion(), QStringLiteral("23.21.13.8813"));
        QCOMPARE(adapter.driverDate(), QStringLiteral("6-21-2006"));
        QCOMPARE(adapter.providerName(), QStringLiteral("NVIDIA"));
        QCOMPARE(adapter.registryValues(), (QVariantMap{{"InfSection", "Section001"}}));
        // Left-over registry values stay inside the object and are not exported.
        QVERIFY(!adapter.toJson().contains("InfSection"));
    }

    // A value that was not supplied is written as JSON null, while the accessor returns an empty
    // string for the same value.
    void missingDriverValuesAreNullInJson()
    {
        const DisplayAdapter adapter("PCI\\VEN_10DE&DEV_1C82", {{"ProviderName", "nouveau"}});
        const QJsonObject json = adapter.toJson();

        QVERIFY(json.value("driverVersion").isNull());
        QVERIFY(json.value("driverDate").isNull());
        QCOMPARE(json.value("providerName").toString(), QStringLiteral("nouveau"));
        QCOMPARE(adapter.driverDate(), QString());
    }

    void amdInfoCollectsEveryRecord()
    {
        DisplayAdapter adapter("PCI\\VEN_1002&DEV_6779");
        // The key appears with the first record; an adapter without records has no empty list.
        QVERIFY(!adapter.info().contains("amd_info"));

        adapter.addAmdInfo({{"iBusNumber", 1}, {"bActive", true}});
        adapter.addAmdInfo({{"iBusNumber", 2}});

        const QJsonArray list = adapter.toJson().value("amd_info").toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).toObject().value("iBusNumber").toInt(), 1);
        QCOMPARE(list.at(1).toObject().value("iBusNumber").toInt(), 2);
        // The second record lacks bActive although the first has it, so records are appended side
        // by side and not merged.
        QVERIFY(!list.at(1).toObject().contains("bActive"));
    }

    void twoCardsBootAdapterFirst()
    {
        useFixture("twocards");
        GpuInfo info;
        info.collectAdapters();

        const QVector<DisplayAdapter> adapters = info.adapters();
        QCOMPARE(adapters.size(), 2);

        const DisplayAdapter primary = adapters.at(0);
        // The identifier follows the Windows hardware id form, with the PCI address as its last
        // part.
        QCOMPARE(primary.deviceIdentifier(),
                 QStringLiteral("PCI\\VEN_8086&DEV_0416&SUBSYS_221017AA&REV_06\\0000:00:02.0"));
        QCOMPARE(primary.vendorId(), QStringLiteral("0x8086"));
        QCOMPARE(primary.deviceId(), QStringLiteral("0x0416"));
        QCOMPARE(primary.providerName(), QStringLiteral("i915"));
        QCOMPARE(primary.driverVersion(), QStringLiteral("1.6.0"));

        const DisplayAdapter second = adapters.at(1);
        QCOMPARE(second.deviceIdentifier(),
                 QStringLiteral("PCI\\VEN_10DE&DEV_1C82&SUBSYS_85A61043&REV_A1\\0000:01:00.0"));
        QCOMPARE(second.vendorId(), QStringLiteral("0x10de"));
        QCOMPARE(second.deviceId(), QStringLiteral("0x1c82"));
        QCOMPARE(second.providerName(), QStringLiteral("nouveau"));
        // The module has no version file.
        QVERIFY(second.info().value("driverVersion").isNull());

        // With cards present, the primary adapter is the first of the list.
        QCOMPARE(info.primaryAdapter().deviceIdentifier(), primary.deviceIdentifier());
    }

    void unreadableCardsAreSkipped()
    {
        useFixture("broken");
        GpuInfo info;
        info.collectAdapters();

        // card0 has no vendor, card1 a garbled device; card2 and card10 stay, in number order.
        const QVector<DisplayAdapter> adapters = info.adapters();
        QCOMPARE(adapters.size(), 2);
        // Missing subsystem and revision turn into zeros, and without a PCI address the identifier
        // simply ends after the revision. By text card10 would sort before card2, so the order has
        // to come from the number.
        QCOMPARE(adapters.at(0).deviceIdentifier(), QStringLiteral("PCI\\VEN_1AB8&DEV_4005&SUBSYS_00000000&REV_00"));
        QVERIFY(adapters.at(0).info().value("providerName").isNull());
        QCOMPARE(adapters.at(1).deviceIdentifier(),
                 QStringLiteral("PCI\\VEN_15AD&DEV_0405&SUBSYS_00000000&REV_00\\0000:00:0f.0"));
        QCOMPARE(adapters.at(1).providerName(), QStringLiteral("vmwgfx"));
        QVERIFY(adapters.at(1).info().value("driverVersion").isNull());
    }

    // Without cards the list is empty, yet primaryAdapter() still returns a usable object with an
    // empty identifier and zero ids, so callers need no check of the list first.
    void noCardsGiveTheEmptyAdapter()
    {
        useFixture("missing");
        GpuInfo info;
        info.collectAdapters();

        QVERIFY(info.adapters().isEmpty());
        const DisplayAdapter primary = info.primaryAdapter();
        QCOMPARE(primary.deviceIdentifier(), QString());
        QCOMPARE(primary.vendorId(), QStringLiteral("0x0000"));
        QCOMPARE(primary.deviceId(), QStringLiteral("0x0000"));
        QVERIFY(primary.info().value("driverDate").isNull());
        QVERIFY(!info.toJson().contains("\"gpu0\""));
    }

    void adaptersInJson()
    {
        useFixture("twocards");
        GpuInfo info;
        info.collectAdapters();

        const QByteArray text = info.toJson();
        // The JSON is compact and on a single line, unlike the indented DirectX diagnostics.
        QVERIFY(!text.contains('\n'));
        const QJsonObject json = QJsonDocument::fromJson(text).object();
        // The number in each key is the adapter's place in the list, so gpu0 is the primary one.
        QCOMPARE(json.value("gpu0").toObject().value("vendorId").toString(), QStringLiteral("0x8086"));
        QCOMPARE(json.value("gpu1").toObject().value("vendorId").toString(), QStringLiteral("0x10de"));
        QVERIFY(json.value("gpu1").toObject().value("driverDate").isNull());
        QVERIFY(!json.contains("gpu2"));
        // Keys in ascending order within each adapter.
        QVERIFY(text.contains("{\"deviceId\":\"0x0416\",\"deviceIdentifier\":"));
    }
};

NUVV_TEST_MAIN(TestDisplayAdapters)
#include "tst_displayadapters.moc"
