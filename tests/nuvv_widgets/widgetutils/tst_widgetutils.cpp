/*
 * Checks the drawing, placing and colouring helpers of WidgetUtils by their results: path
 * elements, painted pixels, geometry and palette entries. Expected values are mostly worked out by
 * hand from small sizes. Two of the tests are driven by a table from the matching _data slot.
 * Helpers are also called with null pointers, where coming back without a crash is the check.
 */
#include "grabhelpers.h"
#include "testmain.h"
#include "widgets/widgetutils.h"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QScreen>

using namespace GrabHelpers;

class TestWidgetUtils : public QObject
{
    Q_OBJECT

private slots:
    void roundedRectPathLimitsTheRadius()
    {
        // Half the width is 50 and half the height 10, so a radius of 15 stays 15 across and
        // becomes 10 down. The path is a start point, a line and then a curve of three elements,
        // which makes element 4 the end of the first curve.
        const QPainterPath path = WidgetUtils::roundedRectPath(QRectF(0, 0, 100, 20), 15, WidgetUtils::AllCorners);
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(15, 0)); // starts at left + rx
        QCOMPARE(QPointF(path.elementAt(1)), QPointF(85, 0));
        // The top-right curve ends at (right, top + ry) with ry limited to half the height.
        QCOMPARE(QPointF(path.elementAt(4)), QPointF(100, 10));
        QCOMPARE(path.boundingRect(), QRectF(0, 0, 100, 20));
    }

    void roundedRectPathCorners_data()
    {
        QTest::addColumn<int>("corners");
        QTest::addColumn<QVector<bool>>("square"); // top-left, top-right, bottom-right, bottom-left
        QTest::newRow("none") << 0 << QVector<bool>{true, true, true, true};
        // The number is a set of bits: 3 rounds the two top corners and 4 the bottom-right one,
        // which leaves 8 for the bottom-left in 15.
        QTest::newRow("top two") << 3 << QVector<bool>{false, false, true, true};
        QTest::newRow("all") << 15 << QVector<bool>{false, false, false, false};
        QTest::newRow("bottom-right only") << 4 << QVector<bool>{true, true, false, true};
    }

    void roundedRectPathCorners()
    {
        QFETCH(int, corners);
        QFETCH(QVector<bool>, square);
        const QPainterPath path = WidgetUtils::roundedRectPath(QRectF(10, 10, 100, 60), 10, corners);
        // The rectangle runs from (10, 10) to (110, 70), so these points lie one unit inside its
        // corners. With radius 10 the top-left arc has its centre at (20, 20); (11, 11) is about
        // 12.7 away and so outside a rounded corner, but inside a square one.
        const QPointF near[] = {{11, 11}, {109, 11}, {109, 69}, {11, 69}};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(path.contains(near[i]), square.at(i));
        QVERIFY(path.contains(QPointF(60, 40)));
    }

    void drawRoundedRectRestoresAntialiasing()
    {
        QImage image(20, 20, QImage::Format_ARGB32);
        // A new QImage has undefined pixels; clearing it gives the alpha check at the corner a
        // meaning.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The helper has to leave the hint as it found it, so the test sets a known value first.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::red);
        painter.setPen(Qt::NoPen);
        WidgetUtils::drawRoundedRect(&painter, QRectF(0, 0, 20, 20), 5);
        QVERIFY(!painter.testRenderHint(QPainter::Antialiasing));
        painter.end();
        QVERIFY(sameColor(image.pixelColor(10, 10), Qt::red));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        WidgetUtils::drawRoundedRect(nullptr, QRectF(0, 0, 2, 2), 1);
    }

    void labelPixmapTakesItsLogicalSize_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("expected");
        // 33 / 2 is 16.5; 17 leaves room for the last half unit instead of cutting it off.
        QTest::newRow("ratio 2 rounds up") << QSize(33, 33) << 2.0 << QSize(17, 17);
        QTest::newRow("ratio 1") << QSize(40, 30) << 1.0 << QSize(40, 30);
        QTest::newRow("null pixmap") << QSize() << 1.0 << QSize(0, 0);
    }

    void labelPixmapTakesItsLogicalSize()
    {
        QFETCH(QSize, pixels);
        QFETCH(qreal, ratio);
        QFETCH(QSize, expected);
        QPixmap pixmap;
        // The invalid size of the last row leaves the pixmap null.
        if (pixels.isValid()) {
            pixmap = QPixmap(pixels);
            pixmap.setDevicePixelRatio(ratio);
        }
        QLabel label;
        WidgetUtils::setLabelPixmap(&label, pixmap);
        // Equal minimum and maximum sizes fix the label at that size.
        QCOMPARE(label.minimumSize(), expected);
        QCOMPARE(label.maximumSize(), expected);
    }

    void centerOnParentUsesTheParentInScreenCoordinates()
    {
        QWidget top;
        top.setGeometry(100, 100, 400, 300);
        auto* child = new QWidget(&top);
        child->setGeometry(50, 40, 200, 100);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        // The dialog's parent is a child widget, not a window. Its geometry is relative to `top`,
        // so the target is mapped to the screen before the centres are compared.
        QDialog dialog(child);
        dialog.resize(100, 50);
        WidgetUtils::centerOnParent(&dialog);
        const QRect target(child->mapToGlobal(QPoint(0, 0)), child->size());
        QCOMPARE(QRect(dialog.pos(), dialog.size()).center(), target.center());
    }

    void centerWithoutParentUsesTheAvailableScreen()
    {
        QWidget window;
        window.resize(200, 100);
        WidgetUtils::centerOnParent(&window);
        const QRect available = window.screen()->availableGeometry();
        QCOMPARE(QRect(window.pos(), window.size()).center(), available.center());
        // Moves the window off the centre, or the second helper would pass on the first one's
        // work.
        window.move(0, 0);
        WidgetUtils::centerOnScreen(&window);
        QCOMPARE(QRect(window.pos(), window.size()).center(), available.center());
    }

    void errorStateAndBack()
    {
        QLabel field;
        WidgetUtils::setErrorState(&field, true);
        // The frame colour travels in a dynamic property, the other colours in the palette. The
        // disabled colours are the same with and without the error.
        QCOMPARE(field.property("nuvv_frame_color").value<QColor>(), QColor(Qt::red));
        QCOMPARE(field.palette().color(QPalette::Active, QPalette::Base), QColor("#ffd9d9"));
        QCOMPARE(field.palette().color(QPalette::Inactive, QPalette::Text), QColor("#E6394E"));
        QCOMPARE(field.palette().color(QPalette::Disabled, QPalette::Base), QColor("#d9d9d9"));
        QCOMPARE(field.palette().color(QPalette::Disabled, QPalette::Text), QColor("#808080"));

        WidgetUtils::setErrorState(&field, false);
        QVERIFY(!field.property("nuvv_frame_color").value<QColor>().isValid());
        QCOMPARE(field.palette().color(QPalette::Active, QPalette::Base), QColor("#F6F6F6"));
        QCOMPARE(field.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
        QCOMPARE(field.palette().color(QPalette::Disabled, QPalette::Base), QColor("#d9d9d9"));
        QCOMPARE(field.palette().color(QPalette::Disabled, QPalette::Text), QColor("#808080"));
    }

    void paletteSettersUseTheWidgetsRoles()
    {
        QLabel label;
        // These roles show that the background and foreground setters ask the widget for its role,
        // while the highlight and text setters write fixed ones. As BrightText is the foreground
        // role here, setting Text does not overwrite the blue.
        label.setBackgroundRole(QPalette::Base);
        label.setForegroundRole(QPalette::BrightText);
        WidgetUtils::setBackgroundColor(&label, Qt::green);
        WidgetUtils::setForegroundColor(&label, Qt::blue);
        WidgetUtils::setHighlightColor(&label, Qt::cyan);
        WidgetUtils::setTextColor(&label, Qt::magenta);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(label.palette().color(group, QPalette::Base), QColor(Qt::green));
            QCOMPARE(label.palette().color(group, QPalette::BrightText), QColor(Qt::blue));
            QCOMPARE(label.palette().color(group, QPalette::Highlight), QColor(Qt::cyan));
            QCOMPARE(label.palette().color(group, QPalette::Text), QColor(Qt::magenta));
        }
    }

    void lines()
    {
        QWidget parent;
        QWidget* horizontal = WidgetUtils::createHorizontalLine(Qt::red, &parent, 2);
        QWidget* vertical = WidgetUtils::createVerticalLine(Qt::blue, &parent, 3);
        QCOMPARE(horizontal->parentWidget(), &parent);
        QCOMPARE(horizontal->maximumHeight(), 2);
        QCOMPARE(horizontal->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(vertical->maximumWidth(), 3);
        QCOMPARE(vertical->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        // No layout sizes the lines, so the test does, and then samples a pixel inside the strip.
        horizontal->resize(20, 2);
        QVERIFY(sameColor(grab(horizontal).pixelColor(10, 1), Qt::red));
        vertical->resize(3, 20);
        QVERIFY(sameColor(grab(vertical).pixelColor(1, 10), Qt::blue));
    }

    void nullWidgetsAreIgnored()
    {
        // These calls have no check of their own: a null pointer that got used would crash the
        // test.
        WidgetUtils::setBackgroundColor(nullptr, Qt::red);
        WidgetUtils::setForegroundColor(nullptr, Qt::red);
        WidgetUtils::setHighlightColor(nullptr, Qt::red);
        WidgetUtils::setTextColor(nullptr, Qt::red);
        WidgetUtils::centerOnParent(nullptr);
        WidgetUtils::centerOnScreen(nullptr);
        WidgetUtils::setErrorState(nullptr, true);
        WidgetUtils::setLabelPixmap(nullptr, QPixmap(4, 4));
        QVERIFY(WidgetUtils::createHorizontalLine(Qt::red, nullptr, 1));
        delete WidgetUtils::createVerticalLine(Qt::red, nullptr, 1);
    }
};

NUVV_TEST_MAIN(TestWidgetUtils)
#include "tst_widgetutils.moc"
