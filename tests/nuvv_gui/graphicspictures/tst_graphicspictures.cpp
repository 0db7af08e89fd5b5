/*
 * Checks two widgets that show pictures in a graphics scene: one takes a still pixmap, the other
 * follows a movie that its caller owns. The tests set a picture or movie, then read back size
 * hints, frames, cursor and signals, or grab the rendered scene and look at its pixels. Sizes are
 * the recurring theme: pictures are counted in device pixels and widgets in logical ones, so
 * expected values go through the screen's ratio. The movie tests share one two-frame GIF, red and
 * then blue, which has to be written before they run.
 */
#include "graphics/graphicsmovie.h"
#include "graphics/graphicspixmap.h"
#include "mediafiles.h"
#include "support/gui/graphicsscenefixture.h"
#include "testmain.h"

#include <QGraphicsLinearLayout>
#include <QMovie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace GrabHelpers;
using NuvvTest::GraphicsSceneFixture;

namespace {

const QColor kRed(Qt::red);
const QColor kBlue(Qt::blue);

// A square of the colour, drawn for the screen's ratio: size logical pixels at full resolution.
QPixmap sharpSquare(int size, const QColor& color)
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(qRound(size * ratio), qRound(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(color);
    return pixmap;
}

// Here size counts device pixels, unlike in sharpSquare(), so the logical side is size / ratio: 64
// at ratio 2 shows as 32.
QPixmap square(int size, qreal ratio, const QColor& color = kRed)
{
    QPixmap pixmap(size, size);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(color);
    return pixmap;
}

// A 30 x 30 picture at (20, 20).
PixmapGraphicsWidget* placedPicture(GraphicsSceneFixture& fixture)
{
    auto* widget = new PixmapGraphicsWidget;
    fixture.scene.addItem(widget);
    // The picture goes in before resize(), because the widget's maximum size follows its picture
    // and would otherwise limit the new size.
    widget->setPixmap(square(30, 1));
    widget->setPos(20, 20);
    widget->resize(30, 30);
    return widget;
}

} // namespace

class TestGraphicsPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The GIF is written into this folder, so a folder that could not be created has to stop
        // the run here.
        QVERIFY(m_folder.isValid());
        m_gif = m_folder.filePath(QStringLiteral("two.gif"));
        // A skip inside initTestCase() skips the test functions of the whole class, including
        // those that need no GIF.
        if (!NuvvTest::writeTwoFrameGif(m_gif, 40, 40))
            QSKIP("ImageMagick's convert is not installed");
    }

    void sizeHintIsThePictureInLogicalPixels_data()
    {
        QTest::addColumn<QPixmap>("picture");
        QTest::addColumn<QSizeF>("hint");
        QTest::newRow("ratio 1") << square(64, 1) << QSizeF(64, 64);
        QTest::newRow("ratio 2") << square(64, 2) << QSizeF(32, 32);
        QTest::newRow("ratio 1.5") << square(45, 1.5) << QSizeF(30, 30);
        // 25 device pixels at ratio 2 are 12.5 logical ones, and the hint is rounded to whole
        // pixels, 13.
        QTest::newRow("rounded") << square(25, 2) << QSizeF(13, 13);
        QTest::newRow("null") << QPixmap() << QSizeF(0, 0);
    }

    void sizeHintIsThePictureInLogicalPixels()
    {
        QFETCH(QPixmap, picture);
        QFETCH(QSizeF, hint);
        PixmapGraphicsWidget widget;
        widget.setPixmap(picture);
        // Equal minimum, preferred and maximum hints mean that a layout can neither squeeze nor
        // stretch the picture.
        for (Qt::SizeHint which : {Qt::MinimumSize, Qt::PreferredSize, Qt::MaximumSize})
            QCOMPARE(widget.effectiveSizeHint(which), hint);
    }

    void onlyANewPictureChangesTheGeometry()
    {
        GraphicsWidget row;
        auto* layout = new QGraphicsLinearLayout(&row);
        auto* widget = new PixmapGraphicsWidget;
        layout->addItem(widget);
        const QPixmap picture = square(20, 1);
        widget->setPixmap(picture);
        // Activating settles the layout, so isActivated() afterwards tells whether the next
        // setPixmap() invalidated it. Without this step the layout could still be pending from
        // addItem() or the first picture.
        layout->activate();
        // The same pixmap has the same cache key, which must not cost a new layout pass.
        widget->setPixmap(picture);
        QVERIFY(layout->isActivated());
        // Equal pixels, a new cache key.
        widget->setPixmap(QPixmap::fromImage(picture.toImage()));
        QVERIFY(!layout->isActivated());
    }

    void pictureIsPaintedCentredAndUnscaled()
    {
        GraphicsSceneFixture fixture;
        auto* widget = new PixmapGraphicsWidget;
        fixture.scene.addItem(widget);
        widget->setPixmap(sharpSquare(10, kRed));
        // Never larger than the picture.
        widget->setGeometry(10, 10, 40, 40);
        // The requested 40 x 40 is cut down to the maximum hint, which is the picture's 10 logical
        // pixels.
        QCOMPARE(widget->size(), QSizeF(10, 10));
        const QImage image = fixture.grab();
        const qreal ratio = qApp->devicePixelRatio();
        // Device pixels at the screen's ratio: more pixels, the same logical square.
        QCOMPARE(countColor(image, kRed), qRound(10 * ratio) * qRound(10 * ratio));
        // The widget keeps its position (10, 10) and is 10 wide, so its centre lies at (15, 15) in
        // the scene.
        const QPoint centre = fixture.devicePixel({15, 15});
        QVERIFY(sameColor(pixel(image, centre.x(), centre.y()), kRed));
    }

    void clicks_data()
    {
        QTest::addColumn<bool>("clickable");
        QTest::addColumn<bool>("releaseOutside");
        QTest::addColumn<int>("clicks");
        QTest::newRow("click") << true << false << 1;
        // The click belongs to the release of a press that began on the picture. Where the pointer
        // is at that moment does not matter.
        QTest::newRow("press, move out, release") << true << true << 1;
        QTest::newRow("not clickable") << false << false << 0;
    }

    void clicks()
    {
        QFETCH(bool, clickable);
        QFETCH(bool, releaseOutside);
        QFETCH(int, clicks);
        GraphicsSceneFixture fixture;
        PixmapGraphicsWidget* widget = placedPicture(fixture);
        widget->setClickable(clickable);
        QSignalSpy clicked(widget, &PixmapGraphicsWidget::clicked);
        // Both points are in the widget's own coordinates: (15, 15) is the middle of the 30 x 30
        // picture, (100, 60) lies well beyond it.
        const QPoint inside = fixture.viewportPoint(widget, {15, 15});
        const QPoint outside = fixture.viewportPoint(widget, {100, 60});
        fixture.press(inside);
        if (releaseOutside)
            fixture.drag(outside);
        fixture.release(releaseOutside ? outside : inside);
        QCOMPARE(clicked.count(), clicks);
    }

    void pointingHandFollowsClickability()
    {
        GraphicsSceneFixture fixture;
        PixmapGraphicsWidget* widget = placedPicture(fixture);
        const QPoint inside = fixture.viewportPoint(widget, {15, 15});
        const QPoint outside = fixture.viewportPoint(widget, {100, 60});
        // Starting outside makes the next hover a real entry, which is the moment the cursor is
        // chosen.
        fixture.hover(outside);
        fixture.hover(inside);
        QVERIFY(!widget->hasCursor());
        // Made clickable while the pointer is over it: the hand shows from the next entry.
        widget->setClickable(true);
        QVERIFY(!widget->hasCursor());
        fixture.hover(outside);
        fixture.hover(inside);
        QVERIFY(widget->hasCursor());
        QCOMPARE(widget->cursor().shape(), Qt::PointingHandCursor);
        // Switching off works at once, unlike switching on: the hand disappears although the
        // pointer has not left the picture.
        widget->setClickable(false);
        QVERIFY(!widget->hasCursor());
    }

    void nullMovieKeepsTheOldOne()
    {
        QMovie movie(m_gif);
        // Decodes the first frame beforehand, so that the movie, which is not running, has a
        // picture to hand over in setMovie().
        QVERIFY(movie.jumpToFrame(0));
        MovieGraphicsWidget widget;
        widget.setMovie(&movie);
        // The cache key identifies the frame's pixmap. An unchanged key below proves that the same
        // picture was kept and not an equal one made anew.
        const qint64 key = widget.frame().cacheKey();
        QVERIFY(!widget.frame().isNull());
        widget.setMovie(nullptr);
        QCOMPARE(widget.movie(), &movie);
        QCOMPARE(widget.frame().cacheKey(), key);
        // Still following the kept movie.
        QVERIFY(movie.jumpToNextFrame());
        QVERIFY(widget.frame().cacheKey() != key);
        // The second frame is blue, so the widget took over the movie's new picture and did not
        // merely copy the red one again.
        QCOMPARE(widget.frame().toImage().pixelColor(5, 5), kBlue);
    }

    void stoppedOrPausedMovieShowsItsFrameAtOnce()
    {
        QMovie paused(m_gif);
        paused.start();
        // Pausing straight after start() leaves the movie on its first frame. No further frame
        // will arrive to trigger an update, so setMovie() itself has to fetch the current one.
        paused.setPaused(true);
        MovieGraphicsWidget first;
        first.setMovie(&paused);
        QVERIFY(!first.frame().isNull());

        QMovie stopped(m_gif);
        QVERIFY(stopped.jumpToFrame(0));
        // Moves on to the blue frame, to show that the widget takes the current frame and not the
        // first.
        QVERIFY(stopped.jumpToNextFrame());
        MovieGraphicsWidget second;
        second.setMovie(&stopped);
        QCOMPARE(second.frame().toImage().pixelColor(5, 5), kBlue);
        QCOMPARE(second.frame().devicePixelRatio(), qApp->devicePixelRatio());
    }

    void runningMovieShowsItsNextFrame()
    {
        QMovie movie(m_gif);
        movie.start();
        MovieGraphicsWidget widget;
        widget.setMovie(&movie);
        // With a running movie setMovie() leaves the frame empty and waits for the next one. That
        // needs the event loop, which QTRY_VERIFY keeps running.
        QVERIFY(widget.frame().isNull());
        QTRY_VERIFY(!widget.frame().isNull());
    }

    void fixedSizeScalesTheMovieToDevicePixels()
    {
        QMovie movie(m_gif);
        GraphicsSceneFixture fixture;
        auto* widget = new MovieGraphicsWidget;
        fixture.scene.addItem(widget);
        widget->setMovie(&movie);
        widget->setFixedSize({90, 90});
        // The movie is scaled in device pixels so that it stays sharp: 90 logical pixels at ratio
        // 2 ask for 180.
        const int side = qRound(90 * qApp->devicePixelRatio());
        QCOMPARE(movie.scaledSize(), QSize(side, side));
        // The jump comes after setFixedSize(), since the new scaled size applies to frames decoded
        // from then on.
        movie.jumpToFrame(0);
        QCOMPARE(widget->frame().size(), QSize(side, side));
        QCOMPARE(widget->effectiveSizeHint(Qt::PreferredSize), QSizeF(90, 90));
        widget->setPos(10, 10);
        widget->resize(90, 90);
        // The red area equals the whole scaled square, so the frame fills the widget without a
        // border or a second scaling.
        QCOMPARE(countColor(fixture.grab(), kRed, QRect(), 30), side * side);
    }

    void ownerMayDeleteTheMovieFirst()
    {
        GraphicsSceneFixture fixture;
        auto* widget = new MovieGraphicsWidget;
        fixture.scene.addItem(widget);
        auto movie = std::make_unique<QMovie>(m_gif);
        widget->setMovie(movie.get());
        movie.reset();
        // The widget does not own the movie and has to notice its deletion. Updating and painting
        // afterwards must cope with having no movie.
        QVERIFY(!widget->movie());
        widget->updateFrame();
        fixture.grab();

        QMovie kept(m_gif);
        {
            // The opposite order: the widget goes first, and the frame change sent by the
            // surviving movie must not reach it any more.
            MovieGraphicsWidget shortLived;
            shortLived.setMovie(&kept);
        }
        kept.jumpToFrame(1);
        QVERIFY(kept.isValid());
    }

private:
    // Removes the folder with the GIF when the test object is destroyed, so the path in m_gif is
    // good for that long.
    QTemporaryDir m_folder;
    QString m_gif;
};

NUVV_TEST_MAIN(TestGraphicsPictures)
#include "tst_graphicspictures.moc"
