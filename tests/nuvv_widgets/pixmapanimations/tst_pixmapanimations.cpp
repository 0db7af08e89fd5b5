/*
 * Checks the frames that the pixmap animations emit, and the Spinner widget that shows them, by
 * reading single pixels. Starting an animation emits its first frame at once; a QSignalSpy
 * collects the frames, and tick() hands timer events over directly, so a test can reach an exact
 * angle without waiting. lastFrame() and at() turn the newest emission into colours at logical
 * points, while insideDot() and bluePerQuadrant() relate those pixels to an angle. The expected
 * frame sizes rest on a device pixel ratio of 2, which initTestCase() checks before the other
 * tests run.
 */
#include "grabhelpers.h"
#include "testmain.h"
#include "widgets/rotatingpixmapanimation.h"
#include "widgets/spinner.h"
#include "widgets/threepointsloadinganimation.h"

#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTimerEvent>
#include <QtMath>

using namespace GrabHelpers;

namespace {

const QColor kDotColor(223, 0, 117);

// Delivers one tick of the animation's own timer without waiting for it.
void tick(AbstractPixmapAnimation* animation, int times = 1)
{
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(animation);
    // A failed check returns from this helper before first() is called on an empty list. It also
    // means that tick() may only be used on a running animation with a single timer.
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first().interval, 100);
    for (int i = 0; i < times; ++i) {
        // sendEvent() runs the handler before it returns, so the new frames are already in the spy
        // when tick() ends.
        QTimerEvent event(timers.first().timerId);
        QCoreApplication::sendEvent(animation, &event);
    }
}

QImage lastFrame(const QSignalSpy& spy)
{
    // Needs at least one emission, because last() requires a non-empty list. The fixed format lets
    // whole frames be compared and keeps the colour apart from the alpha.
    return spy.last().at(0).value<QPixmap>().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pixel of a point given in device-independent pixels.
QColor at(const QImage& frame, const QPointF& logical)
{
    // At ratio 2 the logical point (8, 8) is read from pixel (16, 16).
    const qreal ratio = frame.devicePixelRatio();
    return frame.pixelColor(int(logical.x() * ratio), int(logical.y() * ratio));
}

// A point one pixel inside the dot circle at the angle, away from the orbit line, of a 16-wide frame.
QPointF insideDot(int degrees)
{
    // Degrees run clockwise from the top and y grows downwards, hence the minus below. 0 degrees
    // gives (8, 3.67), 90 degrees gives (12.33, 8).
    const qreal radians = qDegreesToRadians(qreal(degrees));
    const qreal distance = 16.0 / 3 - 1.0;
    return QPointF(8 + qSin(radians) * distance, 8 - qCos(radians) * distance);
}

// Blue pixels of the spinner's arc in each quadrant: top-left, top-right, bottom-right, bottom-left.
QVector<int> bluePerQuadrant(const QImage& frame)
{
    QVector<int> counts(4);
    // One half serves both axes, so the frame has to be square.
    const int half = frame.width() / 2;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            // Counts a pixel only if it is at least half opaque and its blue exceeds its red by 80
            // or more, which leaves out greys and faint edges.
            if (c.alpha() < 128 || c.blue() < c.red() + 80)
                continue;
            const bool right = x >= half;
            const bool bottom = y >= half;
            ++counts[bottom ? (right ? 2 : 3) : (right ? 1 : 0)];
        }
    }
    return counts;
}

} // namespace

class TestPixmapAnimations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // When this fails, QTest skips the test functions, whose 16-wide animations give 32-pixel
        // frames only at this ratio.
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
    }

    void threeDotFramesAtPixelRatioTwo()
    {
        ThreePointsLoadingAnimation animation;
        QSignalSpy spy(&animation, &AbstractPixmapAnimation::pixmapRotated);
        QVERIFY(animation.pixmap().isNull());
        animation.startRotation();
        // The first frame comes from startRotation() itself, before any tick.
        QCOMPARE(spy.count(), 1);

        const QPixmap pixmap = spy.first().at(0).value<QPixmap>();
        QCOMPARE(pixmap.size(), QSize(32, 32));
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        QCOMPARE(animation.pixmap().size(), QSize(32, 32));

        const QImage frame = lastFrame(spy);
        // Dots of radius 1.6 at 0, 120 and 240 degrees on a circle of radius 16 / 3.
        for (int degrees : {0, 120, 240}) {
            const QColor dot = at(frame, insideDot(degrees));
            QVERIFY2(sameColor(dot, kDotColor, 8), qPrintable(QString::number(degrees)));
        }
        // Halfway between two dots only the orbit line passes nearby, so one pixel inside it the
        // frame is nearly clear.
        for (int degrees : {60, 180, 300})
            QVERIFY(at(frame, insideDot(degrees)).alpha() < 40);
        // The orbit is outlined, the centre and the corners stay clear.
        QVERIFY(at(frame, QPointF(8 + 16.0 / 3, 8)).alpha() > 100);
        QCOMPARE(at(frame, QPointF(8, 8)).alpha(), 0);
        QCOMPARE(frame.pixelColor(0, 0).alpha(), 0);
    }

    void ticksTurnTheDots()
    {
        ThreePointsLoadingAnimation animation;
        QSignalSpy spy(&animation, &AbstractPixmapAnimation::pixmapRotated);
        animation.startRotation();
        const QImage first = lastFrame(spy);

        tick(&animation); // the first tick shows angle 0 again
        QCOMPARE(spy.count(), 2);
        QCOMPARE(lastFrame(spy), first);

        // Tick n draws (n - 1) * 12 degrees, because the first one repeats angle 0.
        tick(&animation); // 12 degrees
        QVERIFY(lastFrame(spy) != first);

        tick(&animation, 14); // the sixteenth tick draws 180 degrees: the dots sit at 180, 300 and 60
        const QImage half = lastFrame(spy);
        QVERIFY(sameColor(at(half, insideDot(180)), kDotColor, 8));
        QVERIFY(at(half, insideDot(0)).alpha() < 40);

        tick(&animation, 15); // 30 steps of 12 degrees: a whole turn
        // The starting frame and 1 + 1 + 14 + 15 ticks make 32.
        QCOMPARE(spy.count(), 32);
        QCOMPARE(lastFrame(spy), first);
    }

    void foreignTimerEventsAreIgnored()
    {
        ThreePointsLoadingAnimation animation;
        QSignalSpy spy(&animation, &AbstractPixmapAnimation::pixmapRotated);
        QTimerEvent stray(12345);
        QCoreApplication::sendEvent(&animation, &stray);
        QCOMPARE(spy.count(), 0);
        animation.startRotation();
        // The running animation has to compare the id with its own timer; otherwise this event
        // would add a second frame.
        QCoreApplication::sendEvent(&animation, &stray);
        QCOMPARE(spy.count(), 1);
    }

    void theRealTimerTicks()
    {
        ThreePointsLoadingAnimation animation;
        QSignalSpy spy(&animation, &AbstractPixmapAnimation::pixmapRotated);
        animation.startRotation();
        // wait() returns after the first new emission, so 2000 ms is only an upper limit for a
        // tick due after 100 ms.
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.count(), 2);
    }

    void stopAndStartBeginsAgainAtAngleZero()
    {
        ThreePointsLoadingAnimation animation;
        QSignalSpy spy(&animation, &AbstractPixmapAnimation::pixmapRotated);
        animation.startRotation();
        const QImage first = lastFrame(spy);
        // Leaves the dots at 48 degrees, so the match with the first frame after the restart
        // proves that the angle was reset.
        tick(&animation, 5);

        animation.stopRotation();
        QVERIFY(animation.pixmap().isNull());
        QVERIFY(!animation.isRunning());
        QCOMPARE(spy.count(), 6); // stopping emits nothing
        QVERIFY(QAbstractEventDispatcher::instance()->registeredTimers(&animation).isEmpty());

        animation.startRotation();
        QCOMPARE(lastFrame(spy), first);
        tick(&animation);
        QCOMPARE(lastFrame(spy), first);

        // Starting while running restarts as well, with one timer only.
        tick(&animation, 3);
        animation.startRotation();
        QCOMPARE(lastFrame(spy), first);
        // tick() checks the number of timers itself, so a second timer left over from the restart
        // would fail here.
        tick(&animation);
    }

    void newSizeWaitsForTheNextStart()
    {
        ThreePointsLoadingAnimation animation;
        QSignalSpy spy(&animation, &AbstractPixmapAnimation::pixmapRotated);
        animation.startRotation();
        // The new size reads back at once, but the running animation keeps its 16x16 frames until
        // it is started again.
        animation.setOriginalSize(QSize(20, 10));
        QCOMPARE(animation.originalSize(), QSize(20, 10));
        tick(&animation);
        QCOMPARE(spy.last().at(0).value<QPixmap>().size(), QSize(32, 32));

        animation.startRotation();
        QCOMPARE(spy.last().at(0).value<QPixmap>().size(), QSize(40, 20));
    }

    void spinnerPictureTurns()
    {
        // Created without a parent, so the unique_ptr has to delete it.
        std::unique_ptr<RotatingPixmapAnimation> animation(RotatingPixmapAnimation::createSpinner(QSize(24, 24)));
        QCOMPARE(animation->originalSize(), QSize(24, 24));
        QSignalSpy spy(animation.get(), &AbstractPixmapAnimation::pixmapRotated);
        animation->startRotation();
        const QImage upright = lastFrame(spy);
        QCOMPARE(upright.size(), QSize(48, 48));

        // The blue arc runs from the top to the right.
        const QVector<int> before = bluePerQuadrant(upright);
        // Index 1 is top right and index 3 bottom left, as bluePerQuadrant() fills them.
        QVERIFY(before[1] > 50);
        QCOMPARE(before[3], 0);

        tick(animation.get(), 16); // drawn at 180 degrees: now bottom left
        const QVector<int> after = bluePerQuadrant(lastFrame(spy));
        QVERIFY(after[3] > 50);
        QCOMPARE(after[1], 0);
    }

    void spinnerWidgetShowsFramesAndText()
    {
        Spinner spinner(Spinner::ThreePoints, QSize(16, 16));
        // Relies on the layout order: item 0 shows the frames, item 1 the text. The casts yield
        // null for a widget that is no QLabel.
        auto* pixmapLabel = qobject_cast<QLabel*>(spinner.layout()->itemAt(0)->widget());
        auto* textLabel = qobject_cast<QLabel*>(spinner.layout()->itemAt(1)->widget());
        QVERIFY(pixmapLabel && textLabel);
        QVERIFY(pixmapLabel->pixmap(Qt::ReturnByValue).isNull()); // nothing until started

        spinner.setText("Connecting");
        spinner.start();
        const QPixmap shown = pixmapLabel->pixmap(Qt::ReturnByValue);
        QCOMPARE(shown.size(), QSize(32, 32));
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        QCOMPARE(textLabel->text(), QString("Connecting"));
        QCOMPARE(textLabel->palette().color(QPalette::WindowText), QColor(Qt::darkGray));

        spinner.resize(120, 80);
        spinner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spinner));
        QImage image = grab(&spinner);
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::white));
        QVERIFY(countColor(image, kDotColor, QRect(), 12) > 10);

        spinner.setBackgroundColor(QColor("#202020"));
        // A grabbed image is a snapshot, so the new background shows only in a second grab.
        image = grab(&spinner);
        QCOMPARE(image.pixelColor(1, 1), QColor("#202020"));

        spinner.setTextVisible(false);
        // isHidden() tells whether the label itself was hidden, independent of its parent's
        // visibility.
        QVERIFY(textLabel->isHidden());
        spinner.setTextVisible(true);
        QVERIFY(!textLabel->isHidden());

        spinner.stop();
        QVERIFY(!spinner.animation()->isRunning());
    }

    void rotatingSpinnerWidget()
    {
        Spinner spinner(Spinner::RotatingSpinner, QSize(16, 16));
        // The type given to the constructor decides the class of the animation.
        QVERIFY(qobject_cast<RotatingPixmapAnimation*>(spinner.animation()));
        // Being a child, the animation is deleted together with its spinner.
        QCOMPARE(spinner.animation()->parent(), &spinner);
        spinner.start();
        auto* pixmapLabel = qobject_cast<QLabel*>(spinner.layout()->itemAt(0)->widget());
        QCOMPARE(pixmapLabel->pixmap(Qt::ReturnByValue).size(), QSize(32, 32));
    }
};

// The moc file is included after this because the Q_OBJECT class is defined in a source file, not
// in a header.
NUVV_TEST_MAIN(TestPixmapAnimations)
#include "tst_pixmapanimations.moc"
