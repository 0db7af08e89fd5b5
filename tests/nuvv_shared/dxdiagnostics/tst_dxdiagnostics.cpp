/*
 * Checks how a tree of diagnostics containers becomes a variant map and then indented JSON, with a
 * fake provider in place of the real source. A test fills the provider's root, registers it with
 * setDiagnosticsProvider() and calls dxDiagnosticsJson(), which asks the provider for the display
 * devices. The registered provider is shared by the whole process, so cleanup() takes it away
 * after each test. The remaining tests cover the refusals, the depth limit, equal names and calls
 * from several threads.
 */
#include "testmain.h"
#include "util/dxdiagnostics.h"

#include <QAtomicInt>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtConcurrent>

namespace {

using gpu::DiagnosticsContainer;

// Gives a device one property of each kind. Text, unsigned, signed and boolean values should reach
// the JSON; the double, the byte array and the property with an empty name should not. The nested
// Drivers container lies one level too deep and must be left out as well.
DiagnosticsContainer device(const QString& name, const QString& description, uint memory, bool hardware)
{
    DiagnosticsContainer container;
    container.name = name;
    container.properties = {{"szDescription", description},
                            {"dwDisplayMemory", memory},
                            {"lMiscellaneous", -3},
                            {"bDriverSigned", hardware},
                            {"fGamma", 2.2},
                            {"blob", QByteArray("raw")},
                            {"", QStringLiteral("unnamed")}};
    DiagnosticsContainer nested;
    nested.name = "Drivers";
    nested.properties = {{"szDriverName", QStringLiteral("too deep")}};
    container.children.push_back(nested);
    return container;
}

// Hands out a copy of root, or fails on request, and records how often it was called and how many
// calls were inside it at the same moment.
class FakeProvider : public gpu::DiagnosticsProvider
{
public:
    bool displayDevices(DiagnosticsContainer* container) override
    {
        // The incremented value counts this call too, so a call running alone sees 1 and maxInside
        // stays at 1.
        const int now = ++inside;
        maxInside = qMax(maxInside.loadRelaxed(), now);
        ++calls;
        // The sleep stretches the time spent inside, so that calls which are not serialised would
        // overlap and be seen.
        QThread::msleep(delayMs);
        --inside;
        // Failure leaves the caller's container as it was.
        if (fail)
            return false;
        *container = root;
        return true;
    }

    DiagnosticsContainer root;
    bool fail = false;
    int delayMs = 0;
    QAtomicInt calls;
    QAtomicInt inside;
    QAtomicInt maxInside;
};

// The name of the root does not show up in the JSON: its properties and children become the
// top-level keys.
DiagnosticsContainer twoDevices()
{
    DiagnosticsContainer root;
    root.name = "DxDiag_DisplayDevices";
    root.properties = {{"count", 2u}};
    root.children = {device("0", "Adapter One", 4096u, true), device("1", "Adapter Two", 512u, false)};
    return root;
}

} // namespace

class TestDxDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    // Also runs after a failed test. noProviderGivesNothing() depends on no provider being left
    // behind.
    void cleanup() { gpu::setDiagnosticsProvider(nullptr); }

    void noProviderGivesNothing()
    {
        QByteArray out("unchanged");
        QVERIFY(!gpu::dxDiagnosticsJson(&out));
        QCOMPARE(out, QByteArray("unchanged"));
        QVariantMap map;
        QVERIFY(!gpu::GetDxDiagnostics(map));
        QVERIFY(map.isEmpty());
    }

    // The output pointer is checked before the provider is asked, so a useless call costs no
    // query.
    void nullOutputAsksNoProvider()
    {
        auto provider = std::make_shared<FakeProvider>();
        provider->root = twoDevices();
        gpu::setDiagnosticsProvider(provider);

        QVERIFY(!gpu::dxDiagnosticsJson(nullptr));
        QCOMPARE(provider->calls.loadRelaxed(), 0);
    }

    void failingProviderLeavesOutputUnchanged()
    {
        auto provider = std::make_shared<FakeProvider>();
        provider->fail = true;
        gpu::setDiagnosticsProvider(provider);

        QByteArray out("unchanged");
        QVERIFY(!gpu::dxDiagnosticsJson(&out));
        QCOMPARE(out, QByteArray("unchanged"));
    }

    void twoDisplayDevices()
    {
        auto provider = std::make_shared<FakeProvider>();
        provider->root = twoDevices();
        gpu::setDiagnosticsProvider(provider);

        QByteArray out;
        QVERIFY(gpu::dxDiagnosticsJson(&out));
        // More than two line breaks show that the output is indented and not compact.
        QVERIFY(out.count('\n') > 2);
        const QJsonObject json = QJsonDocument::fromJson(out).object();
        // QJsonObject returns its keys sorted, so the children 0 and 1 come before count although
        // count was a property of the root.
        QCOMPARE(json.keys(), (QStringList{"0", "1", "count"}));
        QCOMPARE(json.value("count").toInt(), 2);

        const QJsonObject first = json.value("0").toObject();
        QCOMPARE(first.keys(), (QStringList{"bDriverSigned", "dwDisplayMemory", "lMiscellaneous", "szDescription"}));
        QCOMPARE(first.value("szDescription").toString(), QStringLiteral("Adapter One"));
        QCOMPARE(first.value("dwDisplayMemory").toInt(), 4096);
        QCOMPARE(first.value("lMiscellaneous").toInt(), -3);
        // Booleans are exported as the strings "true" and "false", not as JSON booleans; a reader
        // has to compare text.
        QCOMPARE(first.value("bDriverSigned").toString(), QStringLiteral("true"));
        QCOMPARE(json.value("1").toObject().value("bDriverSigned").toString(), QStringLiteral("false"));
    }

    // A later entry replaces an earlier one of the same name, and children are read after the
    // properties.
    void sameNameReplaces()
    {
        DiagnosticsContainer root;
        root.properties = {{"a", 1}, {"a", 2}};
        DiagnosticsContainer child;
        child.name = "a";
        child.properties = {{"x", 1}};
        root.children = {child};

        QVariantMap shallow;
        // Depth 0 reads only the container's own properties: a is 1, then 2, and the child is not
        // visited.
        gpu::readDxDiagContainer(shallow, root, 0);
        QCOMPARE(shallow, (QVariantMap{{"a", 2}}));

        QVariantMap deep;
        // Depth 1 also reads the direct children, so the child named a replaces the number 2 with
        // a map of its own.
        gpu::readDxDiagContainer(deep, root, 1);
        QCOMPARE(deep, (QVariantMap{{"a", QVariantMap{{"x", 1}}}}));
    }

    // Four threads ask at once and each must get its answer, but the provider may see only one of
    // them at a time.
    void callsRunOneAtATime()
    {
        auto provider = std::make_shared<FakeProvider>();
        provider->root = twoDevices();
        provider->delayMs = 20;
        gpu::setDiagnosticsProvider(provider);

        // A pool of its own guarantees four threads even on a machine with fewer cores, where the
        // global pool might run the calls one after another and prove nothing.
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        QList<QFuture<bool>> runs;
        for (int i = 0; i < 4; ++i) {
            runs.append(QtConcurrent::run(&pool, [] {
                QByteArray out;
                return gpu::dxDiagnosticsJson(&out);
            }));
        }
        // result() waits for its run to end, so the counters below are read after all four calls.
        for (QFuture<bool>& run : runs)
            QVERIFY(run.result());
        QCOMPARE(provider->calls.loadRelaxed(), 4);
        QCOMPARE(provider->maxInside.loadRelaxed(), 1);
    }
};

NUVV_TEST_GUILESS_MAIN(TestDxDiagnostics)
#include "tst_dxdiagnostics.moc"
