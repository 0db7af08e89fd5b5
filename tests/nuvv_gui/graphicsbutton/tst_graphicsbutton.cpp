/*
 * Drives a GraphicsButton in a graphics scene with simulated mouse input and judges it by the
 * pixels it paints, the signals it sends and the size hints it returns. Tests that paint or click
 * go through ButtonFixture: it places the button, moves the pointer or holds the mouse to bring
 * about a situation, then grabs a fresh image and reads one pixel. Each state has its own colour,
 * so that pixel shows which state's entry was used. Tests of hints and checking mostly use a bare
 * button without a scene. The last part checks alignRect, which is plain geometry, and the
 * clipping of long text.
 */
#include "graphics/graphicsbutton.h"
#include "support/gui/graphicsscenefixture.h"
#include "testmain.h"
#include "widgets/alignrect.h"

#include <QLinearGradient>
#include <QSignalSpy>
#include <QTest>

using namespace GrabHelpers;
using NuvvTest::GraphicsSceneFixture;

namespace {

// The offset of 20 leaves free scene on the left and above, where the pointer can rest off the
// button and where overflowing paint would show. The item's own centre is (40, 15).
const QRectF kArea(20, 20, 80, 30);

// The index is a state number from 0 to 6 and is not checked, so a new state needs a new colour
// here. The colours must stay clearly different, or a test could not tell which entry was painted.
QColor stateColor(int state)
{
    static const QColor colors[] = {QColor("#c00000"), QColor("#00c000"), QColor("#0000c0"), QColor("#c0c000"),
                                    QColor("#00c0c0"), QColor("#c000c0"), QColor("#808080")};
    return colors[state];
}

// How the user or the program left the button before it is painted.
enum Situation { Idle, Hover, Disable, Press, Check, CheckHover, CheckDisable };

// The base class is built first, so its scene exists when the constructor adds the button. The
// scene then owns the button and deletes it; tests must not.
struct ButtonFixture : GraphicsSceneFixture
{
    GraphicsButton* button = new GraphicsButton;

    ButtonFixture()
    {
        scene.addItem(button);
        // Without a border, the size hints and the painted area depend on the background and
        // content alone. Tests that need a border set it themselves.
        button->setBorderWidth(0);
        button->setGeometry(kArea);
    }

    QPoint centre() const { return viewportPoint(button, button->rect().center()); }
    // Item point (-10, -10) is scene point (10, 10), because the button starts at (20, 20): off
    // the button but still in the scene.
    QPoint outside() const { return viewportPoint(button, {-10, -10}); }

    // Takes a point in item coordinates and grabs a new image on each call, so it shows the button
    // as it is now. The point goes through scene coordinates to a device pixel, since image pixels
    // need not match scene units.
    QColor paintedAt(const QPointF& itemPoint)
    {
        const QImage image = grab();
        const QPoint p = devicePixel(button->mapToScene(itemPoint));
        return pixel(image, p.x(), p.y());
    }
    QColor paintedCentre() { return paintedAt(button->rect().center()); }

    // Brings the button into one situation and leaves it there. It neither enables a disabled
    // button again nor releases a held mouse button, so on a reused fixture Disable, CheckDisable
    // and Press have to come last.
    void enter(Situation situation)
    {
        const bool checked = situation == Check || situation == CheckHover || situation == CheckDisable;
        // Checkable has to be set first, because setChecked(true) does nothing on a button that is
        // not checkable.
        button->setCheckable(checked);
        button->setChecked(checked);
        if (situation == Disable || situation == CheckDisable)
            button->setEnabled(false);
        // Starting outside makes the next move a real entry into the button, and keeps Idle, Check
        // and the disabled situations free of hovering.
        hover(outside());
        if (situation == Hover || situation == CheckHover || situation == Press)
            hover(centre());
        // The press is not followed by a release, so the button is still held down when it is
        // painted.
        if (situation == Press)
            press(centre());
    }
};

} // namespace

// Lets Situation be stored in a QVariant, which is how test data columns carry it. The macro
// specialises a template of the global namespace, so it has to stand outside the unnamed one.
Q_DECLARE_METATYPE(Situation)

class TestGraphicsButton : public QObject
{
    Q_OBJECT

private slots:
    // "entries" lists the states that get a colour, "state" is what the button must report and
    // "painted" is the entry whose colour must show. The last two differ when the current state
    // has no entry: hovering with entries 0 and 4 reports 1 but paints 0.
    void statesAndTheirFallBacks_data()
    {
        QTest::addColumn<Situation>("situation");
        QTest::addColumn<QList<int>>("entries");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("painted");
        const QList<int> all{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("normal") << Idle << all << 0 << 0;
        QTest::newRow("hovered") << Hover << all << 1 << 1;
        QTest::newRow("disabled") << Disable << all << 2 << 2;
        QTest::newRow("pressed") << Press << all << 3 << 3;
        QTest::newRow("checked") << Check << all << 4 << 4;
        QTest::newRow("checked and hovered") << CheckHover << all << 5 << 5;
        QTest::newRow("checked and disabled") << CheckDisable << all << 6 << 6;
        QTest::newRow("checked and hovered falls back to 0, never 4") << CheckHover << QList<int>{0, 4} << 5 << 0;
        QTest::newRow("entry 4 shows while checked") << Check << QList<int>{0, 4} << 4 << 4;
        QTest::newRow("entry 4 leaves unchecked alone") << Hover << QList<int>{0, 4} << 1 << 0;
        // State 6 has no entry here, and neither 2 (disabled) nor 4 (checked) stands in for it,
        // although both describe part of the situation.
        QTest::newRow("checked and disabled falls back to 0") << CheckDisable << QList<int>{0, 2, 4} << 6 << 0;
        QTest::newRow("state 0 only, pressed") << Press << QList<int>{0} << 3 << 0;
        QTest::newRow("state 0 only, disabled") << Disable << QList<int>{0} << 2 << 0;
    }

    void statesAndTheirFallBacks()
    {
        QFETCH(Situation, situation);
        QFETCH(QList<int>, entries);
        QFETCH(int, state);
        QFETCH(int, painted);
        ButtonFixture fixture;
        for (int entry : entries)
            fixture.button->setBackgroundColor(entry, stateColor(entry));
        fixture.enter(situation);
        // The state is compared before the pixel, so a failure tells a wrong state from a wrong
        // choice of colour.
        QCOMPARE(int(fixture.button->state()), state);
        QVERIFY(sameColor(fixture.paintedCentre(), stateColor(painted)));
    }

    void colourForAllStatesPaintsInEveryState()
    {
        ButtonFixture fixture;
        fixture.button->setBackgroundColor(stateColor(3));
        // The same fixture serves both rounds, so Press has to follow Hover: it leaves the mouse
        // button down.
        for (Situation situation : {Hover, Press}) {
            fixture.enter(situation);
            QVERIFY(sameColor(fixture.paintedCentre(), stateColor(3)));
        }
    }

    void colourAndGradientOfOneStateReplaceEachOther()
    {
        ButtonFixture fixture;
        // Both stops get the same colour, so the gradient is uniform and the centre pixel does not
        // depend on interpolation.
        QLinearGradient green(0, 0, 0, 30);
        green.setColorAt(0, stateColor(1));
        green.setColorAt(1, stateColor(1));
        fixture.button->setBackgroundColor(0, stateColor(0));
        fixture.button->setBackgroundGradient(0, green);
        QVERIFY(sameColor(fixture.paintedCentre(), stateColor(1)));
        fixture.button->setBackgroundColor(0, stateColor(2));
        QVERIFY(sameColor(fixture.paintedCentre(), stateColor(2)));
        // Puts the gradient back, so that the next call proves that a colour set without a state
        // also replaces the gradient of state 0.
        fixture.button->setBackgroundGradient(0, green);
        fixture.button->setBackgroundColor(stateColor(3));
        QVERIFY(sameColor(fixture.paintedCentre(), stateColor(3)));
    }

    void borderIsPaintedInTheStateColour()
    {
        ButtonFixture fixture;
        fixture.button->setBorderWidth(3);
        fixture.button->setCornerRadius(0);
        fixture.button->setBorderColor(stateColor(4));
        fixture.button->setBackgroundColor(stateColor(0));
        // The point lies halfway along the top edge of the 80 wide button. The centre, at (40,
        // 15), must still show the background.
        QVERIFY(sameColor(fixture.paintedAt({40, 3}), stateColor(4)));
        QVERIFY(sameColor(fixture.paintedCentre(), stateColor(0)));
    }

    void flatButtonPaintsNoBackground()
    {
        ButtonFixture fixture;
        fixture.button->setBackgroundColor(stateColor(0));
        fixture.button->setFlat(true);
        // The background colour is still set, yet the scene's backdrop has to show through the
        // centre.
        QVERIFY(sameColor(fixture.paintedCentre(), GraphicsSceneFixture::backdrop()));
    }

    void clickOrder_data()
    {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QStringList>("expected");
        // Here "clicked" comes before "released", whereas QAbstractButton sends released first.
        // Code that moves between the two kinds of button can depend on this order.
        QTest::newRow("plain") << false << QStringList{"pressed", "clicked false", "released"};
        QTest::newRow("checkable") << true
                                   << QStringList{"pressed", "toggled true", "clicked true", "released"};
    }

    void clickOrder()
    {
        QFETCH(bool, checkable);
        QFETCH(QStringList, expected);
        ButtonFixture fixture;
        fixture.button->setCheckable(checkable);
        // All four handlers append to one list, because separate spies would count the signals but
        // lose their order.
        QStringList seen;
        const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
        connect(fixture.button, &GraphicsButton::pressed, this, [&] { seen << "pressed"; });
        connect(fixture.button, &GraphicsButton::released, this, [&] { seen << "released"; });
        connect(fixture.button, &GraphicsButton::toggled, this, [&](bool on) { seen << "toggled " + flag(on); });
        connect(fixture.button, &GraphicsButton::clicked, this, [&](bool on) { seen << "clicked " + flag(on); });
        fixture.click(fixture.centre());
        QCOMPARE(seen, expected);
        // The button starts unchecked, so one click leaves a checkable button checked and a plain
        // one unchecked.
        QCOMPARE(fixture.button->isChecked(), checkable);
    }

    void releaseOutsideStillClicks()
    {
        ButtonFixture fixture;
        QSignalSpy clicked(fixture.button, &GraphicsButton::clicked);
        fixture.press(fixture.centre());
        // The scene keeps sending mouse events to the item that took the press, so the button gets
        // the release even at (-10, -10). It counts as a click there too, unlike with
        // QAbstractButton.
        fixture.drag(fixture.outside());
        fixture.release(fixture.outside());
        QCOMPARE(clicked.count(), 1);
    }

    void hoverEmitsHovered()
    {
        ButtonFixture fixture;
        QSignalSpy hovered(fixture.button, &GraphicsButton::hovered);
        fixture.hover(fixture.outside());
        fixture.hover(fixture.centre());
        // Counted before the pointer leaves, so this covers the entry alone.
        QCOMPARE(hovered.count(), 1);
        QCOMPARE(int(fixture.button->state()), int(GraphicsButton::Hovered));
        fixture.hover(fixture.outside());
        QCOMPARE(int(fixture.button->state()), int(GraphicsButton::Normal));
    }

    void setCheckedActsOnlyOnCheckableButtons()
    {
        GraphicsButton button;
        QSignalSpy toggled(&button, &GraphicsButton::toggled);
        QSignalSpy clicked(&button, &GraphicsButton::clicked);
        button.setChecked(true);
        QVERIFY(!button.isChecked());
        QCOMPARE(toggled.count(), 0);
        button.setCheckable(true);
        button.setChecked(true);
        // Repeating the same value must not send toggled again, so the count below stays at 1.
        button.setChecked(true);
        QVERIFY(button.isChecked());
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled.first().first().toBool(), true);
        // A change made by the program reports toggled but not clicked, which is kept for the
        // user's clicks.
        QCOMPARE(clicked.count(), 0);
    }

    void emptyTextHintsAtLeastTheSmallestButton()
    {
        GraphicsButton button;
        button.setContentsMargins(3, 4, 5, 6);
        button.setBorderWidth(2);
        const QSizeF hint = button.effectiveSizeHint(Qt::PreferredSize);
        // An empty button asks for 75 x 23 plus margins and a border on both sides: 75 + 3 + 5 + 2
        // * 2 = 87 wide and 23 + 4 + 6 + 2 * 2 = 37 high. The minimum is the same, while the
        // maximum stays 1000 x 1000 whatever the margins.
        QCOMPARE(hint, QSizeF(75 + 3 + 5 + 4, 23 + 4 + 6 + 4));
        QCOMPARE(button.effectiveSizeHint(Qt::MinimumSize), hint);
        QCOMPARE(button.effectiveSizeHint(Qt::MaximumSize), QSizeF(1000, 1000));
    }

    void fontChangeRenewsTheHint()
    {
        ButtonFixture fixture;
        GraphicsButton* button = fixture.button;
        button->setBorderWidth(1);
        button->setText(QStringLiteral("Play the voice message again"));
        // Fonts change by events once the scene has polished the button.
        QCoreApplication::processEvents();
        // Reading the hint here also fills the cache that QGraphicsLayoutItem keeps, so the second
        // reading changes only if the new font made the button drop it.
        const qreal before = button->effectiveSizeHint(Qt::PreferredSize).width();
        QFont larger = button->font();
        // Needs a font sized in points: for one sized in pixels pointSizeF() is -1.
        larger.setPointSizeF(larger.pointSizeF() * 2);
        button->setFont(larger);
        const qreal after = button->effectiveSizeHint(Qt::PreferredSize).width();
        QCOMPARE(after, QFontMetricsF(larger).size(Qt::TextSingleLine, button->text()).width() + 2 * 1);
        QVERIFY(after > before);
    }

    void sizeHintAddsTheIconArea_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("horizontal");
        QTest::newRow("above") << int(GraphicsButton::IconAbove) << false;
        QTest::newRow("left") << int(GraphicsButton::IconLeft) << true;
        QTest::newRow("right") << int(GraphicsButton::IconRight) << true;
        QTest::newRow("below") << int(GraphicsButton::IconBelow) << false;
    }

    void sizeHintAddsTheIconArea()
    {
        QFETCH(int, position);
        QFETCH(bool, horizontal);
        GraphicsButton button;
        button.setBorderWidth(0);
        button.setSpacing(6);
        button.setIconSize({30, 40});
        button.setIconPosition(GraphicsButton::IconPosition(position));
        // Icon size and spacing are already set, so the later difference comes from the icon
        // alone. If the text asks for 75 x 23, an icon at the side gives 75 + 6 + 30 = 111 by 40,
        // and one above or below gives 75 by 23 + 6 + 40 = 69.
        const QSizeF textOnly = button.effectiveSizeHint(Qt::PreferredSize);
        QPixmap picture(30, 40);
        picture.fill(Qt::red);
        button.setIcon(QIcon(picture));
        const QSizeF withIcon = button.effectiveSizeHint(Qt::PreferredSize);
        if (horizontal)
            QCOMPARE(withIcon, QSizeF(textOnly.width() + 6 + 30, qMax(textOnly.height(), 40.0)));
        else
            QCOMPARE(withIcon, QSizeF(qMax(textOnly.width(), 30.0), textOnly.height() + 6 + 40));
    }

    void iconBelowPutsTheTextAboveTheSecondaryText()
    {
        GraphicsSceneFixture fixture(QSize(200, 160));
        auto* button = new GraphicsButton;
        fixture.scene.addItem(button);
        button->setBorderWidth(0);
        button->setIconPosition(GraphicsButton::IconBelow);
        button->setText(QStringLiteral("5"));
        button->setSecondaryText(QStringLiteral("JKL"));
        button->setTextColor(stateColor(0));
        button->setSecondaryTextColor(stateColor(1));
        button->setGeometry(10, 10, 100, 100);
        const QImage image = fixture.grab();
        // Gives the average row of the pixels close to a colour; a smaller row is higher up. The
        // tolerance of 40 takes in glyph edges that are blended with the background.
        const auto meanRow = [&](const QColor& color) {
            qint64 sum = 0;
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (sameColor(image.pixelColor(x, y), color, 40)) {
                        sum += y;
                        ++count;
                    }
            // With no matching pixel the result is -1, so a text that was not painted fails the
            // checks for > 0 instead of passing as the higher one.
            return count ? double(sum) / count : -1.0;
        };
        const double text = meanRow(stateColor(0));
        const double secondary = meanRow(stateColor(1));
        QVERIFY(text > 0);
        QVERIFY(secondary > 0);
        QVERIFY2(text < secondary, qPrintable(QStringLiteral("text row %1, secondary row %2").arg(text).arg(secondary)));
    }

    void iconIsPaintedAndANullIconIsHarmless()
    {
        ButtonFixture fixture;
        fixture.button->setBackgroundColor(stateColor(0));
        QPixmap picture(24, 24);
        picture.fill(stateColor(5));
        fixture.button->setIcon(QIcon(picture));
        const QImage image = fixture.grab();
        QVERIFY(countColor(image, stateColor(5)) > 0);
        fixture.button->setIcon(QIcon());
        // A null icon for a single state must be accepted as well, and the button must paint its
        // plain background afterwards.
        fixture.button->setIcon(2, QIcon());
        QVERIFY(sameColor(fixture.paintedCentre(), stateColor(0)));
        QCOMPARE(countColor(fixture.grab(), stateColor(5)), 0);
    }

    void alignRectPlacesByFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QPointF>("topLeft");
        // A 20 x 10 rectangle inside (0, 0, 100, 50).
        QTest::newRow("centre") << int(Qt::AlignCenter) << QPointF(40, 20);
        QTest::newRow("left, vertically centred") << int(Qt::AlignLeft | Qt::AlignVCenter) << QPointF(0, 20);
        // Without a vertical flag the rectangle is still centred in height: x = (100 - 20) / 2 =
        // 40 and y = (50 - 10) / 2 = 20.
        QTest::newRow("horizontal centring alone centres both ways") << int(Qt::AlignHCenter) << QPointF(40, 20);
        QTest::newRow("top edge wins over centring") << int(Qt::AlignTop | Qt::AlignHCenter) << QPointF(40, 0);
        QTest::newRow("bottom right") << int(Qt::AlignBottom | Qt::AlignRight) << QPointF(80, 40);
        QTest::newRow("no flags") << 0 << QPointF(5, 5);
    }

    void alignRectPlacesByFlags()
    {
        QFETCH(int, flags);
        QFETCH(QPointF, topLeft);
        // Starts at (5, 5), a position no flag leads to, so a coordinate that alignRect left alone
        // is noticed. Without flags it has to stay there.
        QRectF inner(5, 5, 20, 10);
        alignRect(Qt::Alignment(flags), QRectF(0, 0, 100, 50), &inner);
        QCOMPARE(inner, QRectF(topLeft, QSizeF(20, 10)));
    }

    void longTextIsClippedToTheButton()
    {
        ButtonFixture fixture;
        fixture.button->setTextColor(stateColor(0));
        fixture.button->setText(QString(100000, QLatin1Char('W')));
        const QImage image = fixture.grab();
        // Scene x 15 is 5 units left of the button's edge at 20. Text colour anywhere in the strip
        // up to there means that the text ran out of the button.
        QCOMPARE(countColor(image, stateColor(0), QRect(0, 0, fixture.devicePixel({15, 0}).x(), image.height()), 60), 0);
    }
};

NUVV_TEST_MAIN(TestGraphicsButton)
#include "tst_graphicsbutton.moc"
