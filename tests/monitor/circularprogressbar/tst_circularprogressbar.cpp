/*
 * Draws a CircularProgressBar and judges it by its pixels. Frames with a value are sampled on the
 * ring with shadeAt, while inside cuts out the middle, where the percentage text is. The busy
 * tests call updateBusyIndicator by hand, so that a frame belongs to a known step; one test leaves
 * the stepping to the timer. The sampling geometry fits a 64 × 64 widget alone, so the tests fix
 * that size before they set a progress and take a frame.
 */
#include "circularprogressbar.h"
#include "screenshots.h"
#include "testmain.h"

#include <QImage>
#include <QtMath>
#include <QTest>

#include <cmath>

namespace {

// The ring's centre line: a 64-pixel widget, shrunk by the 6-pixel pen, gives a radius of 26.
constexpr qreal centre = 32;
constexpr qreal radius = 26;

// Empty stands for whatever is neither Arc nor Track, a blended edge pixel included, not just for
// transparency.
enum class Shade { Arc, Track, Empty };

// What the frame shows on the ring at `degrees` (counter-clockwise from three o'clock).
Shade shadeAt(const QPixmap& frame, qreal degrees)
{
    const QImage image = frame.toImage();
    const qreal ratio = frame.devicePixelRatio();
    const qreal radians = qDegreesToRadians(degrees);
    // y is subtracted because image rows grow downwards: 90 degrees gives (32, 6), the top of the
    // ring, and 0 gives (58, 32). The ratio turns widget coordinates into the image's device
    // pixels.
    const QPoint point(qRound((centre + radius * std::cos(radians)) * ratio),
                       qRound((centre - radius * std::sin(radians)) * ratio));
    const QColor color = image.pixelColor(point);
    // Checked first, since the colour of a mostly transparent pixel says nothing reliable.
    if (color.alpha() < 128)
        return Shade::Empty;
    if (color.red() > 100 && color.green() < 40 && color.blue() < 40)
        return Shade::Arc;
    if (qAbs(color.red() - 160) < 30 && qAbs(color.blue() - 164) < 30)
        return Shade::Track;
    return Shade::Empty;
}

// The inside of the ring (its inner edge lies 23 pixels from the centre), where only the
// percentage is drawn.
QImage inside(const QPixmap& frame)
{
    const qreal ratio = frame.devicePixelRatio();
    // The square runs from 18 to 46, centred on 32. Its corners lie about 19.8 pixels from the
    // centre, so it stays clear of the ring's inner edge at 23.
    const int side = qRound(28 * ratio);
    return frame.toImage().copy(qRound(18 * ratio), qRound(18 * ratio), side, side);
}

bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

QPixmap frameOf(int value, int maximum)
{
    CircularProgressBar bar;
    bar.setFixedSize(64, 64);
    bar.setProgress(value, maximum);
    return bar.frame();
}

} // namespace

class TestCircularProgressBar : public QObject
{
    Q_OBJECT

private slots:
    void frameFollowsTheDevicePixelRatio()
    {
        const QPixmap frame = frameOf(50, 100);
        const qreal ratio = qApp->devicePixelRatio();
        QCOMPARE(frame.devicePixelRatio(), ratio);
        // The size is in device pixels: 128 × 128 at a ratio of 2.
        QCOMPARE(frame.size(), QSize(qRound(64 * ratio), qRound(64 * ratio)));
    }

    void halfDrawsTheRightHalfRed()
    {
        CircularProgressBar bar;
        bar.setFixedSize(64, 64);
        bar.setProgress(50, 100);
        const QPixmap frame = bar.frame();
        // Clockwise from twelve to six o'clock: the right half.
        for (qreal degrees : {80.0, 45.0, 0.0, -45.0, -80.0})
            QCOMPARE(shadeAt(frame, degrees), Shade::Arc);
        // Both sample sets keep 10 degrees away from 90 and 270, where the arc ends and the
        // smoothed edge could match neither shade.
        for (qreal degrees : {100.0, 135.0, 180.0, 225.0, 260.0})
            QCOMPARE(shadeAt(frame, degrees), Shade::Track);
        QVERIFY(hasInk(inside(frame)));
        // The widget shows exactly its frame.
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QPixmap shown = bar.grab();
        QCOMPARE(shadeAt(shown, 0), Shade::Arc);
        QCOMPARE(shadeAt(shown, 180), Shade::Track);
        NuvvTest::saveScreenshot(&bar, QStringLiteral("circular-progress-50"));
    }

    // The percentage is truncated: 1/3 shows what 33/100 shows, not 34/100.
    void percentageIsTruncated_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("shown");
        QTest::newRow("33%") << 1 << 3 << 33;
        QTest::newRow("66%") << 2 << 3 << 66;
        QTest::newRow("100%") << 7 << 7 << 100;
    }

    void percentageIsTruncated()
    {
        QFETCH(int, value);
        QFETCH(int, maximum);
        QFETCH(int, shown);
        const QImage text = inside(frameOf(value, maximum));
        QCOMPARE(text, inside(frameOf(shown, 100)));
        // The neighbouring percentage has to look different; without this, a bar that drew no text
        // would pass the comparison above.
        QVERIFY(text != inside(frameOf(shown - 1, 100)));
    }

    // A maximum of 0 with a value other than 0 is not the busy state, which the tests below start
    // with setProgress(0, 0).
    void zeroMaximumDrawsOnlyTheGreyCircle()
    {
        const QPixmap frame = frameOf(5, 0);
        for (qreal degrees = 0; degrees < 360; degrees += 30)
            QCOMPARE(shadeAt(frame, degrees), Shade::Track);
        QVERIFY(!hasInk(inside(frame)));
    }

    void busyCycleTakesFortyFourSteps()
    {
        CircularProgressBar bar;
        bar.setFixedSize(64, 64);
        bar.setProgress(0, 0);
        QVERIFY(bar.isAnimating());
        QVERIFY(bar.frame().isNull());
        // Stops the timer so that the manual calls are the sole steps; updateBusyIndicator still
        // advances the cycle afterwards.
        bar.stopAnimation();

        // The tail moves 3 degrees a step and the head 18: 20 steps give 60 and 360. These angles
        // run counter-clockwise like those of shadeAt, whereas a set value fills clockwise from
        // the top.
        for (int step = 1; step <= 20; ++step)
            bar.updateBusyIndicator();
        // Tail at 60 degrees, head 300 degrees further, at 360.
        QCOMPARE(shadeAt(bar.frame(), 30), Shade::Track);
        for (qreal degrees : {90.0, 180.0, 270.0, 340.0})
            QCOMPARE(shadeAt(bar.frame(), degrees), Shade::Arc);

        // 372 is 12 degrees past a full turn, so the gap lies between 12 and 72, and 40 falls into
        // it.
        for (int step = 21; step <= 24; ++step)
            bar.updateBusyIndicator();
        // Held at 300 degrees while turning 3 degrees a step: 72 to 372.
        QCOMPARE(shadeAt(bar.frame(), 40), Shade::Track);
        QCOMPARE(shadeAt(bar.frame(), 200), Shade::Arc);

        for (int step = 25; step <= 43; ++step)
            bar.updateBusyIndicator();
        // The tail has caught up to 15 degrees behind the head (417 to 432, that is 57 to 72).
        for (qreal degrees : {0.0, 120.0, 200.0, 300.0})
            QCOMPARE(shadeAt(bar.frame(), degrees), Shade::Track);

        bar.updateBusyIndicator();
        const QPixmap end = bar.frame();
        for (qreal degrees : {0.0, 120.0, 200.0, 300.0})
            QCOMPARE(shadeAt(end, degrees), Shade::Track);

        // Step 45 starts the next cycle from the head's place, 72 degrees: 75 to 90.
        bar.updateBusyIndicator();
        // 83 is about the middle of the short arc from 75 to 90, away from both ends.
        QCOMPARE(shadeAt(bar.frame(), 83), Shade::Arc);
        QCOMPARE(shadeAt(bar.frame(), 180), Shade::Track);
    }

    void busyAgainRestartsTheCycle()
    {
        CircularProgressBar fresh;
        fresh.setFixedSize(64, 64);
        fresh.setProgress(0, 0);
        fresh.updateBusyIndicator();

        CircularProgressBar bar;
        bar.setFixedSize(64, 64);
        bar.setProgress(0, 0);
        // Nothing here runs the event loop, so the timer, though started, adds no steps between
        // these calls.
        for (int step = 0; step < 10; ++step)
            bar.updateBusyIndicator();
        bar.setProgress(0, 0);
        bar.updateBusyIndicator();
        // Ten steps must leave no trace: after the second setProgress(0, 0), one step has to give
        // the same frame as the first step of a new bar.
        QCOMPARE(bar.frame().toImage(), fresh.frame().toImage());
    }

    void busyTimerDrivesTheFramesAndStopKeepsTheLast()
    {
        CircularProgressBar bar;
        bar.setFixedSize(64, 64);
        bar.setProgress(0, 0);
        QTRY_VERIFY(!bar.frame().isNull());
        bar.stopAnimation();
        QVERIFY(!bar.isAnimating());
        const QImage last = bar.frame().toImage();
        // Long enough for four more steps, had the timer still been running.
        QTest::qWait(4 * CircularProgressBar::busyStepMs);
        QCOMPARE(bar.frame().toImage(), last);

        // A determinate value stops the animation too.
        bar.setProgress(0, 0);
        bar.setProgress(3, 10);
        QVERIFY(!bar.isAnimating());
    }
};

NUVV_TEST_MAIN(TestCircularProgressBar)
#include "tst_circularprogressbar.moc"
