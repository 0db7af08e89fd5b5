#include "testmain.h"

#include "desktop/sessionlockwatcher.h"
#include "logcapture.h"
#include "support/gui/fakelogind.h"

#include <QDBusConnection>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// A Lock signal on the right path, but from a connection that does not own logind's name.
bool lockFromAnImpostor()
{
    QDBusMessage signal = QDBusMessage::createSignal(FakeLogind::sessionPath(),
                                                     QStringLiteral("org.freedesktop.login1.Session"),
                                                     QStringLiteral("Lock"));
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor")).send(signal);
}

QList<bool> changes(const QSignalSpy& spy)
{
    QList<bool> values;
    for (const QList<QVariant>& arguments : spy)
        values.append(arguments.first().toBool());
    return values;
}

} // namespace

class TestSessionLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    // The requests and the screen locker's hint both count; each change is told once, and
    // what is not logind's own session state is ignored.
    void lockStateFollowsTheSession()
    {
        FakeLogind logind;
        QVERIFY(logind.isRegistered());
        SessionLockWatcher watcher(QDBusConnection::sessionBus());
        QSignalSpy watching(&watcher, &SessionLockWatcher::watching);
        QSignalSpy changed(&watcher, &SessionLockWatcher::lockChanged);
        QVERIFY(watching.wait(NuvvTest::tryTimeoutMs));
        QVERIFY(FakeLogind::rulesInForce(QDBusConnection::sessionBus()));
        QCOMPARE(watcher.sessionPath(), FakeLogind::sessionPath());

        QVERIFY(logind.lockRequest(true));
        QVERIFY(logind.lockedHint(true));
        QTRY_COMPARE(changes(changed), QList<bool>{true});
        QVERIFY(watcher.isLocked());
        QVERIFY(logind.lockRequest(false));
        QVERIFY(logind.lockedHint(false));
        QTRY_COMPARE(changes(changed), (QList<bool>{true, false}));

        // Ignored: another session, another interface, a hint that is no boolean, a sender
        // that is not logind.
        QVERIFY(logind.lockRequest(true, QStringLiteral("/org/freedesktop/login1/session/_9")));
        QVERIFY(logind.lockedHint(true, QStringLiteral("org.example.Other")));
        QVERIFY(logind.lockedHint(QStringLiteral("yes")));
        QVERIFY(lockFromAnImpostor());
        // Had any of them counted, this Unlock would be a change of its own.
        QVERIFY(logind.lockRequest(false));
        // The screen locker alone locks too; the last change shows that those before it arrived.
        QVERIFY(logind.lockedHint(true));
        QTRY_COMPARE(changes(changed).size(), 3);
        QTest::qWait(100);
        QCOMPARE(changes(changed), (QList<bool>{true, false, true}));
    }

    // A session locked before the watcher was made reads as locked; one changed later still
    // follows its signals.
    void aSessionLockedBeforeReadsAsLocked()
    {
        FakeLogind logind;
        QVERIFY(logind.isRegistered());
        logind.setLockedHintProperty(true);
        SessionLockWatcher watcher(QDBusConnection::sessionBus());
        QSignalSpy changed(&watcher, &SessionLockWatcher::lockChanged);
        QTRY_COMPARE(changes(changed), QList<bool>{true});
        QVERIFY(watcher.isLocked());
        QVERIFY(logind.lockRequest(false));
        QTRY_COMPARE(changes(changed), (QList<bool>{true, false}));
    }

    void withoutSessionNothingIsWatched()
    {
        FakeLogind logind;
        logind.setWithoutSession(true);
        NuvvTest::LogCapture log;
        SessionLockWatcher watcher(QDBusConnection::sessionBus());
        QSignalSpy changed(&watcher, &SessionLockWatcher::lockChanged);
        QTRY_COMPARE(logind.sessionRequests(), 1);
        QTRY_COMPARE(log.messages().filter(QRegularExpression("^info: Session locks are not watched")).size(), 1);
        QVERIFY(logind.lockRequest(true));
        QTest::qWait(200);
        QVERIFY(watcher.sessionPath().isEmpty());
        QVERIFY(changed.isEmpty());
    }

    void withoutLogindNothingIsWatched()
    {
        NuvvTest::LogCapture log;
        SessionLockWatcher watcher(QDBusConnection::sessionBus());
        QTRY_COMPARE(log.messages().filter(QRegularExpression("^info: Session locks are not watched")).size(), 1);
        QVERIFY(watcher.sessionPath().isEmpty());
    }

    void withoutBusNothingIsWatched()
    {
        NuvvTest::LogCapture log;
        SessionLockWatcher watcher(QDBusConnection(QStringLiteral("no such bus")));
        QCOMPARE(log.messages().filter(QRegularExpression("^(info|warning): ")).size(), 1);
        QVERIFY(!watcher.isLocked());
    }
};

NUVV_TEST_MAIN(TestSessionLock)
#include "tst_sessionlock.moc"
