/*
 * Checks how plain, rounded and bubble-shaped scene widgets fill their background and clip their
 * children. make() puts a widget of the wanted kind at one fixed place, and the tests change its
 * colour, corners or bubble state and compare single pixels of the grabbed scene with the fill or
 * the backdrop. Points half a pixel inside a corner tell a square corner from a rounded one. The
 * bubble's colour comes from three settings with a fixed precedence: hidden beats highlighted, and
 * highlighted beats the style.
 */
#include "graphics/graphicsbubble.h"
#include "graphics/graphicsroundedrect.h"
#include "graphics/graphicswidget.h"
#include "support/gui/graphicsscenefixture.h"
#include "testmain.h"
#include "widgets/widgetutils.h"

#include <QSignalSpy>
#include <QTest>

using namespace GrabHelpers;
using NuvvTest::GraphicsSceneFixture;

namespace {

const QColor kFill("#e03030");
const QColor kChild("#10a010");
// Covers 10..110 by 10..70 in the scene, so (109.5, 69.5) is half a pixel inside the bottom-right
// corner.
const QRectF kArea(10, 10, 100, 60);

enum Kind { Plain, Rounded, Bubble };

// Returns the base type, so a test that needs the derived interface casts back and must name the
// matching kind. The scene owns the result.
GraphicsWidget* make(Kind kind, QGraphicsScene& scene)
{
    GraphicsWidget* widget = nullptr;
    if (kind == Plain)
        widget = new GraphicsWidget;
    else if (kind == Rounded)
        widget = new RoundedRectGraphicsWidget;
    else
        widget = new MessageBubbleGraphicsWidget;
    scene.addItem(widget);
    widget->setGeometry(kArea);
    return widget;
}

} // namespace

// Lets Kind travel through the test data tables. It has to stand outside the unnamed namespace and
// before the first addColumn<Kind>().
Q_DECLARE_METATYPE(Kind)

class TestGraphicsShapes : public QObject
{
    Q_OBJECT

private slots:
    void fillFollowsTheBackgroundColour_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("painted");
        QTest::newRow("plain, no colour") << Plain << QColor() << false;
        // A fully transparent colour and an invalid one look the same: the backdrop shows through.
        QTest::newRow("plain, transparent") << Plain << QColor(Qt::transparent) << false;
        QTest::newRow("plain, red") << Plain << kFill << true;
        QTest::newRow("rounded, no colour") << Rounded << QColor() << false;
        QTest::newRow("rounded, transparent") << Rounded << QColor(Qt::transparent) << false;
        QTest::newRow("rounded, red") << Rounded << kFill << true;
    }

    void fillFollowsTheBackgroundColour()
    {
        QFETCH(Kind, kind);
        QFETCH(QColor, color);
        QFETCH(bool, painted);
        GraphicsSceneFixture fixture;
        GraphicsWidget* widget = make(kind, fixture.scene);
        widget->setBackgroundColor(color);
        const QImage image = fixture.grab();
        const QPoint centre = fixture.devicePixel(kArea.center());
        // Where nothing is painted, the scene's backdrop must be visible at the centre.
        QVERIFY(sameColor(pixel(image, centre.x(), centre.y()), painted ? kFill : GraphicsSceneFixture::backdrop()));
        // Nothing outside the widget, and no outline around it.
        QVERIFY(sameColor(pixel(image, fixture.devicePixel({5, 5}).x(), fixture.devicePixel({5, 5}).y()),
                          GraphicsSceneFixture::backdrop()));
        // Half a pixel below the top edge, midway along it. An outline in another colour would
        // show here.
        const QPoint edge = fixture.devicePixel({60.5, 10.5});
        QVERIFY(sameColor(pixel(image, edge.x(), edge.y()), painted ? kFill : GraphicsSceneFixture::backdrop()));
    }

    void transparentCountsAsAChange()
    {
        GraphicsSceneFixture fixture;
        GraphicsWidget* widget = make(Plain, fixture.scene);
        // Scene changes are delivered through the event loop, so those caused by adding the widget
        // have to drain before the spy starts.
        QTest::qWait(20);
        QSignalSpy changed(&fixture.scene, &QGraphicsScene::changed);
        // Nothing looks different, but the new colour is not equal to the one a new widget has, so
        // an update is still requested.
        widget->setBackgroundColor(Qt::transparent);
        QTRY_VERIFY(!changed.isEmpty());
        changed.clear();
        widget->setBackgroundColor(Qt::transparent);
        // Gives a change that might be queued the time to arrive. Without the wait a count of 0
        // would prove nothing.
        QTest::qWait(20);
        QCOMPARE(changed.count(), 0);
    }

    void newBubbleHasASquareTopLeftCorner()
    {
        GraphicsSceneFixture fixture;
        auto* bubble = static_cast<MessageBubbleGraphicsWidget*>(make(Bubble, fixture.scene));
        // The flags name the rounded corners, so the missing TopLeft is the square one.
        QCOMPARE(bubble->corners(), WidgetUtils::TopRight | WidgetUtils::BottomRight | WidgetUtils::BottomLeft);
        QCOMPARE(bubble->radius(), 10.0);
        const QImage image = fixture.grab();
        const auto at = [&](qreal x, qreal y) {
            const QPoint p = fixture.devicePixel({x, y});
            return pixel(image, p.x(), p.y());
        };
        const QColor bubbleFill("#F0F4F8");
        QVERIFY(sameColor(at(10.5, 10.5), bubbleFill));
        // With radius 10 the arc's centre is at (100, 20). This point is 9.5 away from it in both
        // directions, about 13.4 in all, and so lies outside the curve.
        QVERIFY(sameColor(at(109.5, 10.5), GraphicsSceneFixture::backdrop()));
        QVERIFY(sameColor(at(109.5, 69.5), GraphicsSceneFixture::backdrop()));
        QVERIFY(sameColor(at(10.5, 69.5), GraphicsSceneFixture::backdrop()));
        QVERIFY(sameColor(at(60, 40), bubbleFill));
    }

    void changedCornersReshapeTheOutline()
    {
        GraphicsSceneFixture fixture;
        GraphicsWidget* widget = make(Rounded, fixture.scene);
        auto* rounded = static_cast<RoundedRectGraphicsWidget*>(widget);
        // Shape coordinates are the widget's own, so (0.5, 0.5) is just inside the top-left
        // corner, which is rounded at first.
        QVERIFY(!rounded->shape().contains({0.5, 0.5}));
        // The new flags replace the old set: the top-left corner becomes square and the
        // bottom-right one stays rounded. An outline kept from the earlier shape() call would fail
        // here.
        rounded->setCorners(WidgetUtils::BottomRight);
        QVERIFY(rounded->shape().contains({0.5, 0.5}));
        QVERIFY(!rounded->shape().contains({99.5, 59.5}));
    }

    void bubbleFill_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QColor>("fill");
        const QColor transparent(Qt::transparent);
        QTest::newRow("style 0") << 0 << false << true << QColor("#F0F4F8");
        QTest::newRow("style 1") << 1 << false << true << QColor("#C8EDFB");
        // Styles other than 0 and 1 have no fill of their own. The bubble stays usable and is
        // merely transparent.
        QTest::newRow("style 2") << 2 << false << true << transparent;
        QTest::newRow("style -1") << -1 << false << true << transparent;
        // The highlight replaces the style's colour, also for a style that has none.
        QTest::newRow("highlighted over style 1") << 1 << true << true << QColor("#FEE834");
        QTest::newRow("highlighted over style 2") << 2 << true << true << QColor("#FEE834");
        // Hiding the background wins over the highlight.
        QTest::newRow("hidden and highlighted") << 0 << true << false << transparent;
        QTest::newRow("hidden") << 1 << false << false << transparent;
    }

    void bubbleFill()
    {
        QFETCH(int, style);
        QFETCH(bool, highlighted);
        QFETCH(bool, visible);
        QFETCH(QColor, fill);
        MessageBubbleGraphicsWidget bubble;
        // The three settings are stored apart and combined into one colour, which is why
        // backgroundColor() is compared after the last of them.
        bubble.setBubbleStyle(style);
        bubble.setHighlighted(highlighted);
        bubble.setBackgroundVisible(visible);
        QCOMPARE(bubble.backgroundColor(), fill);
    }

    void hiddenHighlightedBubbleShowsYellowWhenShownAgain()
    {
        GraphicsSceneFixture fixture;
        auto* bubble = static_cast<MessageBubbleGraphicsWidget*>(make(Bubble, fixture.scene));
        bubble->setHighlighted(true);
        // Hiding must not forget the highlight: it is not set again before the bubble is shown
        // once more.
        bubble->setBackgroundVisible(false);
        const QPoint centre = fixture.devicePixel(kArea.center());
        QImage image = fixture.grab();
        QVERIFY(sameColor(pixel(image, centre.x(), centre.y()), GraphicsSceneFixture::backdrop()));
        bubble->setBackgroundVisible(true);
        image = fixture.grab();
        QVERIFY(sameColor(pixel(image, centre.x(), centre.y()), QColor("#FEE834")));
    }

    void childrenAreClippedToTheOutline_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("cornerShowsChild");
        // Tells whether the child is visible in the parent's top-left corner, the place where the
        // rounded shape differs from the other two.
        QTest::newRow("plain clips to its rectangle") << Plain << true;
        QTest::newRow("rounded clips to its rounded outline") << Rounded << false;
        QTest::newRow("bubble keeps its square corner") << Bubble << true;
    }

    void childrenAreClippedToTheOutline()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, cornerShowsChild);
        GraphicsSceneFixture fixture;
        GraphicsWidget* parent = make(kind, fixture.scene);
        auto* child = new GraphicsWidget(parent);
        child->setBackgroundColor(kChild);
        // Larger than the parent on every side.
        child->setGeometry(-20, -20, 140, 100);
        const QImage image = fixture.grab();
        const auto at = [&](qreal x, qreal y) {
            const QPoint p = fixture.devicePixel({x, y});
            return pixel(image, p.x(), p.y());
        };
        QVERIFY(sameColor(at(60, 40), kChild));
        // The child spans -10..130 by -10..90 in the scene, so without clipping it would cover
        // both this point and the next one.
        QVERIFY(sameColor(at(5, 5), GraphicsSceneFixture::backdrop()));
        QVERIFY(sameColor(at(115, 75), GraphicsSceneFixture::backdrop()));
        QVERIFY(sameColor(at(10.5, 10.5), cornerShowsChild ? kChild : GraphicsSceneFixture::backdrop()));
        // The bottom-right corner is rounded on both shapes.
        QVERIFY2(sameColor(at(108.5, 68.5), kind == Plain ? kChild : GraphicsSceneFixture::backdrop()),
                 qPrintable(at(108.5, 68.5).name()));
    }

    void fixedSizeBindsMinimumAndMaximum()
    {
        GraphicsWidget widget;
        // The widget is in no scene or layout, so the bounds come from setFixedSize() alone.
        widget.setFixedSize({90, 40});
        QCOMPARE(widget.minimumSize(), QSizeF(90, 40));
        QCOMPARE(widget.maximumSize(), QSizeF(90, 40));
    }
};

NUVV_TEST_MAIN(TestGraphicsShapes)
#include "tst_graphicsshapes.moc"
