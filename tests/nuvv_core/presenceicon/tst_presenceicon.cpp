/*
 * Builds presence badge and tray pixmaps from an AvatarDescriptor and checks their logical size,
 * pixel ratio and the colour at chosen points. The badge tests go through presence(), which fills
 * the descriptor for PresenceIcon, while the tray tests fill one by hand for TrayPresenceIcon.
 * Sample points are in logical pixels, so they hold at different screen ratios. The drawing
 * functions share the global QPixmapCache, which init() empties so that no result depends on an
 * earlier test.
 */
#include "support/core/avatarimages.h"
#include "testmain.h"

#include "avatar/avatardescriptor.h"

#include <QApplication>
#include <QPixmapCache>
#include <QStyle>

using AvatarImages::at;
using AvatarImages::logicalSize;

namespace {

// With `composite` left true the badge comes with its ring, which moves the drawing 2 pixels right
// and down. Pass false to sample the bare badge, whose coordinates start at its own edge.
AvatarDescriptor presence(int state, int flags, int badgeSize, bool composite = true)
{
    AvatarDescriptor descriptor;
    descriptor.presenceState = state;
    descriptor.presenceFlags = flags;
    descriptor.badgeSize = badgeSize;
    descriptor.composite = composite;
    return descriptor;
}

const int both = AvatarDescriptor::Desktop | AvatarDescriptor::Mobile;

} // namespace

class PresenceIconTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // QTest runs init() before each data row too, so a pixmap cached by one row cannot answer
        // for the next.
        QPixmapCache::clear();
    }

    void normalizedPresence_data()
    {
        QTest::addColumn<int>("presence");
        QTest::addColumn<int>("state");
        // States 3, 4 and 5 keep their value, 2 folds into 3, and the other inputs here, negative
        // and out-of-range ones included, fall back to 1.
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 3;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("4") << 4 << 4;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("6") << 6 << 1;
        QTest::newRow("7") << 7 << 1;
        QTest::newRow("8") << 8 << 1;
        QTest::newRow("-1") << -1 << 1;
        QTest::newRow("99") << 99 << 1;
    }

    void normalizedPresence()
    {
        QFETCH(int, presence);
        QFETCH(int, state);
        QCOMPARE(AvatarDescriptor::normalizedPresence(presence), state);
    }

    void badgeSizes_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("badgeSize");
        QTest::addColumn<QSizeF>("size");
        // The badge size is the height, and the flags decide the width: at 12, the desktop badge
        // is 12 wide, the mobile one 8 and the combined one 20.
        QTest::newRow("desktop and mobile 7") << 5 << both << 7 << QSizeF(13, 7);
        QTest::newRow("desktop and mobile 12") << 5 << both << 12 << QSizeF(20, 12);
        QTest::newRow("desktop and mobile 16") << 5 << both << 16 << QSizeF(27, 16);
        QTest::newRow("desktop 7") << 3 << 1 << 7 << QSizeF(7, 7);
        QTest::newRow("desktop 10") << 4 << 1 << 10 << QSizeF(10, 10);
        QTest::newRow("mobile 7") << 3 << 2 << 7 << QSizeF(5, 7);
        QTest::newRow("mobile 12") << 4 << 2 << 12 << QSizeF(8, 12);
        // State 8 ignores the flags and stays square, 12 by 12, whereas offline with both flags
        // keeps the combined width of 20.
        QTest::newRow("upgrade with both flags") << 8 << both << 12 << QSizeF(12, 12);
        QTest::newRow("offline with both flags") << 1 << both << 12 << QSizeF(20, 12);
    }

    void badgeSizes()
    {
        QFETCH(int, state);
        QFETCH(int, flags);
        QFETCH(int, badgeSize);
        QFETCH(QSizeF, size);
        // The bare badge is measured first because the composed size is derived from it: 20 by 12
        // bare must become 24 by 16 with the ring.
        const QPixmap bare = PresenceIcon(presence(state, flags, badgeSize, false));
        QCOMPARE(logicalSize(bare), size);
        QCOMPARE(bare.devicePixelRatio(), qApp->devicePixelRatio());
        // The composed icon adds the 2-pixel ring on every side.
        QCOMPARE(logicalSize(PresenceIcon(presence(state, flags, badgeSize))), size + QSizeF(4, 4));
    }

    void largeOnlineBadgeInsideItsRing()
    {
        // A 12-pixel disc inside a 2-pixel ring gives a 16-pixel icon, with the disc spanning 2 to
        // 14 around the centre at 8. The points at 3.2 and 12.6 are therefore just inside the
        // disc, and those at 1.5 and 14.5 fall in the ring, which has to be transparent.
        const QPixmap icon = PresenceIcon(presence(AvatarDescriptor::Online, AvatarDescriptor::Desktop, 12));
        QCOMPARE(logicalSize(icon), QSizeF(16, 16));
        QCOMPARE(icon.devicePixelRatio(), qApp->devicePixelRatio());
        const QColor online(0x6E, 0xBF, 0x1D);
        VERIFY_COLOR(at(icon, 8, 8), online);
        VERIFY_COLOR(at(icon, 3.2, 8), online);
        VERIFY_COLOR(at(icon, 12.6, 8), online);
        VERIFY_TRANSPARENT(at(icon, 1.5, 8));
        VERIFY_TRANSPARENT(at(icon, 14.5, 8));
        VERIFY_TRANSPARENT(at(icon, 8, 1.5));
        VERIFY_TRANSPARENT(at(icon, 8, 14.5));
    }

    void stateColours_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<qreal>("x");
        QTest::newRow("offline") << 1 << 1 << QColor(0xB6, 0xB9, 0xBF) << qreal(1.5);
        QTest::newRow("call forwarding") << 2 << 1 << QColor(0x39, 0x9E, 0xE5) << qreal(1.5);
        QTest::newRow("away") << 3 << 1 << QColor(0xFF, 0xBF, 0x00) << qreal(1.5);
        QTest::newRow("busy") << 4 << 1 << QColor(0xE9, 0x36, 0x19) << qreal(1.5);
        QTest::newRow("online") << 5 << 1 << QColor(0x6E, 0xBF, 0x1D) << qreal(1.5);
        QTest::newRow("blocked") << 6 << 1 << QColor(0xF6, 0x0E, 0x00) << qreal(1.5);
        QTest::newRow("pending") << 7 << 1 << QColor(0xDF, 0x00, 0x75) << qreal(1.5);
        QTest::newRow("away on both") << 3 << both << QColor(0xFF, 0xBF, 0x00) << qreal(1.5);
        QTest::newRow("busy on both") << 4 << both << QColor(0xE9, 0x36, 0x19) << qreal(1.5);
        // The 12-pixel disc is centred in a badge 20 wide, so it starts at (20 - 12) / 2 = 4, and
        // 1.5 pixels further in is 5.5.
        QTest::newRow("offline on both") << 1 << both << QColor(0xB6, 0xB9, 0xBF) << qreal(5.5);
        // On mobile alone the colour does not follow the state: away and busy share one green. The
        // badge is just 8 wide, so the sample moves closer to the edge.
        QTest::newRow("away on mobile alone") << 3 << 2 << QColor(0x50, 0x99, 0x08) << qreal(0.6);
        QTest::newRow("busy on mobile alone") << 4 << 2 << QColor(0x50, 0x99, 0x08) << qreal(0.6);
    }

    void stateColours()
    {
        QFETCH(int, state);
        QFETCH(int, flags);
        QFETCH(QColor, color);
        QFETCH(qreal, x);
        // Near the badge's left edge, clear of the white marks in its middle (the plain
        // offline disc sits in the middle of the wider desktop-and-mobile badge).
        const QPixmap badge = PresenceIcon(presence(state, flags, 12, false));
        VERIFY_COLOR(at(badge, x, 6), color);
    }

    void upgradeDrawingWinsOverTheFlags()
    {
        const QPixmap upgrade = PresenceIcon(presence(AvatarDescriptor::Upgrade, both, 12, false));
        const QPixmap online = PresenceIcon(presence(AvatarDescriptor::Online, AvatarDescriptor::Desktop, 12, false));
        QCOMPARE(upgrade.size(), online.size());
        // The colour needs to differ from the online one, but a blank pixel would differ as well,
        // so the next check rules out transparency.
        QVERIFY(!AvatarImages::near(at(upgrade, 1.5, 6), at(online, 1.5, 6)));
        QVERIFY(!AvatarImages::isTransparent(at(upgrade, 1.5, 6)));
    }

    void noBadge_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("flags");
        QTest::newRow("no flags") << 5 << 0;
        // The badge is chosen from the raw state: normalizedPresence() would turn 0 and 42 into 1,
        // yet both must give no badge here.
        QTest::newRow("no state") << 0 << 1;
        QTest::newRow("unknown state") << 42 << both;
    }

    void noBadge()
    {
        QFETCH(int, state);
        QFETCH(int, flags);
        // The composed form has to be null as well, so a missing badge does not leave an empty
        // ring behind.
        QVERIFY(PresenceIcon(presence(state, flags, 12)).isNull());
        QVERIFY(PresenceIcon(presence(state, flags, 12, false)).isNull());
    }

    void repeatedIconIsACacheHit()
    {
        const AvatarDescriptor busy = presence(AvatarDescriptor::Busy, both, 12);
        // Two pixmaps have the same cacheKey() when they share their data, and a newly drawn one
        // gets a new key. Equal keys thus show that the icon was not drawn twice.
        QCOMPARE(PresenceIcon(busy).cacheKey(), PresenceIcon(busy).cacheKey());
    }

    void badgeSizeZero()
    {
        QVERIFY(PresenceIcon(presence(AvatarDescriptor::Online, both, 0, false)).isNull());
        // With the ring, either outcome is accepted: no pixmap, or the ring's own 0 + 4 pixels in
        // each direction.
        const QPixmap ring = PresenceIcon(presence(AvatarDescriptor::Online, both, 0));
        QVERIFY(ring.isNull() || logicalSize(ring) == QSizeF(4, 4));
    }

    void trayIcons_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("color");
        // Unlike the badge, the tray icon is drawn for state 0 too, and blocked, pending and none
        // share the offline grey. The tray has its own shades, so these values differ from those
        // in stateColours_data().
        const QColor offline(0x66, 0x66, 0x66);
        QTest::newRow("online") << 5 << QColor(0x74, 0xC3, 0x1A);
        QTest::newRow("away") << 3 << QColor(0xFF, 0xC4, 0x4C);
        QTest::newRow("busy") << 4 << QColor(0xE6, 0x39, 0x17);
        QTest::newRow("offline") << 1 << offline;
        QTest::newRow("blocked") << 6 << offline;
        QTest::newRow("pending") << 7 << offline;
        QTest::newRow("none") << 0 << offline;
    }

    void trayIcons()
    {
        QFETCH(int, state);
        QFETCH(QColor, color);
        // Flags and `composite` keep their defaults because the tray icon is expected to come out
        // at exactly badgeSize, with no ring added: 18 stays 18.
        AvatarDescriptor descriptor;
        descriptor.presenceState = state;
        descriptor.badgeSize = 18;
        const QPixmap icon = TrayPresenceIcon(descriptor);
        QCOMPARE(logicalSize(icon), QSizeF(18, 18));
        QCOMPARE(icon.devicePixelRatio(), qApp->devicePixelRatio());
        // Halfway down and 1.5 pixels in lies on the coloured shape, while the corner at 0.5, 0.5
        // lies outside it.
        VERIFY_COLOR(at(icon, 1.5, 9), color);
        VERIFY_TRANSPARENT(at(icon, 0.5, 0.5));
    }

    // The tray's 16 pixels are logical ones at every pixel ratio.
    void trayIconIsSixteenLogicalPixels()
    {
        AvatarDescriptor descriptor;
        descriptor.presenceState = AvatarDescriptor::Online;
        descriptor.badgeSize = 16;
        const QPixmap icon = TrayPresenceIcon(descriptor);
        QCOMPARE(logicalSize(icon), QSizeF(16, 16));
        // width() counts device pixels: at a ratio of 1.5 it must be 24. Rounding covers ratios
        // that do not give a whole number.
        QCOMPARE(icon.width(), qRound(16 * qApp->devicePixelRatio()));
    }
};

NUVV_TEST_MAIN(PresenceIconTest)
#include "tst_presenceicon.moc"
