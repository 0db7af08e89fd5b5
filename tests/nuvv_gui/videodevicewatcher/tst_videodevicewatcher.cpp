/*
 * Builds a throwaway sysroot with one display adapter, points ZUBB_SYSROOT at it and checks which
 * callbacks a VideoDeviceWatcher makes while the files there change. CardTree sets the variable in
 * its constructor, so the tree has to exist before the watcher that reads it is started.
 * RecordingAction turns the callbacks into strings in a list owned by the test, which most tests
 * empty after start() so that later changes stand alone. Changes arrive through the event loop, so
 * the tests wait for the list to reach the expected content instead of comparing at once.
 */
#include "testmain.h"

#include "desktop/videodevicewatcher.h"
#include "threadwakeups.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Records what the watcher reports.
class RecordingAction : public IVideoDeviceWatcherAction
{
public:
    // The list is borrowed, so the tests declare it before the watcher and it is destroyed after
    // it.
    explicit RecordingAction(QStringList* calls) : m_calls(calls) {}
    // Keeps just the last part of the path, which makes the entry independent of the random
    // temporary folder. An empty driver leaves a trailing space, as in "update 0000:00:02.0 1 ".
    void updateDevice(const QString& devicePath, const VideoDeviceStatus& status) override
    {
        *m_calls << QStringLiteral("update %1 %2 %3").arg(QDir(devicePath).dirName(), status.enable, status.driver);
    }
    void watchingStarted() override { *m_calls << QStringLiteral("started"); }
    void deviceStatusChanged() override { *m_calls << QStringLiteral("changed"); }

private:
    QStringList* m_calls;
};

// A sysroot laid out as the kernel does it, with one boot VGA card at PCI slot 0000:00:02.0
// driven by "i915" and a connector of it. A bound display driver makes the card's drm folder
// (which /sys/class/drm links to) and its node in /dev/dri; unbinding takes both away.
class CardTree
{
public:
    // The folders come before bindDriver(), because neither QFile::link() nor opening a file for
    // writing creates missing parents.
    CardTree()
    {
        qputenv("ZUBB_SYSROOT", root.path().toUtf8());
        QDir().mkpath(device());
        QDir().mkpath(root.filePath(QStringLiteral("sys/class/drm")));
        QDir().mkpath(root.filePath(QStringLiteral("dev/dri")));
        QDir().mkpath(root.filePath(QStringLiteral("sys/bus/pci/drivers/i915")));
        QDir().mkpath(root.filePath(QStringLiteral("sys/bus/pci/drivers/nouveau")));
        // The connector is a plain folder beside card0, so bindDriver() leaves it alone when it
        // takes the card away.
        QDir().mkpath(root.filePath(QStringLiteral("sys/class/drm/card0-HDMI-A-1")));
        write(QStringLiteral("vendor"), "0x8086");
        write(QStringLiteral("device"), "0x3e9b");
        write(QStringLiteral("boot_vga"), "1");
        write(QStringLiteral("enable"), "1");
        write(QStringLiteral("uevent"), "DRIVER=i915\nPCI_SLOT_NAME=0000:00:02.0\n");
        bindDriver(QStringLiteral("i915"));
        writeFile(root.filePath(QStringLiteral("sys/class/drm/card0-HDMI-A-1/status")), "connected");
    }
    // Runs before the temporary folder is deleted, so the variable does not outlive the path it
    // names.
    ~CardTree() { qunsetenv("ZUBB_SYSROOT"); }

    QString device() const { return root.filePath(QStringLiteral("sys/devices/pci0000:00/0000:00:02.0")); }
    void write(const QString& name, const QByteArray& text) { writeFile(device() + QLatin1Char('/') + name, text); }
    // Takes the old binding down completely and then builds the new one; an empty name stops
    // halfway and leaves the card unbound. The uevent file is not touched and goes on naming i915,
    // so a test that expects "nouveau" depends on the driver link.
    void bindDriver(const QString& driver)
    {
        const QString card = device() + QStringLiteral("/drm/card0");
        const QString classLink = root.filePath(QStringLiteral("sys/class/drm/card0"));
        const QString node = root.filePath(QStringLiteral("dev/dri/card0"));
        // The old links must go first, since QFile::link() does not replace an existing name.
        QFile::remove(device() + QStringLiteral("/driver"));
        QFile::remove(classLink);
        QFile::remove(node);
        // The folder holds a link back to the device; removeRecursively() deletes such a link
        // without following it, so the adapter's own files stay.
        QDir(card).removeRecursively();
        if (driver.isEmpty())
            return;
        QFile::link(root.filePath(QStringLiteral("sys/bus/pci/drivers/") + driver), device() + QStringLiteral("/driver"));
        QDir().mkpath(card);
        QFile::link(device(), card + QStringLiteral("/device"));
        QFile::link(card, classLink);
        writeFile(node, QByteArray());
    }
    // Appends a line feed, so "1" is stored as "1\n" and the node is not quite empty. A failed
    // QVERIFY here ends just this helper: the failure is recorded, but the caller goes on.
    static void writeFile(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text + '\n');
    }

    QTemporaryDir root;
};

// The last folder name of CardTree::device(), which is what RecordingAction puts into an update
// entry.
const QString slot = QStringLiteral("0000:00:02.0");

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
        // Compared without waiting: the first update and the start notice have to be made before
        // start() returns, in this order.
        QCOMPARE(calls, (QStringList{QStringLiteral("update %1 1 i915").arg(slot), QStringLiteral("started")}));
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

    // Each change of the adapter's state is reported once, as soon as it happens; connectors
    // and unreadable states are not changes. Unbinding the display driver takes the card's
    // folder under /sys/class/drm with it: the adapter is still there to tell it.
    void changesAreReported_data()
    {
        // Each row names a step that changesAreReported() carries out and the entries it must add
        // after the start.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        const QString changed = QStringLiteral("changed");
        QTest::newRow("disabled") << "disable" << QStringList{QStringLiteral("update %1 0 i915").arg(slot), changed};
        // Two updates are expected here, because the test lets the unbound state be seen before it
        // binds the new driver.
        QTest::newRow("driver replaced") << "nouveau"
                                         << QStringList{QStringLiteral("update %1 1 ").arg(slot), changed,
                                                        QStringLiteral("update %1 1 nouveau").arg(slot), changed};
        QTest::newRow("driver unbound") << "unbind" << QStringList{QStringLiteral("update %1 1 ").arg(slot), changed};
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
        if (change == QLatin1String("disable")) {
            tree.write(QStringLiteral("enable"), "0");
        } else if (change == QLatin1String("nouveau")) {
            tree.bindDriver(QString());
            // Waits for the update and its notice, so that unbinding and binding are two observed
            // states and do not merge into one.
            QTRY_COMPARE(calls.size(), 2);
            tree.bindDriver(QStringLiteral("nouveau"));
        } else if (change == QLatin1String("unbind")) {
            tree.bindDriver(QString());
        } else if (change == QLatin1String("connector")) {
            CardTree::writeFile(tree.root.filePath(QStringLiteral("sys/class/drm/card0-HDMI-A-1/status")),
                                "disconnected");
        } else if (change == QLatin1String("unreadable")) {
            QFile::remove(tree.device() + QStringLiteral("/enable"));
        } else if (change == QLatin1String("vanish")) {
            // The event loop does not run between unbinding and removing the folder, and the row
            // expects no report at all, not even of the lost driver.
            tree.bindDriver(QString());
            QVERIFY(QDir(tree.device()).removeRecursively());
        }
        // The emptied list equals an empty expectation at once, so without this second of waiting
        // the row would pass before any event was handled.
        if (expected.isEmpty())
            QTest::qWait(1000);
        QTRY_COMPARE_WITH_TIMEOUT(calls, expected, 3000);
    }

    // The first display driver's node folder, made after the start, is watched from then on.
    void aNodeFolderMadeLaterIsWatched()
    {
        CardTree tree;
        // Takes the card's node away together with its folder, before the watcher starts.
        QVERIFY(QDir(tree.root.filePath(QStringLiteral("dev/dri"))).removeRecursively());
        QStringList calls;
        VideoDeviceWatcher watcher(new RecordingAction(&calls));
        QVERIFY(watcher.start());
        calls.clear();
        QVERIFY(QDir().mkpath(tree.root.filePath(QStringLiteral("dev/dri"))));
        // Gives the watcher time to notice the new folder while it is still empty; the folder
        // alone must not count as a change.
        QTest::qWait(200);
        QVERIFY(calls.isEmpty());
        tree.bindDriver(QStringLiteral("nouveau"));
        // The swap from i915 to nouveau happens here without a pause, so one update is expected
        // and not the two of the "driver replaced" row.
        QTRY_COMPARE(calls, (QStringList{QStringLiteral("update %1 1 nouveau").arg(slot), QStringLiteral("changed")}));
    }

    // Watching reads nothing while nothing changes: the thread sleeps through.
    void anUnchangedCardLetsTheThreadSleep()
    {
        CardTree tree;
        QStringList calls;
        VideoDeviceWatcher watcher(new RecordingAction(&calls));
        QVERIFY(watcher.start());
        QVERIFY2(NuvvTest::eventLoopWakeUps(6500) <= 2, "the watcher woke its thread");
        // The two entries are the update and the start notice from start(); 6.5 seconds of waiting
        // must add none.
        QCOMPARE(calls.size(), 2);
    }
};

NUVV_TEST_MAIN(TestVideoDeviceWatcher)
#include "tst_videodevicewatcher.moc"
