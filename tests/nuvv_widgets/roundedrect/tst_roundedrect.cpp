/*
 * Draws a rounded card over a plain backdrop, grabs the result as an image and compares single
 * pixels with the expected colours. The fixture builds the backdrop and the card, and most tests
 * change one property of the card between two grabs, so each grab shows the state set just before
 * it. The last two tests use the effect without the card: once for its stored values, and once on
 * a pixmap in a graphics scene.
 */
#include "grabhelpers.h"
#include "testmain.h"
#include "widgets/roundedrecteffect.h"
#include "widgets/roundedrectwidget.h"
#include "widgets/widgetutils.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QGraphicsPixmapItem>

#include <memory>

using namespace GrabHelpers;

namespace {

// Four clearly different colours, so one pixel tells which layer is on top: backdrop, card,
// outline or child content.
const QColor kBackdrop("#2040c0");
const QColor kCard("#e03030");
const QColor kForeground("#10a010");
const QColor kContent("#f0e020");

// A card of 100 x 60 at (10, 10) on a plain backdrop; the card has the given corners.
struct Fixture {
    // Must stay declared before the card: members are initialised in declaration order, and the
    // card takes this widget as its parent. The parent also deletes the card, so the raw pointer
    // needs no cleanup.
    std::unique_ptr<QWidget> backdrop = std::make_unique<QWidget>();
    RoundedRectWidget* card;

    explicit Fixture(int corners)
        : card(new RoundedRectWidget(corners, backdrop.get()))
    {
        // Leaves a margin of 10 pixels on each side: the card covers x from 10 to 109 and y from
        // 10 to 69.
        backdrop->resize(120, 80);
        backdrop->setAutoFillBackground(true);
        WidgetUtils::setBackgroundColor(backdrop.get(), kBackdrop);
        card->setGeometry(10, 10, 100, 60);
        QPalette palette = card->palette();
        palette.setColor(QPalette::Window, kCard);
        palette.setColor(QPalette::WindowText, kForeground);
        card->setPalette(palette);
        backdrop->show();
    }

    // A child filling the whole card, to see where the card clips its content.
    void fillWithContent()
    {
        // Owned by the card as its child. Its size is taken once from the card, so call this after
        // the card has its final geometry.
        auto* content = new QWidget(card);
        content->setAutoFillBackground(true);
        WidgetUtils::setBackgroundColor(content, kContent);
        content->setGeometry(card->rect());
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        content->show();
    }

    // The qualified name is needed, because inside this class a plain grab would find the member
    // itself.
    QImage grab() { return GrabHelpers::grab(backdrop.get()); }
};

} // namespace

class TestRoundedRect : public QObject
{
    Q_OBJECT

private slots:
    void chosenCornersAreRounded()
    {
        Fixture fixture(WidgetUtils::TopLeft | WidgetUtils::TopRight);
        const QImage image = fixture.grab();
        QVERIFY(sameColor(pixel(image, 60, 40), kCard));
        // Rounded top corners let the backdrop through; the bottom corners are square.
        QVERIFY(sameColor(pixel(image, 10, 10), kBackdrop));
        // The last pixel column of the card is 10 + 100 - 1 = 109, and the last row is 10 + 60 - 1
        // = 69.
        QVERIFY(sameColor(pixel(image, 109, 10), kBackdrop));
        QVERIFY(sameColor(pixel(image, 10, 69), kCard));
        QVERIFY(sameColor(pixel(image, 109, 69), kCard));
        // Outside the card: backdrop.
        QVERIFY(sameColor(pixel(image, 5, 40), kBackdrop));
    }

    void radiusChangesTheCorners()
    {
        Fixture fixture(WidgetUtils::AllCorners);
        QCOMPARE(fixture.card->radius(), 10.0);
        // With radius 10 the arc is centred at (20, 20). The middle of pixel (13, 13) is about 9.2
        // away from it, so the pixel still belongs to the card.
        QVERIFY(sameColor(pixel(fixture.grab(), 13, 13), kCard));
        fixture.card->setRadius(25);
        QCOMPARE(fixture.card->radius(), 25.0);
        // With radius 25 the centre moves to (35, 35) and the same pixel is about 30.4 away,
        // outside the arc, so the backdrop shows.
        QVERIFY(sameColor(pixel(fixture.grab(), 13, 13), kBackdrop));
    }

    void borderInForegroundColourAndContentClippedInside()
    {
        Fixture fixture(3);
        fixture.fillWithContent();
        fixture.card->setBorderWidth(1);
        QImage image = fixture.grab();
        // The outline runs half a pixel inside the card's edge, in the foreground colour.
        QVERIFY(sameColor(pixel(image, 10, 40), kForeground, 40));
        // The outline is probed at the middle of the left and bottom edges, away from the corners,
        // so rounding cannot affect these pixels.
        QVERIFY(sameColor(pixel(image, 60, 69), kForeground, 40));
        // The content starts 1.5 pixels inside the edge.
        QVERIFY(sameColor(pixel(image, 12, 40), kContent));
        QVERIFY(sameColor(pixel(image, 60, 40), kContent));
        QVERIFY(!sameColor(pixel(image, 10, 40), kContent, 40));

        // An explicit border colour takes precedence over the foreground colour of the palette.
        fixture.card->setBorderColor(QColor("#000000"));
        image = fixture.grab();
        QVERIFY(sameColor(pixel(image, 10, 40), Qt::black, 40));

        // Without a border the content reaches the edge.
        fixture.card->setBorderWidth(0);
        image = fixture.grab();
        QVERIFY(sameColor(pixel(image, 10, 40), kContent));
    }

    void paletteChangeRecoloursAtOnce()
    {
        Fixture fixture(WidgetUtils::AllCorners);
        QPalette palette = fixture.card->palette();
        palette.setColor(QPalette::Window, QColor("#30c0c0"));
        fixture.card->setPalette(palette);
        QVERIFY(sameColor(pixel(fixture.grab(), 60, 40), QColor("#30c0c0")));

        // The effect follows the widget's roles as well.
        fixture.card->setBackgroundRole(QPalette::Base);
        palette.setColor(QPalette::Base, QColor("#808080"));
        fixture.card->setPalette(palette);
        QVERIFY(sameColor(pixel(fixture.grab(), 60, 40), QColor("#808080")));
    }

    void settersWithoutTheEffectDoNothing()
    {
        Fixture fixture(WidgetUtils::AllCorners);
        fixture.card->setGraphicsEffect(nullptr); // deletes the effect
        // The radius is read from the effect, so without one it is 0, and it must still be 0 after
        // setRadius(5) below.
        QCOMPARE(fixture.card->radius(), 0.0);
        fixture.card->setRadius(5);
        fixture.card->setBorderWidth(2);
        fixture.card->setBorderColor(Qt::red);
        QPalette palette = fixture.card->palette();
        palette.setColor(QPalette::Window, Qt::green);
        fixture.card->setPalette(palette);
        QCOMPARE(fixture.card->radius(), 0.0);
    }

    void effectKeepsValuesAndSkipsEqualOnes()
    {
        RoundedRectEffect effect(WidgetUtils::BottomLeft);
        QCOMPARE(effect.corners(), int(WidgetUtils::BottomLeft));
        QCOMPARE(effect.radius(), 10.0);
        QCOMPARE(effect.borderWidth(), 0.0);
        // An invalid colour stands for no explicit border colour, just as NoRole below stands for
        // no role chosen.
        QVERIFY(!effect.borderColor().isValid());
        QCOMPARE(effect.backgroundRole(), QPalette::NoRole);
        QCOMPARE(effect.borderRole(), QPalette::NoRole);
        effect.setRadius(10.0 + 1e-14);
        QCOMPARE(effect.radius(), 10.0);
        effect.setRadius(4);
        QCOMPARE(effect.radius(), 4.0);
    }

    void effectOnAGraphicsItem()
    {
        // A pixmap item is a pixmap source, taken in logical coordinates.
        QGraphicsScene scene(0, 0, 100, 100);
        QPixmap picture(60, 40);
        picture.fill(kContent);
        auto* item = scene.addPixmap(picture);
        // The picture now covers x from 20 to 79 and y from 20 to 59, so (50, 40) is near its
        // middle.
        item->setPos(20, 20);
        auto* effect = new RoundedRectEffect(WidgetUtils::AllCorners);
        // There is no widget here whose palette could be followed, so palette and role are handed
        // to the effect directly.
        QPalette palette;
        palette.setColor(QPalette::Window, kCard);
        effect->setPalette(palette);
        effect->setBackgroundRole(QPalette::Window);
        effect->setRadius(15);
        item->setGraphicsEffect(effect);

        QImage image(100, 100, QImage::Format_ARGB32);
        // The scene has no background brush, so this fill stays visible wherever the effect cuts
        // the picture away.
        image.fill(kBackdrop);
        QPainter painter(&image);
        // Equal source and target rectangles make scene coordinates the same as image pixels.
        scene.render(&painter, QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 100));
        painter.end();
        QVERIFY(sameColor(image.pixelColor(50, 40), kContent));
        QVERIFY(sameColor(image.pixelColor(21, 21), kBackdrop)); // clipped corner
    }
};

NUVV_TEST_MAIN(TestRoundedRect)
#include "tst_roundedrect.moc"
