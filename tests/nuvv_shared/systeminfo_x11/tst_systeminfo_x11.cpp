/*
 * Collects system information while connected to a running X server and checks the single monitor
 * it reports, first as a map and then as JSON. Another test compares the helper's display pointer
 * with the one Qt's platform plugin uses, so the tests need the xcb platform.
 */
#include "testmain.h"
#include "util/linux/x11connection.h"
#include "util/systeminfo.h"

#include <QJsonDocument>
#include <qpa/qplatformnativeinterface.h>

// Runs under Xvfb with one 1280x1024 screen of depth 24.
class TestSystemInfoX11 : public QObject
{
    Q_OBJECT

private slots:
    void oneScreenIsOnePrimaryMonitor()
    {
        SystemInfo info;
        info.collect();

        const QHash<QString, QVariantMap> monitors = info.monitors();
        QCOMPARE(monitors.size(), 1);
        const QVariantMap monitor = monitors.begin().value();
        QCOMPARE(monitors.begin().key(), monitor.value("deviceName").toString());
        QVERIFY(!info.primaryDeviceName().isEmpty());
        QCOMPARE(info.primaryDeviceName(), monitor.value("deviceName").toString());

        QCOMPARE(monitor.value("primary"), QVariant(true));
        QCOMPARE(monitor.value("resolution"), QVariant(QStringLiteral("1280x1024")));
        QCOMPARE(monitor.value("depth"), QVariant(24));
        // The density follows from the physical size the server reports, so the test asks for a
        // positive number and not an exact one.
        QVERIFY(monitor.value("xDpi").toInt() > 0);
        QVERIFY(monitor.value("yDpi").toInt() > 0);
        QVERIFY(monitor.value("physicalSizeMM").toString().contains(QLatin1Char('x')));
        QVERIFY(monitor.contains("refreshRate"));
    }

    // The monitors are read over the application's own connection: a second one would cost
    // every start a connection set-up with the server.
    void theApplicationsConnectionServes()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // For the xcb platform this resource is the Display pointer of Qt's own connection, so
        // equal pointers mean one shared connection.
        void* guiDisplay = QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("display");
        QVERIFY(guiDisplay);
        QCOMPARE(static_cast<void*>(X11Connection::display()), guiDisplay);
    }

    void monitorInJson()
    {
        SystemInfo info;
        info.collect();
        // A second collection finds the table filled and adds nothing.
        info.collect();
        QCOMPARE(info.monitors().size(), 1);

        const QByteArray text = info.toJson();
        QVERIFY(!text.contains('\n'));
        const QJsonObject json = QJsonDocument::fromJson(text).object();
        // QJsonObject returns its keys sorted, so this list does not depend on the order of
        // insertion.
        QCOMPARE(json.keys(), (QStringList{"monitor0", "win"}));
        const QJsonObject monitor = json.value("monitor0").toObject();
        QCOMPARE(monitor.value("primary"), QJsonValue(true));
        QCOMPARE(monitor.value("depth"), QJsonValue(24));
        QCOMPARE(monitor.value("resolution"), QJsonValue("1280x1024"));
        // JSON has one number type, which Qt calls double; a density written as a string would
        // fail here.
        QVERIFY(monitor.value("xDpi").isDouble());
    }
};

NUVV_TEST_MAIN(TestSystemInfoX11)
#include "tst_systeminfo_x11.moc"
