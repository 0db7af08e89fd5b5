#include "testmain.h"

#include "desktop/videodevicewatcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Records what the watcher reports.
class RecordingAction : public IVideoDeviceWatcherAction
{
public:
    explicit RecordingAction(QStringList* calls) : m_calls(calls) {}
    void updateDevice(const QString& devicePath, const VideoDeviceStatus& status) override
    {
        *m_calls << QStringLiteral("update %1 %2 %3")
                        .arg(QDir(devicePath).dirName() == QLatin1String("device") ? QStringLiteral("device")
                                                                                       : devicePath,
                             status.enable, status.driver);
    }
    void watchingStarted() override { *m_calls << QStringLiteral("started"); }
    void deviceStatusChanged() override { *m_calls << QStringLiteral("changed"); }

private:
    QStringList* m_calls;
};

// A sysroot with one boot VGA card driven by "i915", and a connector of it.
class CardTree
{
public:
    CardTree()
    {
        qputenv("ZUBB_SYSROOT", root.path().toUtf8());
        QDir().mkpath(device());
        QDir().mkpath(root.filePath(QStringLiteral("sys/bus/pci/drivers/i915")));
        QDir().mkpath(root.filePath(QStringLiteral("sys/bus/pci/drivers/nouveau")));
        QDir().mkpath(root.filePath(QStringLiteral("sys/class/drm/card0-HDMI-A-1")));
        write(QStringLiteral("vendor"), "0x8086");
        write(QStringLiteral("device"), "0x3e9b");
        write(QStringLiteral("boot_vga"), "1");
        write(QStringLiteral("enable"), "1");
        write(QStringLiteral("uevent"), "DRIVER=i915\nPCI_SLOT_NAME=0000:00:02.0\n");
        bindDriver(QStringLiteral("i915"));
        writeFile(root.filePath(QStringLiteral("sys/class/drm/card0-HDMI-A-1/status")), "connected");
    }
    ~CardTree() { qunsetenv("ZUBB_SYSROOT"); }

    QString device() const { return root.filePath(QStringLiteral("sys/class/drm/card0/device")); }
    void write(const QString& name, const QByteArray& text) { writeFile(device() + QLatin1Char('/') + name, text); }
    void bindDriver(const QString& driver)
    {
        QFile::remove(device() + QStringLiteral("/driver"));
        if (!driver.isEmpty())
            QFile::link(root.filePath(QStringLiteral("sys/bus/pci/drivers/") + driver),
                        device() + QStringLiteral("/driver"));
    }
    static void writeFile(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text + '\n');
    }

    QTemporaryDir root;
};

// Long enough for a few of the watcher's readings.
void waitForPolls()
{
    QTest::qWait(4500);
}

} // namespace

class TestVideoDeviceWatcher : public QObject
{
    Q_OBJECT

private slots:
    void startReadsTheBootCard()
    {
        CardTree tree;
        QStringList calls;
        VideoDeviceWatcher watcher(new RecordingAction(&calls));
        QVERIFY(watcher.start());
        QCOMPARE(calls, (QStringList{QStringLiteral("update device 1 i915"), QStringLiteral("started")}));
    }

    void startWithoutCardOrActionFails()
    {
        QTemporaryDir empty;
        qputenv("ZUBB_SYSROOT", empty.path().toUtf8());
        QStringList calls;
        VideoDeviceWatcher watcher(new RecordingAction(&calls));
        QVERIFY(!watcher.start());
        QVERIFY(calls.isEmpty());
        qunsetenv("ZUBB_SYSROOT");

        CardTree tree;
        VideoDeviceWatcher withoutAction(nullptr);
        QVERIFY(!withoutAction.start());
    }

    // Each change of the adapter's state is reported once; connectors and unreadable
    // states are not changes.
    void changesAreReported_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("disabled") << "disable" << QStringList{QStringLiteral("update device 0 i915"),
                                                              QStringLiteral("changed")};
        QTest::newRow("driver replaced") << "nouveau" << QStringList{QStringLiteral("update device 1 nouveau"),
                                                                     QStringLiteral("changed")};
        QTest::newRow("driver unbound") << "unbind" << QStringList{QStringLiteral("update device 1 "),
                                                                   QStringLiteral("changed")};
        QTest::newRow("connector") << "connector" << QStringList();
        QTest::newRow("unreadable enable") << "unreadable" << QStringList();
        QTest::newRow("card vanished") << "vanish" << QStringList();
    }

    void changesAreReported()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        CardTree tree;
        QStringList calls;
        VideoDeviceWatcher watcher(new RecordingAction(&calls));
        QVERIFY(watcher.start());
        calls.clear();
        if (change == QLatin1String("disable"))
            tree.write(QStringLiteral("enable"), "0");
        else if (change == QLatin1String("nouveau"))
            tree.bindDriver(QStringLiteral("nouveau"));
        else if (change == QLatin1String("unbind"))
            tree.bindDriver(QString());
        else if (change == QLatin1String("connector"))
            CardTree::writeFile(tree.root.filePath(QStringLiteral("sys/class/drm/card0-HDMI-A-1/status")),
                                "disconnected");
        else if (change == QLatin1String("unreadable"))
            QFile::remove(tree.device() + QStringLiteral("/enable"));
        else if (change == QLatin1String("vanish"))
            QVERIFY(QDir(tree.root.filePath(QStringLiteral("sys/class/drm/card0"))).removeRecursively());
        waitForPolls();
        QCOMPARE(calls, expected);
    }
};

NUVV_TEST_MAIN(TestVideoDeviceWatcher)
#include "tst_videodevicewatcher.moc"
