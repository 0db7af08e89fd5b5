/*
 * Drives ScreenshotView with simulated mouse and key input above a patterned window and checks the
 * pixmap that its finished signal delivers. For a region, showRegion() first brings the view up,
 * then picture() sends the input and demands exactly one signal and a hidden view. Another test
 * takes the same path through SendReportDialog down to the stored file. Positions are in logical
 * units and pictures in device pixels, so expected sizes are multiplied by the device pixel ratio.
 */
#include "testmain.h"

#include "attachmentwidget.h"
#include "screenshotrubber.h"
#include "screenshotview.h"
#include "sendreportdialog.h"
#include "util/apppath.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>

namespace {

// A full-screen window of coloured stripes, so that pictures of different places differ.
class Backdrop : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        // The hue grows by 70 per cell to the right and by 30 per cell down, modulo 360, so a
        // region cut out one cell off shows other colours and fails the comparison.
        QPainter painter(this);
        for (int x = 0; x < width(); x += 10) {
            for (int y = 0; y < height(); y += 10)
                painter.fillRect(x, y, 10, 10, QColor::fromHsv((x * 7 + y * 3) % 360, 200, 220));
        }
    }
};

} // namespace

class TestScreenshotGrabber : public QObject
{
    Q_OBJECT

private:
    Backdrop m_backdrop;

    // The picture of one request, which must end with exactly one finished().
    static QPixmap picture(ScreenshotView& view, const std::function<void()>& input)
    {
        // The spy has to be connected before the input, because the signal is expected by the time
        // the input returns.
        QSignalSpy finished(&view, &ScreenshotView::finished);
        input();
        // The 1 × 1 pixmap marks a failure. It is not null, so it also fails the tests that expect
        // a null picture after Escape.
        if (finished.count() != 1 || view.isVisible())
            return QPixmap(1, 1);
        return finished.first().first().value<QPixmap>();
    }

    static bool showRegion(ScreenshotView& view)
    {
        // The wait for exposure matters because input sent to a window that is not yet on screen
        // could be lost.
        view.takeScreenshot(false);
        return view.isVisible() && QTest::qWaitForWindowExposed(&view);
    }

    static QImage whole(ScreenshotView& view)
    {
        return picture(view, [&] { view.takeScreenshot(true); }).toImage();
    }

private slots:
    void initTestCase()
    {
        m_backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        m_backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_backdrop));
        // An exposed window may not have reached the screen's contents yet; the pause gives the
        // window system time before the first grab.
        QTest::qWait(200);
    }

    void fullscreenNeverShowsTheView()
    {
        ScreenshotView view;
        const QPixmap pix = picture(view, [&] { view.takeScreenshot(true); });
        const qreal ratio = qApp->devicePixelRatio();
        QCOMPARE(pix.devicePixelRatio(), ratio);
        // The geometry is in logical units: a screen of 800 × 600 at ratio 2 has to give 1600 ×
        // 1200 pixels.
        QCOMPARE(pix.size(), QGuiApplication::primaryScreen()->geometry().size() * ratio);
        QVERIFY(!view.isVisible());
    }

    // A drag either way gives the selection at the screen's pixels: 100 × 50 is 200 × 100 at ratio 2.
    void regionDrag_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::newRow("down and right") << QPoint(20, 30) << QPoint(120, 80);
        QTest::newRow("up and left") << QPoint(120, 80) << QPoint(20, 30);
    }

    // A press, a move with the button held and a release, as the pointer drags (QTest moves
    // the cursor without buttons).
    static void drag(ScreenshotView& view, const QPoint& from, const QPoint& to)
    {
        // The checks below hold fixed numbers, so callers have to pass the corners (20, 30) and
        // (120, 80), in either order.
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QVERIFY(view.rubber()->isVisible());
        // A move reports no button as its cause but the left one as held; the two button arguments
        // say this.
        QMouseEvent move(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        // Both directions have to give the same rectangle, with a positive size and its position
        // at the upper left corner.
        QCOMPARE(view.rubber()->boundingRect().size(), QSizeF(100, 50));
        QCOMPARE(view.rubber()->pos(), QPointF(20, 30));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, to);
    }

    void regionDrag()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        ScreenshotView view;
        // The reference is taken before the region view appears, while the backdrop is still
        // uncovered.
        const QImage desktop = whole(view);
        QVERIFY(showRegion(view));
        const QPixmap pix = picture(view, [&] { drag(view, from, to); });
        const qreal ratio = qApp->devicePixelRatio();
        QCOMPARE(pix.size(), QSize(qRound(100 * ratio), qRound(50 * ratio)));
        QCOMPARE(pix.devicePixelRatio(), ratio);
        const QImage expected = desktop.copy(QRectF(20 * ratio, 30 * ratio, 100 * ratio, 50 * ratio).toRect());
        // Both sides are brought to one format, so only the colours are compared and not the way
        // the pixels are stored.
        QCOMPARE(pix.toImage().convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    }

    void clickTakesTheWholeGrab()
    {
        ScreenshotView view;
        QVERIFY(showRegion(view));
        // Press and release at the same point select no area, and this counts as a wish for the
        // whole screen.
        const QPixmap pix = picture(view, [&] { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(50, 50)); });
        QCOMPARE(pix.size(), QGuiApplication::primaryScreen()->geometry().size() * qApp->devicePixelRatio());
    }

    void releaseWithoutPressSelectsFromTheCorner()
    {
        ScreenshotView view;
        QVERIFY(showRegion(view));
        const QPixmap pix = picture(view, [&] {
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        });
        // With no press before it, the selection starts at (0, 0), so a release at (40, 30) gives
        // 40 × 30 logical units.
        QCOMPARE(pix.size(), QSize(40, 30) * qApp->devicePixelRatio());
    }

    void escapeGivesNothing()
    {
        ScreenshotView view;
        QVERIFY(showRegion(view));
        // Cancelling still has to send finished() once, with a null pixmap, so that the receiver
        // learns that the request is over.
        const QPixmap pix = picture(view, [&] { QTest::keyClick(&view, Qt::Key_Escape); });
        QVERIFY(pix.isNull());
    }

    // The right button takes the whole grab; its release must not finish the request again.
    void rightButtonFinishesOnce()
    {
        ScreenshotView view;
        QVERIFY(showRegion(view));
        // The click sends a press and a release. A second finished() would make picture() return
        // its 1 × 1 marker and fail the size check.
        const QPixmap pix = picture(view, [&] { QTest::mouseClick(view.viewport(), Qt::RightButton, {}, QPoint(50, 50)); });
        QCOMPARE(pix.size(), QGuiApplication::primaryScreen()->geometry().size() * qApp->devicePixelRatio());
    }

    // From the report window: the region picked on the real grab is stored as a JPEG in
    // print_screens, attached, and deleted with the window.
    void regionReachesTheReportAsJpeg()
    {
        // Declared outside the block because the path is needed after the dialog has been
        // destroyed.
        QString path;
        {
            SendReportDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            ScreenshotView* view = dialog.screenshotView();
            emit dialog.attachmentWidget()->makeScreenShot(false);
            QVERIFY(dialog.isHidden());
            // The dialog is hidden at once, but the view may appear later, so this check is
            // repeated until it holds or times out.
            QTRY_VERIFY(view->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(view));
            drag(*view, QPoint(20, 30), QPoint(120, 80));
            QVERIFY(!view->isVisible());
            QVERIFY(dialog.isVisible());

            const QStringList files = dialog.attachmentWidget()->files();
            QCOMPARE(files.size(), 1);
            path = files.first();
            QCOMPARE(QFileInfo(path).absolutePath(), QDir(Util::appPath(Util::PrintScreens)).absolutePath());
            QImageReader reader(path);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), QSize(qRound(100 * qApp->devicePixelRatio()), qRound(50 * qApp->devicePixelRatio())));
        }
        // The dialog is gone here, and the file it stored has to be gone with it.
        QVERIFY(!QFileInfo::exists(path));
    }

    void viewServesLaterRequests()
    {
        ScreenshotView view;
        // One view is used twice: the second round has to start with the rubber band hidden and
        // end with a single finished(), so nothing of the first request may remain.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(showRegion(view));
            QVERIFY(!view.rubber()->isVisible());
            const QPixmap pix = picture(view, [&] { QTest::keyClick(&view, Qt::Key_Escape); });
            QVERIFY(pix.isNull());
        }
    }
};

NUVV_TEST_MAIN(TestScreenshotGrabber)
#include "tst_screenshotgrabber.moc"
