/*
 * Drives a SystemTrayIcon through its setters and checks what comes out: the picture, the context
 * menu and the signals. Every test builds its own tray, so nothing but the metatype registration
 * is shared between them. Presence, session state and unread count go in, and the picture that
 * results is compared pixel by pixel with one rendered straight from TrayPresenceIcon. The session
 * state decides whether the picture animates, shows the presence or falls back to offline, so most
 * tests set it last.
 */
#include "testmain.h"

#include "avatar/avatardescriptor.h"
#include "shell/presencemenu.h"
#include "shell/systemtrayicon.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

// Lets the enum travel inside a QVariant. entriesBecomeSignals needs this to read the signal
// argument back with value<>().
Q_DECLARE_METATYPE(nuvv::STATUS_SHOW_TYPE)

namespace {

// Renders the expected picture independently of the tray, at the badge size of 16 that the tray is
// expected to use. A different size here would make all the exact image comparisons fail.
QImage trayPicture(int presenceState)
{
    AvatarDescriptor descriptor;
    descriptor.presenceState = presenceState;
    descriptor.badgeSize = 16;
    return TrayPresenceIcon(descriptor).toImage();
}

// Divides device pixels by the ratio, so a 32x32 pixmap at ratio 2 counts as 16x16 and the size
// checks hold on any screen.
QSizeF logicalSize(const QPixmap& pixmap)
{
    return QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
}

// Goes through QImage because its equality operator compares pixel content, which QPixmap does not
// offer.
QImage image(const SystemTrayIcon& tray)
{
    return tray.picture().toImage();
}

// The badge's red at a logical point of the picture.
bool isBadgeRed(const QPixmap& picture, qreal x, qreal y)
{
    // Pixels are addressed in device units: the logical point 13.5 becomes pixel 27 at ratio 2 and
    // is cut to 13 at ratio 1.
    const qreal ratio = picture.devicePixelRatio();
    const QColor color = picture.toImage().pixelColor(int(x * ratio), int(y * ratio));
    // Thresholds instead of one exact colour leave room for blending, while the alpha limit
    // rejects half-transparent edge pixels.
    return color.red() > 200 && color.green() < 60 && color.blue() < 90 && color.alpha() > 200;
}

} // namespace

class TestSystemTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registers the type at run time before the first QSignalSpy is created, since a spy
        // records arguments by their registered type.
        qRegisterMetaType<nuvv::STATUS_SHOW_TYPE>();
    }

    void startsOfflineWithItsMenu()
    {
        SystemTrayIcon tray;
        QCOMPARE(image(tray), trayPicture(AvatarDescriptor::Offline));
        QVERIFY(!tray.isAnimating());
        QCOMPARE(tray.trayIcon()->toolTip(), QCoreApplication::applicationName());
        QStringList texts;
        // Separators become "-" so that one list comparison covers both the texts and their order.
        // actions() also returns hidden entries, so this says nothing about what the user sees;
        // signedInEntries checks that.
        for (QAction* action : tray.contextMenu()->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, (QStringList{"Online Status", "-", "Open " + QCoreApplication::applicationName(), "Close",
                                     "Sign Out", "-", "Quit"}));
    }

    void connectingAnimates_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("checking reachability") << int(SessionManager::CheckingReachability);
        QTest::newRow("reconnecting") << int(SessionManager::ReconnectingToJabber);
        QTest::newRow("logging in") << int(SessionManager::LoggingIn);
    }

    // Frame after frame replaces the icon until the session is connected.
    void connectingAnimates()
    {
        QFETCH(int, state);
        SystemTrayIcon tray;
        // The state travels through the data table as an int, which needs no metatype, and is cast
        // back here.
        tray.setSessionState(SessionManager::SessionState(state));
        QVERIFY(tray.isAnimating());
        const QImage first = image(tray);
        QVERIFY(first != trayPicture(AvatarDescriptor::Offline));
        // qWaitFor keeps the event loop running, so frame timers can fire, and returns as soon as
        // a frame differs from the first; three seconds is just the upper limit.
        QVERIFY(QTest::qWaitFor([&] { return image(tray) != first; }, 3000));

        // The presence arrives while the animation still runs and must show once the session
        // connects.
        tray.setPresence(nuvv::STATUS_AVAILABLE);
        tray.setSessionState(SessionManager::Connected);
        QVERIFY(!tray.isAnimating());
        QCOMPARE(image(tray), trayPicture(AvatarDescriptor::Online));
        const QImage connected = image(tray);
        // Gives a leftover frame timer the chance to fire; the connected picture must survive it.
        QTest::qWait(300);
        QCOMPARE(image(tray), connected);
    }

    void presencePicture_data()
    {
        QTest::addColumn<int>("presence");
        QTest::addColumn<int>("state");
        // Raw numbers allow a value such as 99, which has to fall back to the offline picture.
        // Away and extended away share one picture.
        QTest::newRow("available") << 5 << int(AvatarDescriptor::Online);
        QTest::newRow("away") << 2 << int(AvatarDescriptor::Away);
        QTest::newRow("extended away") << 3 << int(AvatarDescriptor::Away);
        QTest::newRow("busy") << 4 << int(AvatarDescriptor::Busy);
        QTest::newRow("invisible") << 7 << int(AvatarDescriptor::Offline);
        QTest::newRow("unknown") << 99 << int(AvatarDescriptor::Offline);
    }

    void presencePicture()
    {
        QFETCH(int, presence);
        QFETCH(int, state);
        // Both session states must show the presence. A new tray for each keeps the first pass
        // from influencing the second, and setting the presence first shows that it is remembered
        // until the session state changes.
        for (const auto session : {SessionManager::LoggedIn, SessionManager::Connected}) {
            SystemTrayIcon tray;
            tray.setPresence(nuvv::STATUS_SHOW_TYPE(presence));
            tray.setSessionState(session);
            QCOMPARE(image(tray), trayPicture(state));
            QCOMPARE(logicalSize(tray.picture()), QSizeF(16, 16));
        }
    }

    void otherStatesShowOffline_data()
    {
        QTest::addColumn<int>("state");
        for (int state : {0, 3, 7, 8, 9, 42})
            QTest::newRow(qPrintable(QString::number(state))) << state;
    }

    void otherStatesShowOffline()
    {
        QFETCH(int, state);
        SystemTrayIcon tray;
        // Busy is set so that a presence picture shown by mistake would differ from the expected
        // offline one. Passing through LoggingIn starts the animation, which the state under test
        // then has to stop.
        tray.setPresence(nuvv::STATUS_BUSY);
        tray.setSessionState(SessionManager::LoggingIn);
        tray.setSessionState(SessionManager::SessionState(state));
        QVERIFY(!tray.isAnimating());
        QCOMPARE(image(tray), trayPicture(AvatarDescriptor::Offline));
    }

    // The counter sits in the bottom-right corner; no counter for 0.
    void unreadBadge_data()
    {
        QTest::addColumn<qulonglong>("count");
        QTest::newRow("none") << qulonglong(0);
        QTest::newRow("three") << qulonglong(3);
        // The widest number the type can hold, 18446744073709551615, must not enlarge the 16x16
        // picture.
        QTest::newRow("largest") << std::numeric_limits<qulonglong>::max();
    }

    void unreadBadge()
    {
        QFETCH(qulonglong, count);
        SystemTrayIcon tray;
        tray.setPresence(nuvv::STATUS_AVAILABLE);
        tray.setSessionState(SessionManager::Connected);
        tray.setUnreadCount(count);
        QCOMPARE(logicalSize(tray.picture()), QSizeF(16, 16));
        QCOMPARE(tray.picture().devicePixelRatio(), qApp->devicePixelRatio());
        // On the 16x16 picture, 13.5 lies inside the bottom-right corner and 1.5 near the
        // top-left, where the counter must not reach.
        QCOMPARE(isBadgeRed(tray.picture(), 13.5, 13.5), count != 0);
        QVERIFY(!isBadgeRed(tray.picture(), 1.5, 1.5));
        if (count == 0)
            QCOMPARE(image(tray), trayPicture(AvatarDescriptor::Online));
    }

    void sameValueDoesNotRedraw()
    {
        SystemTrayIcon tray;
        tray.setPresence(nuvv::STATUS_AVAILABLE);
        tray.setSessionState(SessionManager::Connected);
        tray.setUnreadCount(4);
        // The cache key changes when a pixmap is replaced or painted on. Comparing images would
        // not reveal a needless redraw, because it would produce the same pixels.
        const qint64 key = tray.picture().cacheKey();
        tray.setUnreadCount(4);
        tray.setPresence(nuvv::STATUS_AVAILABLE);
        tray.setSessionState(SessionManager::Connected);
        QCOMPARE(tray.picture().cacheKey(), key);
        // The counter-check: a real change must give a new key, otherwise the comparison above
        // would prove nothing.
        tray.setUnreadCount(5);
        QVERIFY(tray.picture().cacheKey() != key);
    }

    // The presence entries and "Sign Out" belong to a connected session only.
    void signedInEntries()
    {
        SystemTrayIcon tray;
        // The first action is the "Online Status" entry, as startsOfflineWithItsMenu establishes.
        QAction* presenceEntry = tray.contextMenu()->actions().first();
        tray.setPresence(nuvv::STATUS_BUSY);
        // LoggedIn already shows the presence picture, yet the entries have to stay hidden until
        // Connected.
        tray.setSessionState(SessionManager::LoggedIn);
        QVERIFY(!presenceEntry->isVisible());
        QVERIFY(!tray.signOutAction()->isVisible());
        tray.setSessionState(SessionManager::Connected);
        QVERIFY(presenceEntry->isVisible());
        QVERIFY(tray.signOutAction()->isVisible());
        QCOMPARE(tray.presenceMenu()->checkedPresence(), int(nuvv::STATUS_BUSY));
    }

    void entriesBecomeSignals()
    {
        SystemTrayIcon tray;
        QSignalSpy open(&tray, &SystemTrayIcon::openApplication);
        QSignalSpy close(&tray, &SystemTrayIcon::closeApplication);
        QSignalSpy signOut(&tray, &SystemTrayIcon::signOut);
        QSignalSpy quit(&tray, &SystemTrayIcon::quit);
        QSignalSpy presence(&tray, &SystemTrayIcon::presenceTriggered);
        QSignalSpy activated(&tray, &SystemTrayIcon::activated);
        // No session state is set beforehand, so the signals must not depend on a connection.
        tray.openAction()->trigger();
        tray.closeAction()->trigger();
        tray.signOutAction()->trigger();
        tray.quitAction()->trigger();
        tray.presenceMenu()->actions().at(1)->trigger();
        // Emits Qt's own signal by hand in place of a real click on the icon, which a test cannot
        // rely on.
        emit tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(open.count() + close.count() + signOut.count() + quit.count(), 4);
        QCOMPARE(open.count(), 1);
        QCOMPARE(quit.count(), 1);
        QCOMPARE(int(presence.at(0).at(0).value<nuvv::STATUS_SHOW_TYPE>()), int(nuvv::STATUS_EXTENDED_AWAY));
        QCOMPARE(activated.count(), 1);
    }

    void hideHidesTheIcon()
    {
        SystemTrayIcon tray;
        // Takes the expected value from the platform, so the check also holds on a desktop without
        // a system tray.
        QCOMPARE(tray.trayIcon()->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
        tray.hide();
        QVERIFY(!tray.trayIcon()->isVisible());
    }
};

NUVV_TEST_MAIN(TestSystemTrayIcon)
#include "tst_systemtrayicon.moc"
