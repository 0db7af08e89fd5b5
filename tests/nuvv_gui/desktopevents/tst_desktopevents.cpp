#include "testmain.h"

#include "desktop/sleepinhibitor.h"
#include "desktop/sleepwatcher.h"
#include "logcapture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

namespace {

// A second connection to the private session bus: the services below live there, as
// another process's would.
QDBusConnection serviceBus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-services"));
}

// Stands in for the desktop's screen saver: hands out cookies and records the calls.
class FakeScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // Read by the test's thread while the service thread writes them.
    QStringList recorded() const
    {
        QMutexLocker locker(&m_mutex);
        return m_calls;
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_calls.clear();
    }
    bool failing = false;
    // Inhibit is answered only when `answerLate` is called, as a desktop that hangs would.
    bool late = false;

    bool hasLateCall() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lateCall.type() == QDBusMessage::MethodCallMessage;
    }
    void answerLate(const QDBusConnection& bus)
    {
        QMutexLocker locker(&m_mutex);
        bus.send(m_lateCall.createReply(uint(4712)));
        m_lateCall = QDBusMessage();
    }

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        record(QStringLiteral("Inhibit %1").arg(!application.isEmpty() && !reason.isEmpty()));
        if (failing)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
        if (late) {
            setDelayedReply(true);
            QMutexLocker locker(&m_mutex);
            m_lateCall = message();
        }
        return 4711;
    }
    void UnInhibit(uint cookie) { record(QStringLiteral("UnInhibit %1").arg(cookie)); }

private:
    void record(const QString& call)
    {
        QMutexLocker locker(&m_mutex);
        m_calls << call;
    }

    mutable QMutex m_mutex;
    QStringList m_calls;
    QDBusMessage m_lateCall;
};

// A message of the login manager that the system bus would carry.
void prepareForSleep(bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    QVERIFY(serviceBus().send(signal));
}

} // namespace

class TestDesktopEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QDBusConnection bus = serviceBus();
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    void sleepAndWakeUpFollowTheLoginManager()
    {
        SleepWatcher watcher(QDBusConnection::sessionBus());
        QVERIFY(watcher.isWatching());
        QSignalSpy sleeping(&watcher, &SleepWatcher::goingToSleep);
        QSignalSpy waking(&watcher, &SleepWatcher::wakeUp);
        prepareForSleep(true);
        QVERIFY(sleeping.wait(5000));
        QCOMPARE(waking.size(), 0);
        prepareForSleep(false);
        QVERIFY(waking.wait(5000));
        QCOMPARE(sleeping.size(), 1);
        QCOMPARE(waking.size(), 1);
    }

    void withoutBusNothingIsWatched()
    {
        NuvvTest::LogCapture log;
        SleepWatcher watcher(QDBusConnection(QStringLiteral("no such bus")));
        QVERIFY(!watcher.isWatching());
        QCOMPARE(log.messages().filter(QRegularExpression("^(info|warning): ")).size(), 1);
    }

    // The first call inhibits, the end of the last releases the same cookie; the
    // destructor releases what is held or still being confirmed.
    void inhibitionKeepsItsCookie()
    {
        QDBusConnection bus = serviceBus();
        // The service answers from a thread of its own, as another process would.
        QThread serviceThread;
        serviceThread.start();
        FakeScreenSaver saver;
        saver.moveToThread(&serviceThread);
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        const QString inhibit = QStringLiteral("Inhibit 1");
        {
            SleepInhibitor inhibitor(QDBusConnection::sessionBus());
            inhibitor.setInhibited(true);
            inhibitor.setInhibited(true);
            QVERIFY(inhibitor.isInhibited());
            inhibitor.setInhibited(false);
            QVERIFY(!inhibitor.isInhibited());
            QTRY_COMPARE(saver.recorded(), (QStringList{inhibit, QStringLiteral("UnInhibit 4711")}));
            inhibitor.setInhibited(true);
        }
        QTRY_COMPARE(saver.recorded(),
                     (QStringList{inhibit, QStringLiteral("UnInhibit 4711"), inhibit, QStringLiteral("UnInhibit 4711")}));

        // A desktop that answers late: the caller goes on at once, and the late cookie is the one released.
        saver.clear();
        saver.late = true;
        {
            SleepInhibitor inhibitor(QDBusConnection::sessionBus());
            inhibitor.setInhibited(true);
            QVERIFY(inhibitor.isInhibited());
            QTRY_VERIFY(saver.hasLateCall());
            bool ticked = false;
            QTimer::singleShot(0, [&ticked] { ticked = true; });
            QTRY_VERIFY(ticked);
            saver.answerLate(bus);
            inhibitor.setInhibited(false);
            QTRY_COMPARE(saver.recorded(), (QStringList{inhibit, QStringLiteral("UnInhibit 4712")}));
        }
        saver.late = false;

        // An error reply is logged; the flag still says what was asked, and nothing is released.
        saver.clear();
        saver.failing = true;
        {
            NuvvTest::LogCapture log;
            SleepInhibitor inhibitor(QDBusConnection::sessionBus());
            inhibitor.setInhibited(true);
            QVERIFY(inhibitor.isInhibited());
            QTRY_COMPARE(log.messages().filter(QRegularExpression("^(info|warning): ")).size(), 1);
        }
        QCOMPARE(saver.recorded(), QStringList{inhibit});
        bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        serviceThread.quit();
        serviceThread.wait();
    }

    void withoutBusTheFlagIsKept()
    {
        SleepInhibitor inhibitor(QDBusConnection(QStringLiteral("no such bus")));
        inhibitor.setInhibited(true);
        QVERIFY(inhibitor.isInhibited());
        inhibitor.setInhibited(false);
        QVERIFY(!inhibitor.isInhibited());
    }
};

NUVV_TEST_MAIN(TestDesktopEvents)
#include "tst_desktopevents.moc"
