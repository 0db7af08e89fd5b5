/*
 * Checks the sum that places a window on a screen: the size comes as fractions of the screen, and
 * the position is moved as far as needed to keep the rectangle on it. Each row of the table gives
 * one position, size and screen with the rectangle expected.
 */
#include "testmain.h"
#include "util/screenplacement.h"

class TestScreenPlacement : public QObject
{
    Q_OBJECT

private slots:
    void place_data()
    {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<qreal>("widthFactor");
        QTest::addColumn<qreal>("heightFactor");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1920, 1080);
        // 1920 * 0.25 is 480 and 1080 * 0.5 is 540; the position already fits and stays.
        QTest::newRow("inside") << QPoint(100, 50) << 0.25 << 0.5 << screen << QRect(100, 50, 480, 540);
        // 639.936 and 359.964 become 640 and 360; cutting off the fraction would give 639 and 359.
        QTest::newRow("rounded size") << QPoint(0, 0) << 0.3333 << 0.3333 << screen << QRect(0, 0, 640, 360);
        // Right and bottom are the inclusive edges of the screen.
        QTest::newRow("past the right and bottom") << QPoint(1900, 1000) << 0.25 << 0.5 << screen
                                                   << QRect(1919 - 480, 1079 - 540, 480, 540);
        QTest::newRow("before the left and top") << QPoint(-300, -20) << 0.25 << 0.5 << screen
                                                 << QRect(0, 0, 480, 540);
        const QRect second(1920, 100, 1280, 1024);
        // Positions are desktop coordinates, not relative to the screen, so (0, 0) lies outside
        // this one and moves to its corner.
        QTest::newRow("second screen") << QPoint(0, 0) << 0.5 << 0.5 << second << QRect(1920, 100, 640, 512);
        // The right edge is 1920 + 1280 - 1 = 3199 and the bottom 100 + 1024 - 1 = 1123, which
        // puts the corner at (2559, 611).
        QTest::newRow("second screen, far out") << QPoint(5000, 5000) << 0.5 << 0.5 << second
                                                << QRect(3199 - 640, 1123 - 512, 640, 512);
        // At full size the right and bottom limits give 3199 - 1280 = 1919 and 1123 - 1024 = 99,
        // one short of the screen's corner, so the left and top limits must have the last word.
        QTest::newRow("whole screen") << QPoint(300, 300) << 1.0 << 1.0 << second << QRect(1920, 100, 1280, 1024);
    }

    void place()
    {
        QFETCH(QPoint, position);
        QFETCH(qreal, widthFactor);
        QFETCH(qreal, heightFactor);
        QFETCH(QRect, screen);
        QFETCH(QRect, expected);
        QCOMPARE(Util::placeRectOnScreen(position, widthFactor, heightFactor, screen), expected);
    }
};

NUVV_TEST_GUILESS_MAIN(TestScreenPlacement)
#include "tst_screenplacement.moc"
