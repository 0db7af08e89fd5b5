/*
 * Evaluates GpuInfo against fixture folders, or against features handed over directly, and checks
 * the verdict bits, the matched control-list features, the error text and the JSON. ZUBB_SYSROOT
 * selects the fixture and has to be set before GpuInfo collects or evaluates. It is shared by the
 * whole process, so it is removed again after each test. Where no list entry decides, evaluation
 * goes on to the rendering probe, which fails here with "No Display"; an empty error text
 * therefore shows that no probe ran.
 */
#include "gpuinfotool.h"
#include "testmain.h"
#include "util/gpuinfo.h"

#include <QJsonArray>

// Without an X display (offscreen platform): the rendering probe cannot run.
class TestGpuInfo : public QObject
{
    Q_OBJECT

private:
    static void useFixture(const QString& name)
    {
        qputenv("ZUBB_SYSROOT", QFile::encodeName(NuvvTest::TestEnvironment::sourceDir() + "/fixtures/" + name));
    }

    // Builds a list in the shape matchedFeatures() returns, so QCOMPARE checks ids, names and
    // order at once. A QVariant made from a const char* holds a QString, which is why the literals
    // compare equal.
    static QVariantList features(std::initializer_list<std::pair<int, const char*>> items)
    {
        QVariantList list;
        for (const auto& item : items)
            list.append(QVariantMap{{"id", item.first}, {"feature", item.second}});
        return list;
    }

private slots:
    void cleanup() { qunsetenv("ZUBB_SYSROOT"); }

    // Without any evaluation the JSON already reads "enabled", with an empty "win" object and no
    // adapter entries.
    void neverEvaluated()
    {
        const GpuInfo info;
        QCOMPARE(info.flags(), 0u);
        QCOMPARE(info.toJson(), QByteArray(R"({"acceleration":"enabled","anglePlatform":"","win":{}})"));
    }

    void noDisplayDisablesAcceleration()
    {
        useFixture("intel");
        GpuInfo info;
        info.evaluateControlLists();

        // 3 is the verdict that commandWithoutDisplay() sees printed as software OpenGL.
        QCOMPARE(info.flags(), 3u);
        QCOMPARE(info.lastError(), QStringLiteral("No Display"));
        // No list entry matched this adapter, so the verdict comes from the failed probe alone.
        QVERIFY(info.matchedFeatures().isEmpty());

        const QByteArray text = info.toJson();
        QVERIFY(!text.contains('\n'));
        // QJsonObject keeps its keys sorted, which makes a comparison of the text's beginning
        // possible. "disabledFeatures" is present though empty, because acceleration is disabled.
        QVERIFY(text.startsWith(R"({"acceleration":"disabled","disabledFeatures":[],"gpu0":{"deviceId":"0x0416",)"));
        const QJsonObject json = QJsonDocument::fromJson(text).object();
        QCOMPARE(json.value("lastError").toString(), QStringLiteral("No Display"));
        QVERIFY(!json.contains("anglePlatform"));
        QVERIFY(!json.value("win").toObject().isEmpty());
    }

    void listEntryDisablesWithoutProbe()
    {
        useFixture("nv0324");
        GpuInfo info;
        info.evaluateControlLists();

        QCOMPARE(info.flags(), 3u);
        QCOMPARE(info.matchedFeatures(), features({{8, "all"}}));
        // The probe did not run, so it left no reason.
        QCOMPARE(info.lastError(), QString());
        const QByteArray text = info.toJson();
        // The sorted keys put "feature" before "id", whatever order features() inserts them in.
        QVERIFY(text.contains(R"("disabledFeatures":[{"feature":"all","id":8}])"));
        QVERIFY(!text.contains("lastError"));
    }

    // Once adapters are found, a second evaluation changes nothing. If it ran again on the intel
    // fixture, the device would read 0x0416 and entry 8 would be gone.
    void evaluationWithAdaptersRunsOnce()
    {
        useFixture("nv0324");
        GpuInfo info;
        info.evaluateControlLists();
        useFixture("intel");
        info.evaluateControlLists();

        QCOMPARE(info.adapters().size(), 1);
        QCOMPARE(info.primaryAdapter().deviceId(), QStringLiteral("0x0324"));
        QCOMPARE(info.matchedFeatures(), features({{8, "all"}}));
    }

    // Finding no adapter does not count as an evaluation done: the same instance reads the system
    // again and then matches entry 8.
    void evaluationWithoutAdaptersRunsAgain()
    {
        useFixture("missing");
        GpuInfo info;
        info.evaluateControlLists();
        QVERIFY(info.adapters().isEmpty());

        useFixture("nv0324");
        info.evaluateControlLists();
        QCOMPARE(info.adapters().size(), 1);
        QCOMPARE(info.matchedFeatures(), features({{8, "all"}}));
        QCOMPARE(info.flags(), 3u);
    }

    void verdictIsNeverCleared()
    {
        GpuInfo info;
        info.applyFeatures(features({{12, "all"}}));
        QCOMPARE(info.flags(), 3u);

        // New features replace the old ones; the verdict stays.
        info.applyFeatures(features({{17, "exit_on_context_lost"}}));
        QCOMPARE(info.flags(), 3u);
        QCOMPARE(info.matchedFeatures(), features({{17, "exit_on_context_lost"}}));
        // Still empty, so the second call did not probe: the verdict was already 3.
        QCOMPARE(info.lastError(), QString());
        QVERIFY(info.toJson().contains(R"("disabledFeatures":[{"feature":"exit_on_context_lost","id":17}])"));
    }

    // The same two features give verdict 2 in the X11 suite, where the probe succeeds. Here the
    // restriction alone does not settle the verdict, the probe runs, and its failure raises the
    // result to 3.
    void failedProbeAfterD3D11Restriction()
    {
        GpuInfo info;
        info.applyFeatures(features({{17, "exit_on_context_lost"}, {26, "disable_d3d11"}}));
        QCOMPARE(info.flags(), 3u);
        QCOMPARE(info.lastError(), QStringLiteral("No Display"));
        const QJsonObject json = QJsonDocument::fromJson(info.toJson()).object();
        QCOMPARE(json.value("disabledFeatures").toArray().size(), 2);
        QCOMPARE(json.value("acceleration").toString(), QStringLiteral("disabled"));
    }

    void controlListFiles_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("count");

        const QString lists = NuvvTest::TestEnvironment::sourceDir() + "/fixtures/lists/";
        const QString software = ":/nuvv_shared/util/resources/software_rendering_list.json";
        const QString bugs = ":/nuvv_shared/util/resources/gpu_driver_bug_list.json";
        // A list that cannot be parsed, has the wrong top level or does not exist counts as a list
        // without entries; it is no error for the caller.
        QTest::newRow("not json") << "intel" << lists + "not_json.json" << 0;
        QTest::newRow("top-level array") << "intel" << lists + "array.json" << 0;
        QTest::newRow("missing") << "intel" << lists + "missing.json" << 0;
        QTest::newRow("object") << "intel" << lists + "any_os.json" << 1;
        QTest::newRow("software list, intel") << "intel" << software << 0;
        QTest::newRow("software list, nvidia 0324") << "nv0324" << software << 1;
        QTest::newRow("driver bug list") << "nv0324" << bugs << 0;
    }

    void controlListFiles()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, list);
        QFETCH(int, count);

        useFixture(fixture);
        GpuInfo info;
        // Collects just what matchControlList() compares with. Nothing is evaluated, so no probe
        // runs and the count depends on the list and the fixture alone.
        info.collectOsInfo();
        info.collectAdapters();
        QCOMPARE(info.matchControlList(list).size(), count);
    }

    void matchesOs()
    {
        GpuInfo info;
        info.collectOsInfo();
        // Takes the version from the running system, so the "=" condition holds on whatever
        // machine runs the suite.
        const QJsonObject sameVersion{{"type", "any"},
                                      {"version", QJsonObject{{"op", "="}, {"value", info.osVersionString()}}}};
        const QJsonObject newerVersion{{"type", "any"}, {"version", QJsonObject{{"op", ">"}, {"value", "999"}}}};

        // A condition that names nothing restricts nothing, so it matches like "any".
        QVERIFY(info.matchesOs(QJsonObject()));
        QVERIFY(info.matchesOs(QJsonObject{{"type", "any"}}));
        QVERIFY(info.matchesOs(QJsonObject{{"type", "linux"}}));
        QVERIFY(!info.matchesOs(QJsonObject{{"type", "win"}}));
        QVERIFY(info.matchesOs(sameVersion));
        QVERIFY(!info.matchesOs(newerVersion));
    }

    // The same case as noDisplayDisablesAcceleration(), but through the command: its verdict line
    // and its JSON have to agree.
    void commandWithoutDisplay()
    {
        const GpuInfoToolRun run = GpuInfoToolRun::run("intel", false);
        QCOMPARE(run.verdictLine, QStringLiteral("verdict: 3 (software OpenGL)"));
        QCOMPARE(run.json.value("acceleration").toString(), QStringLiteral("disabled"));
        QCOMPARE(run.json.value("lastError").toString(), QStringLiteral("No Display"));
        QCOMPARE(run.json.value("gpu0").toObject().value("vendorId").toString(), QStringLiteral("0x8086"));
    }
};

NUVV_TEST_MAIN(TestGpuInfo)
#include "tst_gpuinfo.moc"
