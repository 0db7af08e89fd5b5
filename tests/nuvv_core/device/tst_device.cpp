/*
 * Checks talk::Device, the value that describes a microphone, camera or other device by id, name,
 * shown name and kind. Devices are made from plain values, from a simulated engine device or by
 * none(), the placeholder for a device that was not detected. The tests then pin down how null,
 * valid and usable differ, and which fields count in comparisons. Equality looks at id and kind,
 * with a special rule for null devices, while ordering looks at the kind alone.
 */
#include "testmain.h"
#include "talk/device.h"

#include "sim/device.h"

using talk::Device;

class TestDevice : public QObject
{
    Q_OBJECT

private slots:
    void constructors()
    {
        const Device null;
        QVERIFY(null.isNull());
        QVERIFY(!null.isValid());
        QCOMPARE(null.kind(), 0);

        // Giving a kind alone does not make a device: it stays null but keeps the kind.
        const Device camera(2);
        QVERIFY(camera.isNull());
        QCOMPARE(camera.kind(), 2);

        const Device mic(QStringLiteral("mic-1"), QStringLiteral("USB Mic"), 0);
        QVERIFY(!mic.isNull());
        QVERIFY(mic.isValid());
        QVERIFY(!mic.isNone());
        // No shown name was set, so dname() gives the plain name.
        QCOMPARE(mic.dname(), QStringLiteral("USB Mic"));
        QVERIFY(!mic.isDefault());
        QVERIFY(!mic.isDefaultCommunication());
    }

    void fromEngineDevice()
    {
        // The check mark lies outside Latin-1, so the name only survives if the engine's bytes are
        // read as UTF-8.
        nuvv::sim::Device engine("{0.0.1}", "Headset ✓");
        engine.setDefaultCommunication(true);
        Device device(&engine);
        QCOMPARE(device.id(), QStringLiteral("{0.0.1}"));
        QCOMPARE(device.name(), QStringLiteral("Headset ✓"));
        QCOMPARE(device.dname(), device.name());
        QVERIFY(!device.isNull());
        QVERIFY(!device.isDefault());
        QVERIFY(device.isDefaultCommunication());
        // The list the device came from decides its kind.
        QCOMPARE(device.kind(), 0);
        device.setKind(1);
        QCOMPARE(device.kind(), 1);

        // The cast selects the constructor that takes an engine device. A null pointer there gives
        // a null device with an empty id.
        const Device none(static_cast<const nuvv::IDevice*>(nullptr));
        QVERIFY(none.isNull());
        QVERIFY(none.id().isEmpty());
    }

    void notDetectedPlaceholder()
    {
        const Device placeholder = Device::none(1);
        // The placeholder counts as valid and not null, so neither test detects it. Code that
        // needs a real device has to ask isNone() or isUsable().
        QVERIFY(placeholder.isValid());
        QVERIFY(!placeholder.isNull());
        QVERIFY(placeholder.isNone());
        QCOMPARE(placeholder.id(), QStringLiteral("-1"));
        QCOMPARE(placeholder.name(), QStringLiteral("<none>"));
        QCOMPARE(placeholder.dname(), QStringLiteral("(not detected)"));
        QCOMPARE(placeholder.kind(), 1);
        QCOMPARE(placeholder, Device::none(1));
        QVERIFY(placeholder != Device::none(2));
    }

    void usable_data()
    {
        QTest::addColumn<Device>("device");
        QTest::addColumn<bool>("usable");
        QTest::newRow("camera") << Device(QStringLiteral("cam1"), QStringLiteral("Camera"), 2) << true;
        QTest::newRow("null") << Device(2) << false;
        QTest::newRow("no name") << Device(QStringLiteral("cam1"), QString(), 2) << false;
        QTest::newRow("no id") << Device(QString(), QStringLiteral("Camera"), 2) << false;
        QTest::newRow("placeholder") << Device::none(2) << false;
        // The id "-1" alone rules a device out, even with a proper name.
        QTest::newRow("placeholder id") << Device(QStringLiteral("-1"), QStringLiteral("Camera"), 2) << false;
    }

    void usable()
    {
        QFETCH(Device, device);
        QFETCH(bool, usable);
        QCOMPARE(device.isUsable(), usable);
    }

    void equality_data()
    {
        QTest::addColumn<Device>("a");
        QTest::addColumn<Device>("b");
        QTest::addColumn<bool>("equal");
        const Device mic(QStringLiteral("d1"), QStringLiteral("Mic"), 0);
        // Differs from mic in both names but not in id or kind, so it must still be equal.
        Device renamed(QStringLiteral("d1"), QStringLiteral("Other name"), 0);
        renamed.setDname(QStringLiteral("Shown"));
        // Two null devices are equal whatever their kinds. Once one side is not null, id and kind
        // decide, as the next two rows show: both ids are empty, so kinds 0 and 0 match while 0
        // and 1 do not.
        QTest::newRow("null devices of other kinds") << Device(0) << Device(2) << true;
        QTest::newRow("null and empty-id device of the same kind")
            << Device() << Device(QString(), QString(), 0) << true;
        QTest::newRow("null and empty-id device of another kind")
            << Device() << Device(QString(), QString(), 1) << false;
        QTest::newRow("names do not count") << mic << renamed << true;
        QTest::newRow("same id, other kind") << mic << Device(QStringLiteral("d1"), QStringLiteral("Mic"), 1) << false;
        QTest::newRow("other id") << mic << Device(QStringLiteral("d2"), QStringLiteral("Mic"), 0) << false;
    }
    void equality()
    {
        QFETCH(Device, a);
        QFETCH(Device, b);
        QFETCH(bool, equal);
        // Compared both ways, since the special rule for null must not depend on which side the
        // null device stands.
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
    }

    void ordering()
    {
        const Device a0(QStringLiteral("a"), QStringLiteral("A"), 0);
        const Device b1(QStringLiteral("b"), QStringLiteral("B"), 1);
        const Device b0(QStringLiteral("b"), QStringLiteral("B"), 0);
        QVERIFY(a0 < b1);
        QVERIFY(!(b1 < a0));
        // Devices of one kind are never ordered against each other.
        QVERIFY(!(a0 < b0));
        // Neither comes first although they are not equal, so sorting a mixed list groups it by
        // kind, and only a stable sort keeps the given order within a kind.
        QVERIFY(!(b0 < a0));
    }
};

NUVV_TEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
