/*
 * Checks three scene widgets that show a 64-bit value within a range: a bar, a ring and a slider.
 * The tests set range and value, then compare the stored numbers, the signals and the pixels of a
 * grabbed scene. A value outside the range is stored as given, while a range change that excludes
 * the value resets it to one below the minimum. An empty range makes the ring turn as a busy sign
 * and leaves the slider without a handle. Several rows use the ends of the 64-bit range, where
 * simple subtraction would overflow.
 */
#include "graphics/graphicscircularprogress.h"
#include "graphics/graphicsprogressbar.h"
#include "graphics/graphicsslider.h"
#include "support/gui/graphicsscenefixture.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace GrabHelpers;
using NuvvTest::GraphicsSceneFixture;

namespace {

const QColor kTrack("#D8E1EB");
const QColor kProgress("#31353F");
// The distance from kLowest to kHighest is 2^64 - 1, which does not fit into a qint64. Rows that
// use both check that fractions are worked out without signed overflow.
const qint64 kLowest = std::numeric_limits<qint64>::min();
const qint64 kHighest = std::numeric_limits<qint64>::max();

// A bar of 100 x 10 at (10, 10).
template <typename Bar>
Bar* placed(GraphicsSceneFixture& fixture, const QRectF& area = QRectF(10, 10, 100, 10))
{
    // Once added, the bar belongs to the scene in the fixture, so callers must not delete it or
    // use it after the fixture is gone.
    auto* bar = new Bar;
    fixture.scene.addItem(bar);
    bar->setGeometry(area);
    return bar;
}

// Takes scene coordinates and converts them to device pixels, so the same point is read at
// whatever ratio the screen has.
QColor at(GraphicsSceneFixture& fixture, const QImage& image, const QPointF& scenePoint)
{
    const QPoint p = fixture.devicePixel(scenePoint);
    return pixel(image, p.x(), p.y());
}

} // namespace

class TestGraphicsProgress : public QObject
{
    Q_OBJECT

private slots:
    void valueIsStoredAsGiven()
    {
        ProgressBarGraphicsWidget bar;
        QSignalSpy changed(&bar, &ProgressBarGraphicsWidget::valueChanged);
        // A new bar already holds 0, so setting 0 is no change and sends no signal.
        bar.setValue(0);
        QCOMPARE(changed.count(), 0);
        // 150 lies above the default maximum of 100 and is still stored and reported without
        // clamping.
        bar.setValue(150);
        QCOMPARE(bar.value(), 150);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toLongLong(), 150);
    }

    void fillShowsOnlyValuesInRange_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qreal>("filledTo");
        QTest::newRow("half") << qint64(50) << 50.0;
        QTest::newRow("full") << qint64(100) << 100.0;
        QTest::newRow("at the minimum") << qint64(0) << 0.0;
        // A value past the maximum draws an empty track, not a full one.
        QTest::newRow("above the maximum") << qint64(150) << 0.0;
        QTest::newRow("reset") << qint64(-1) << 0.0;
    }

    void fillShowsOnlyValuesInRange()
    {
        QFETCH(qint64, value);
        QFETCH(qreal, filledTo);
        GraphicsSceneFixture fixture;
        auto* bar = placed<ProgressBarGraphicsWidget>(fixture);
        bar->setValue(value);
        const QImage image = fixture.grab();
        // The samples at 48 and 52 lie two pixels on either side of the edge expected for 50,
        // clear of blended pixels there. The 10 added to x is the bar's left edge in the scene.
        for (qreal x : {2.0, 25.0, 48.0, 52.0, 75.0, 98.0})
            QVERIFY2(sameColor(at(fixture, image, {10 + x, 15}), x < filledTo ? kProgress : kTrack),
                     qPrintable(QStringLiteral("at %1").arg(x)));
    }

    void rangeKeepsOrResetsTheValue_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<qint64>("storedMinimum");
        QTest::addColumn<qint64>("storedMaximum");
        QTest::addColumn<qint64>("kept");
        QTest::newRow("inside") << qint64(30) << qint64(0) << qint64(50) << qint64(0) << qint64(50) << qint64(30);
        // 70 does not fit into 0..50, so the value is reset to the minimum minus one: -1.
        QTest::newRow("above") << qint64(70) << qint64(0) << qint64(50) << qint64(0) << qint64(50) << qint64(-1);
        // The reset value follows the new minimum, 10 - 1 = 9, and not the side on which the old
        // value fell out.
        QTest::newRow("below") << qint64(3) << qint64(10) << qint64(50) << qint64(10) << qint64(50) << qint64(9);
        QTest::newRow("reset stays reset") << qint64(9) << qint64(10) << qint64(50) << qint64(10) << qint64(50)
                                           << qint64(9);
        // A maximum below the minimum is raised to it, giving 10..10. The value 10 still lies
        // inside and is kept.
        QTest::newRow("maximum below minimum") << qint64(10) << qint64(10) << qint64(5) << qint64(10) << qint64(10)
                                               << qint64(10);
        // One below the smallest qint64 does not exist, so here the reset value is the minimum
        // itself.
        QTest::newRow("smallest minimum") << qint64(5) << kLowest << kLowest << kLowest << kLowest << kLowest;
        QTest::newRow("whole 64 bits") << qint64(5) << kLowest << kHighest << kLowest << kHighest << qint64(5);
    }

    void rangeKeepsOrResetsTheValue()
    {
        QFETCH(qint64, value);
        QFETCH(qint64, minimum);
        QFETCH(qint64, maximum);
        QFETCH(qint64, storedMinimum);
        QFETCH(qint64, storedMaximum);
        QFETCH(qint64, kept);
        GraphicsSceneFixture fixture;
        auto* bar = placed<ProgressBarGraphicsWidget>(fixture);
        bar->setValue(value);
        // The spy starts after setValue(), so it sees just what setRange() sends. Resetting the
        // value there is silent, which callers relying on valueChanged have to know.
        QSignalSpy changed(bar, &ProgressBarGraphicsWidget::valueChanged);
        bar->setRange(minimum, maximum);
        QCOMPARE(bar->minimum(), storedMinimum);
        QCOMPARE(bar->maximum(), storedMaximum);
        QCOMPARE(bar->value(), kept);
        QCOMPARE(changed.count(), 0);
        // Paints with the new range as well, since the fill has to be worked out even for empty
        // and 64-bit wide ranges.
        fixture.grab();
    }

    void resetBarStaysAtMinimumMinusOne()
    {
        ProgressBarGraphicsWidget bar;
        bar.setValue(40);
        bar.reset();
        QCOMPARE(bar.value(), -1);
        // A reset bar stays reset when the maximum moves: -1 is still one below the minimum 0.
        bar.setMaximum(60);
        QCOMPARE(bar.value(), -1);
        // Raising the minimum moves the reset value along with it, from -1 to 20 - 1 = 19.
        bar.setMinimum(20);
        QCOMPARE(bar.minimum(), 20);
        QCOMPARE(bar.value(), 19);
        // With setMaximum() the new maximum wins and pulls the minimum down from 20 to 5. In
        // setRange() it is the minimum that wins.
        bar.setMaximum(5);
        QCOMPARE(bar.minimum(), 5);
        QCOMPARE(bar.maximum(), 5);
    }

    void ringText_data()
    {
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("sweep");
        // The sweep is the share of a full circle in degrees: 0.42 * 360 = 151.2.
        QTest::newRow("42 of 100") << qint64(0) << qint64(100) << qint64(42) << "42%" << 151.2;
        // Progress counts from the minimum: (75 - 50) / (100 - 50) is one half.
        QTest::newRow("75 in 50..100 from the minimum") << qint64(50) << qint64(100) << qint64(75) << "50%"
                                                        << 180.0;
        // Two thirds are 66.67 percent. The text drops the fraction, while the sweep keeps the
        // exact 240 degrees.
        QTest::newRow("truncated") << qint64(0) << qint64(3) << qint64(2) << "66%" << 240.0;
        // With nothing to divide by there is no percentage, so the text is empty and the sweep is
        // the full circle.
        QTest::newRow("empty range is busy") << qint64(7) << qint64(7) << qint64(7) << "" << 360.0;
        // 0 lies 2^63 above the minimum in a range of 2^64 - 1, which is one half within the
        // precision of a double.
        QTest::newRow("whole 64 bits") << kLowest << kHighest << qint64(0) << "50%" << 180.0;
    }

    void ringText()
    {
        QFETCH(qint64, minimum);
        QFETCH(qint64, maximum);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QFETCH(double, sweep);
        GraphicsSceneFixture fixture;
        auto* ring = placed<GraphicsCircularProgressBar>(fixture, QRectF(10, 10, 32, 32));
        ring->setRange(minimum, maximum);
        ring->setValue(value);
        QCOMPARE(ring->percentageText(), text);
        QCOMPARE(ring->sweep(), sweep);
        fixture.grab();
    }

    void ringDrawsItsSweepFromTheMinimum()
    {
        GraphicsSceneFixture fixture;
        auto* ring = placed<GraphicsCircularProgressBar>(fixture, QRectF(10, 10, 32, 32));
        ring->setBackgroundColor(Qt::white);
        ring->setProgressColor(Qt::red);
        // 75 in 50..100 is a sweep of 180 degrees. Starting at the top and running clockwise, it
        // covers the right half and leaves the left one free of red.
        ring->setRange(50, 100);
        ring->setValue(75);
        const QImage image = fixture.grab();
        const qreal ratio = qApp->devicePixelRatio();
        // The upper quadrants, clear of the percentage in the middle.
        const QRect rightHalf = QRect(fixture.devicePixel({30, 10}), fixture.devicePixel({42, 18}));
        const QRect leftHalf = QRect(fixture.devicePixel({10, 10}), fixture.devicePixel({22, 18}));
        const int right = countColor(image, Qt::red, rightHalf, 60);
        // The ring is drawn at the screen's resolution: its pixels grow with the ratio squared.
        QVERIFY2(right >= 12 * ratio * ratio, qPrintable(QString::number(right)));
        QCOMPARE(countColor(image, Qt::red, leftHalf, 60), 0);
    }

    void iconHidesThePercentage()
    {
        GraphicsSceneFixture fixture;
        auto* ring = placed<GraphicsCircularProgressBar>(fixture, QRectF(10, 10, 32, 32));
        ring->setValue(42);
        QPixmap picture(20, 20);
        picture.fill(Qt::green);
        // The icon takes the place of the text but leaves the value alone, so the null icon below
        // brings back the same 42%.
        ring->setIcon(QIcon(picture));
        QCOMPARE(ring->percentageText(), QString());
        const QImage image = fixture.grab();
        // (26, 26) is the middle of the 32 pixel ring placed at (10, 10).
        QVERIFY(sameColor(at(fixture, image, {26, 26}), Qt::green));
        ring->setIcon(QIcon());
        QCOMPARE(ring->percentageText(), QStringLiteral("42%"));
        QCOMPARE(countColor(fixture.grab(), Qt::green), 0);
    }

    void emptyRangeTurnsTheRing()
    {
        GraphicsSceneFixture fixture;
        auto* ring = placed<GraphicsCircularProgressBar>(fixture, QRectF(10, 10, 32, 32));
        QVERIFY(!ring->isBusy());
        ring->setRange(10, 5);
        QCOMPARE(ring->minimum(), 10);
        QCOMPARE(ring->maximum(), 10);
        QVERIFY(ring->isBusy());
        // The ring turns by itself in steps of 16 degrees, so reaching 32 shows at least two steps
        // made while the event loop ran.
        QTRY_VERIFY(ring->busyAngle() >= 32);
        // Being busy depends on the range and not on the value, so a new value does not stop the
        // ring.
        ring->setValue(3);
        QVERIFY(ring->isBusy());
        fixture.grab();
        ring->setRange(0, 100);
        QVERIFY(!ring->isBusy());
        // Lowering the maximum to the minimum empties the range just as setRange() does.
        ring->setMaximum(0);
        QVERIFY(ring->isBusy());
    }

    void busyAngleWraps()
    {
        GraphicsCircularProgressBar ring;
        for (int i = 0; i < 23; ++i)
            ring.updateBusyIndicator();
        // 23 steps of 16 degrees make 368, which wraps round to 8.
        QCOMPARE(ring.busyAngle(), 23 * 16 % 360);
    }

    void ringClicksOnRelease()
    {
        GraphicsSceneFixture fixture;
        auto* ring = placed<GraphicsCircularProgressBar>(fixture, QRectF(10, 10, 32, 32));
        QCOMPARE(ring->size(), QSizeF(32, 32));
        QSignalSpy clicked(ring, &GraphicsCircularProgressBar::clicked);
        fixture.press(fixture.viewportPoint(ring, {16, 16}));
        QCOMPARE(clicked.count(), 0);
        // Leaves the ring before releasing: the press made on it is enough for the click to count.
        fixture.drag(fixture.viewportPoint(ring, {100, 60}));
        fixture.release(fixture.viewportPoint(ring, {100, 60}));
        QCOMPARE(clicked.count(), 1);
    }

    void sliderPressOnTheTrackJumps()
    {
        GraphicsSceneFixture fixture;
        auto* slider = placed<GraphicsSliderWidget>(fixture, QRectF(10, 10, 108, 32));
        fixture.grab();
        QSignalSpy moved(slider, &GraphicsSliderWidget::sliderMoved);
        // Contents 4..104 wide with a 4 pixel handle: span 97.
        fixture.click(fixture.viewportPoint(slider, {4 + 48.5, 16}));
        QCOMPARE(moved.count(), 1);
        // One pixel of the 97 pixel span is worth about 1.03 of the 100 values, so rounding to a
        // whole viewport pixel may shift the result by one.
        QVERIFY2(qAbs(slider->value() - 50) <= 1, qPrintable(QString::number(slider->value())));
        QCOMPARE(moved.first().first().toLongLong(), slider->value());
    }

    void sliderPressOnTheHandleKeepsTheValueAndDragClamps()
    {
        GraphicsSceneFixture fixture;
        auto* slider = placed<GraphicsSliderWidget>(fixture, QRectF(10, 10, 108, 32));
        slider->setValue(30);
        fixture.grab();
        const QRectF handle = slider->handleRect();
        QVERIFY(!handle.isEmpty());
        QCOMPARE(handle.height(), 16.0);
        QSignalSpy moved(slider, &GraphicsSliderWidget::sliderMoved);
        QSignalSpy changed(slider, &GraphicsSliderWidget::valueChanged);
        // A press on the handle takes hold of it without moving it, unlike a press on the track,
        // which jumps to the pointer.
        fixture.press(fixture.viewportPoint(slider, handle.center()));
        QCOMPARE(slider->value(), 30);
        QCOMPARE(moved.count(), 0);

        // Pairs of pointer x in slider coordinates and expected value. 200 and 300 lie beyond the
        // right end, -50 beyond the left one, and 4 is where the contents begin.
        const QList<QPair<qreal, qint64>> moves{{200, 100}, {300, 100}, {-50, 0}, {4, 0}};
        for (const auto& step : moves) {
            fixture.drag(fixture.viewportPoint(slider, {step.first, 16}));
            QCOMPARE(slider->value(), step.second);
        }
        // One sliderMoved per move, also where the value stayed.
        QCOMPARE(moved.count(), moves.size());
        // The value changed twice, from 30 to 100 and from 100 to 0. The other two moves left it
        // where it was.
        QCOMPARE(changed.count(), 2);
        fixture.release(fixture.viewportPoint(slider, {4, 16}));
        // After the release the slider has let go, so a further move must not be reported.
        fixture.drag(fixture.viewportPoint(slider, {60, 16}));
        QCOMPARE(moved.count(), moves.size());
    }

    void sliderWithoutARangeHasNoHandle()
    {
        GraphicsSceneFixture fixture;
        auto* slider = placed<GraphicsSliderWidget>(fixture, QRectF(10, 10, 108, 32));
        slider->setRange(5, 5);
        slider->setValue(5);
        const QImage image = fixture.grab();
        // The handle would show up as black pixels, and 5..5 offers no position to put it at.
        QCOMPARE(countColor(image, Qt::black), 0);
        // Placing the handle at the top of the whole 64-bit range must paint without trouble.
        // There is no comparison here, just the grab.
        slider->setRange(kLowest, kHighest);
        slider->setValue(kHighest);
        fixture.grab();
    }
};

NUVV_TEST_MAIN(TestGraphicsProgress)
#include "tst_graphicsprogress.moc"
