#include "testmain.h"

#include "grabhelpers.h"
#include "screenshots.h"

#include "earnings/streakwidget.h"

#include <QPainter>

namespace {

const QColor ringGrey("#979797");
const QColor progressPink("#df0074");

struct Ring
{
    Ring(int minimum, int maximum, int value)
    {
        widget.setFixedSize(128, 128);
        widget.setMinValue(minimum);
        widget.setMaxValue(maximum);
        widget.setValue(value);
        widget.setProgressWidth(6);
    }
    QImage paint()
    {
        QImage image(widget.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        widget.render(&image);
        return image;
    }
    StreakWidget widget;
};

// Pink pixels in a small box around a point on the ring.
int pinkNear(const QImage& image, QPoint at)
{
    return GrabHelpers::countColor(image, progressPink, QRect(at - QPoint(3, 3), QSize(7, 7)), 40);
}

} // namespace

class TestStreakWidget : public QObject
{
    Q_OBJECT

private slots:
    void minimumAboveMaximumPaintsNothing()
    {
        Ring ring(5, 3, 4);
        const QImage image = ring.paint();
        QCOMPARE(GrabHelpers::countColor(image, Qt::white, QRect(), 0), image.width() * image.height());
        QCOMPARE(ring.widget.progressSpan(), 0);
    }

    void emptyRangePaintsRingWithoutArc()
    {
        Ring ring(0, 0, 0);
        const QImage image = ring.paint();
        QVERIFY(GrabHelpers::countColor(image, ringGrey, QRect(), 40) > 0);
        QCOMPARE(GrabHelpers::countColor(image, progressPink, QRect(), 40), 0);
    }

    void arcSpans_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("span");
        QTest::newRow("zero: shortest arc") << 0 << 10 << 0 << -57;
        QTest::newRow("negative: shortest arc") << 0 << 10 << -4 << -57;
        QTest::newRow("half") << 0 << 10 << 5 << -2880;
        QTest::newRow("maximum: full circle") << 0 << 10 << 10 << -5760;
        QTest::newRow("above maximum") << 0 << 10 << 14 << -5760;
        QTest::newRow("ten of four") << 0 << 4 << 10 << -5760;
    }

    void arcSpans()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(int, span);
        Ring ring(minimum, maximum, value);
        QCOMPARE(ring.widget.progressSpan(), span);
    }

    void oneBelowMaximumLeavesGapAtTwelve()
    {
        Ring below(0, 100, 99);
        // Clockwise, stopped short of closing the circle.
        QVERIFY(below.widget.progressSpan() > -5760);
        QVERIFY(below.widget.progressSpan() < -5500);
        // Pen width 6 on a 116-pixel ring: a gap of asin(7 / 110) / pi of the circle.
        QCOMPARE(below.widget.progressSpan(), -5643);
        QVERIFY(pinkNear(below.paint(), QPoint(122, 64)) > 0);
    }

    void shortArcStartsClockwiseFromTwelve()
    {
        Ring ring(0, 10, 0);
        const QImage image = ring.paint();
        // 3.6 degrees to the right of twelve o'clock, none to the left.
        QVERIFY(pinkNear(image, QPoint(66, 6)) > 0);
        QCOMPARE(pinkNear(image, QPoint(56, 7)), 0);
        QCOMPARE(pinkNear(image, QPoint(122, 64)), 0);
    }

    void minimumIsNotSubtracted()
    {
        // 8 of the range 5..10 counts as 8/5, held just short of the full circle.
        Ring ring(5, 10, 8);
        QVERIFY(ring.widget.progressSpan() < -5500);
        QVERIFY(ring.widget.progressSpan() > -5760);
    }

    void captionMovesCentreUp()
    {
        Ring ring(0, 10, 3);
        const QRectF whole = ring.widget.centreRect();
        ring.widget.setCaption(QStringLiteral("Days Streak"));
        const QRectF upper = ring.widget.centreRect();
        QVERIFY(upper.center().y() < whole.center().y());
        QCOMPARE(upper.top(), whole.top());
        QCOMPARE(upper.height(), whole.height() * 2 / 3);
    }

    void equalSettingsDoNotRepaint()
    {
        Ring ring(0, 10, 3);
        ring.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ring.widget));
        QCoreApplication::processEvents();
        struct PaintCounter : QObject
        {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } counter;
        ring.widget.installEventFilter(&counter);
        const QIcon icon(QStringLiteral(":/nuvv_gui/mainwindow/resources/home_16x16.svg"));
        ring.widget.setIcon(icon);
        QCoreApplication::processEvents();
        const int afterChange = counter.paints;
        QVERIFY(afterChange > 0);
        ring.widget.setValue(3);
        ring.widget.setMaxValue(10);
        ring.widget.setProgressWidth(6);
        ring.widget.setRingColor(ringGrey);
        ring.widget.setIcon(icon);
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, afterChange);
    }

    void screenshot()
    {
        QWidget pair;
        pair.resize(270, 140);
        StreakWidget streak(&pair);
        streak.setGeometry(4, 4, 128, 128);
        streak.setMaxValue(10);
        streak.setValue(4);
        streak.setRingWidth(2);
        streak.setProgressWidth(6);
        streak.setCaption(QStringLiteral("Days Streak"));
        QFont big = streak.font();
        big.setPointSize(30);
        streak.setFont(big);
        StreakWidget best(&pair);
        best.setGeometry(138, 4, 128, 128);
        best.setMaxValue(10);
        best.setValue(9);
        best.setCaption(QStringLiteral("Highscore"));
        best.setFont(big);
        pair.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pair));
        QVERIFY(!NuvvTest::saveScreenshot(&pair, QStringLiteral("streak-rings")).isEmpty());
    }
};

NUVV_TEST_MAIN(TestStreakWidget)
#include "tst_streakwidget.moc"
