#include "testmain.h"
#include "screenshots.h"

#include "editprofile/imagecroper.h"
#include "editprofile/imagecroppergraphicsview.h"
#include "editprofile/imagecropperpixmapitem.h"

#include <QApplication>
#include <QGraphicsTextItem>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

namespace {

// A picture in four coloured quarters, so that a crop shows where it was cut.
QPixmap quarters(int width, int height)
{
    QPixmap pixmap(width, height);
    QPainter painter(&pixmap);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::yellow);
    return pixmap;
}

// A mouse move with the left button held, as a drag delivers it.
void dragTo(QWidget* widget, const QPoint& pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

class TestImageCroper : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ImageCroper> m_croper;

    ImageCropperGraphicsView* view() const { return m_croper->view(); }
    QRectF pictureRect() const { return view()->pixmapItem()->sceneBoundingRect(); }

    // Shows a picture as the avatar dialog does: once laid out, the slider's minimum.
    void show(const QPixmap& pixmap)
    {
        QSignalSpy fitted(m_croper.get(), &ImageCroper::bestFitScaleChanged);
        m_croper->setPixmap(pixmap);
        QVERIFY(fitted.wait(2000));
        m_croper->setScale(m_croper->minimumScale());
    }

private slots:
    void init()
    {
        m_croper = std::make_unique<ImageCroper>();
        m_croper->setCropSizeRange(80, 350);
        m_croper->resize(600, 400);
        m_croper->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_croper.get()));
    }
    void cleanup() { m_croper.reset(); }

    void withoutPicture()
    {
        QCOMPARE(view()->cropSize(), 350);
        QCOMPARE(m_croper->minimumScale(), 350);
        QCOMPARE(m_croper->maximumScale(), 350);
        QVERIFY(m_croper->croppedPixmap().isNull());
    }

    // Crop size, slider range and the factor at the slider's minimum and maximum: the crop
    // circle fits the shorter side, and the smallest zoom makes that side fill the square.
    void scaleRange_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("cropSize");
        QTest::addColumn<int>("maximumScale");
        QTest::addColumn<qreal>("minimumFactor");
        QTest::addColumn<qreal>("maximumFactor");
        QTest::newRow("large") << QSize(1000, 800) << 350 << 1600 << 0.4375 << 2.0;
        QTest::newRow("camera 4:3") << QSize(320, 240) << 240 << 480 << 1.0 << 2.0;
        QTest::newRow("small") << QSize(200, 100) << 100 << 200 << 1.0 << 2.0;
        QTest::newRow("tiny") << QSize(60, 50) << 80 << 160 << 1.6 << 3.2;
        QTest::newRow("tall") << QSize(300, 3000) << 300 << 600 << 1.0 << 2.0;
    }
    void scaleRange()
    {
        QFETCH(QSize, picture);
        QFETCH(int, cropSize);
        QFETCH(int, maximumScale);
        QFETCH(qreal, minimumFactor);
        QFETCH(qreal, maximumFactor);
        show(quarters(picture.width(), picture.height()));
        QCOMPARE(view()->cropSize(), cropSize);
        QCOMPARE(m_croper->minimumScale(), cropSize);
        QCOMPARE(m_croper->maximumScale(), maximumScale);
        QCOMPARE(view()->scaleFactor(), minimumFactor);
        m_croper->setScale(maximumScale);
        QCOMPARE(view()->scaleFactor(), maximumFactor);
    }

    // A picture larger than the square covers it; the crop is the square, cut from the
    // centre of the zoomed picture.
    void largePictureCropsCentre()
    {
        show(quarters(1000, 800));
        QVERIFY(pictureRect().contains(view()->cropRect()));
        const QImage crop = m_croper->croppedPixmap().toImage();
        QCOMPARE(crop.size(), QSize(350, 350));
        QCOMPARE(crop.pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(crop.pixelColor(340, 340), QColor(Qt::yellow));
        NuvvTest::saveScreenshot(m_croper.get(), QStringLiteral("image-cropper"));
    }

    // Whatever its shape, at the smallest zoom the picture covers the circle, and the crop
    // is the square the user saw, cut from the picture's centre: round once drawn in a
    // circle, never squeezed.
    void cropIsCoveredSquare_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("camera 4:3") << QSize(320, 240);
        QTest::newRow("camera 16:9") << QSize(640, 360);
        QTest::newRow("tiny") << QSize(60, 50);
        QTest::newRow("tall") << QSize(300, 3000);
    }
    void cropIsCoveredSquare()
    {
        QFETCH(QSize, picture);
        show(quarters(picture.width(), picture.height()));
        // Within a rounding error of the zoom factor.
        QVERIFY(pictureRect().adjusted(-1e-3, -1e-3, 1e-3, 1e-3).contains(view()->cropRect()));
        const QImage crop = m_croper->croppedPixmap().toImage();
        const int side = view()->cropSize();
        QCOMPARE(crop.size(), QSize(side, side));
        // The four quarters meet in the middle, and every corner holds picture.
        QCOMPARE(crop.pixelColor(2, 2), QColor(Qt::red));
        QCOMPARE(crop.pixelColor(side - 3, 2), QColor(Qt::green));
        QCOMPARE(crop.pixelColor(2, side - 3), QColor(Qt::blue));
        QCOMPARE(crop.pixelColor(side - 3, side - 3), QColor(Qt::yellow));
    }

    // A zero scale would make the picture vanish: it becomes a small factor instead;
    // without cropping the picture always fits the view.
    void zeroScaleAndCropOff()
    {
        show(quarters(1000, 800));
        m_croper->setScale(0);
        QCOMPARE(view()->scaleFactor(), 0.05);
        m_croper->setCropEnabled(false);
        m_croper->setScale(1600);
        QCOMPARE(view()->scaleFactor(), view()->bestFitScale());
        QCOMPARE(view()->cursor().shape(), Qt::ArrowCursor);
    }

    // A move to the left stops where the picture's right edge meets the square's; a move
    // down stops at its top edge.
    void moveStopsAtCropSquare()
    {
        show(quarters(1000, 800));
        view()->pixmapItem()->moveBy(-280, 150);
        QCOMPARE(pictureRect().right(), view()->cropRect().right());
        QCOMPARE(pictureRect().top(), view()->cropRect().top());
        QVERIFY(pictureRect().contains(view()->cropRect()));
    }

    // Dragged with the mouse, the picture follows the pointer until its edges meet the
    // crop square's, on either side.
    void dragStopsAtCropSquare()
    {
        show(quarters(1000, 800));
        QWidget* viewport = view()->viewport();
        const QPoint start = view()->mapFromScene(view()->cropRect().center());
        const qreal left = pictureRect().left();
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        dragTo(viewport, start + QPoint(10, 0));
        QVERIFY(pictureRect().left() > left);
        dragTo(viewport, start + QPoint(2000, 2000));
        QCOMPARE(pictureRect().topLeft(), view()->cropRect().topLeft());
        dragTo(viewport, start - QPoint(2000, 2000));
        QCOMPARE(pictureRect().right(), view()->cropRect().right());
        QCOMPARE(pictureRect().bottom(), view()->cropRect().bottom());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start - QPoint(2000, 2000));
        QVERIFY(pictureRect().contains(view()->cropRect()));
    }

    // Only a new size re-centres the picture, once the event loop has run.
    void sameSizeKeepsPosition()
    {
        show(quarters(1000, 800));
        view()->pixmapItem()->moveBy(-40, 0);
        const QPointF moved = pictureRect().topLeft();
        m_croper->setPixmap(quarters(1000, 800));
        QTest::qWait(20);
        QCOMPARE(pictureRect().topLeft(), moved);
    }

    // The error text is centred, and a new picture hides it.
    void errorText()
    {
        m_croper->setErrorMessage(QStringLiteral("No picture"));
        QGraphicsTextItem* text = view()->errorTextItem();
        QVERIFY(text->isVisible());
        QCOMPARE(text->sceneBoundingRect().center(), view()->sceneRect().center());
        m_croper->setPixmap(quarters(100, 100));
        QVERIFY(!text->isVisible());
    }
};

NUVV_TEST_MAIN(TestImageCroper)
#include "tst_imagecroper.moc"
