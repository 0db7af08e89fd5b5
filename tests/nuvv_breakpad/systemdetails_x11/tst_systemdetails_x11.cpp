/*
 * Checks the graphics entry SystemDetails reports when its WMI provider is marked unavailable: one
 * line of JSON that still describes the screen, with no DirectX entry beside it.
 */
#include "support/breakpad/fakewmiprovider.h"
#include "testmain.h"

#include "bugrpt/win/systemdetails.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

// Runs under Xvfb with one 1280x1024 screen of depth 24.
class TestSystemDetailsX11 : public QObject
{
    Q_OBJECT

private slots:
    void gpuInfoNamesTheScreensMonitor()
    {
        auto fake = std::make_shared<FakeWmiProvider>();
        fake->unavailable = true;
        SystemDetails details;
        details.setWmiProvider(fake);
        QSignalSpy finished(&details, &SystemDetails::finished);
        details.runQuery();
        // wait() counts only signals that arrive after it is called, so finished has to come from
        // the event loop; one sent inside runQuery() would end in a timeout after ten seconds.
        QVERIFY(finished.wait(10000));

        const QString gpu = details.details().value(SystemDetails::GPUInfo);
        QVERIFY(!gpu.contains('\n'));
        const QJsonObject json = QJsonDocument::fromJson(gpu.toUtf8()).object();
        const QJsonObject monitor = json.value("monitor0").toObject();
        QVERIFY2(!monitor.value("deviceName").toString().isEmpty(), qPrintable(gpu));
        QCOMPARE(monitor.value("resolution"), QJsonValue("1280x1024"));
        QCOMPARE(monitor.value("primary"), QJsonValue(true));
        QVERIFY(json.contains("win"));
        QVERIFY(!details.details().contains(SystemDetails::DirectXInfo));
    }
};

NUVV_TEST_MAIN(TestSystemDetailsX11)
#include "tst_systemdetails_x11.moc"
