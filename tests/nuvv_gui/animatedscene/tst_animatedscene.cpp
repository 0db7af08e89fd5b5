/*
 * Drives an AnimatedScene through its setters and through simulated mouse input in a real view,
 * then checks texts, item positions, visibility and signals. The test functions build their own
 * ShownScene, so no scene state passes from one to the next; the application's layout direction is
 * shared and is set back before every test. A typical run sets totals and deltas, inspects the
 * pile and its bubble, clicks one of them, waits on a signal spy for the finished signal and reads
 * the total and delta again. The spy has to exist before the click, because a collect may end
 * quickly.
 */
#include "testmain.h"

#include "screenshots.h"

#include "earnings/animatedscene.h"
#include "graphics/graphicscombinedtextitem.h"

#include "backend/feather.h"

#include <QGraphicsItemGroup>
#include <QGraphicsSvgItem>
#include <QGraphicsView>
#include <QLocale>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

// View and scene share this width, so the expected centres are plain fractions of it: 80 and 240
// for two piles, 160 for one.
constexpr int kWidth = 320;

// The scene in a frameless view of fixed width, as the main window's column shows it.
struct ShownScene
{
    // Makes scene and viewport coordinates line up: without frame, scroll bars or centring,
    // nothing shifts the scene inside the view.
    ShownScene()
    {
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setScene(&scene);
        scene.setSceneWidth(kWidth);
        scene.setTextColor(Qt::black);
        // Short durations keep the tests quick; collect() replaces the first one with its own
        // value.
        scene.setAnimationDuration(60);
        scene.setMinimizeDuration(30);
        // The height is rounded up, so a fractional scene height such as 200.3 gives 201 pixels
        // and the last row is not cut off. With the view as context object, the connection ends
        // when the view is destroyed.
        QObject::connect(&scene, &AnimatedScene::sceneSizeChanged, &view,
                         [this] { view.setFixedSize(kWidth, int(std::ceil(scene.sceneRect().height()))); });
        // The setters above ran before the connection existed, so the first size has to be applied
        // by hand.
        view.setFixedSize(kWidth, int(std::ceil(scene.sceneRect().height())));
        view.show();
    }

    // Rounds to whole pixels, which is enough for hitting an item but not for comparing positions.
    QPoint viewPoint(const QPointF& scenePoint) const { return view.mapFromScene(scenePoint); }
    // The children's rectangle is in the group's own coordinates; mapping it through the group
    // makes the result follow a pile that slides.
    static QRectF pileRect(const QGraphicsItemGroup* pile) { return pile->mapRectToScene(pile->childrenBoundingRect()); }

    // Mouse events go to the viewport, not to the view itself, since the viewport is the widget
    // that receives them and mapFromScene() answers in its coordinates.
    void click(const QPointF& scenePoint)
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, viewPoint(scenePoint));
    }

    // Declared before the view so that it is destroyed after it: the view never outlives the scene
    // it shows.
    AnimatedScene scene;
    QGraphicsView view;
};

// The coin stacks of a pile, most significant digit first: coins per stack and coin size.
QList<QPair<int, int>> stacks(const QGraphicsItemGroup* pile)
{
    // Coins of one stack share a z value. QMap sorts its keys upwards, so the negated z puts the
    // highest first: z 3 becomes -3 and comes ahead of -2.
    QMap<qreal, QPair<int, int>> byPlace;
    const QList<QGraphicsItem*> coins = pile->childItems();
    for (const QGraphicsItem* coin : coins) {
        // A new key starts as the pair 0, 0, so counting needs no special case for the first coin.
        // A digit of zero has no coins and therefore no entry.
        QPair<int, int>& stack = byPlace[-coin->zValue()];
        ++stack.first;
        // The drawn size is the item's own width times the horizontal scale in its transform. The
        // last coin read sets the size for the whole stack.
        stack.second = qRound(coin->transform().m11() * coin->boundingRect().width());
    }
    return byPlace.values();
}

bool waitIdle(QSignalSpy& finished)
{
    // The count is checked first because wait() only notices a further emission: if the signal
    // came during the click, waiting would run the full five seconds and return false.
    return finished.count() > 0 || finished.wait(5000);
}

} // namespace

// Qt Test runs the private slots as tests, taking the rows from the slot of the same name ending
// in _data. initTestCase() runs once, init() before each test and each row.
class TestAnimatedScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected texts, such as "+12,345,678,901" and "9.50", depend on this locale's
        // separators. A failure here keeps the other tests from running.
        QCOMPARE(QLocale::system().name(), QStringLiteral("en_US"));
    }

    void init()
    {
        // layout() switches the whole application to right to left; resetting here works even if
        // that test stops halfway.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Before the first delta the piles are null pointers, not hidden items. Once built they stay
    // and are only hidden, which is why later tests call isVisible() on them. A delta of -1 means
    // none was reported.
    void beforeAnyUpdate()
    {
        ShownScene shown;
        QCOMPARE(shown.scene.objectName(), QStringLiteral("AnimatedScene"));
        QCOMPARE(shown.scene.earningsTotalItem()->firstText(), QStringLiteral("N/A"));
        QCOMPARE(shown.scene.networkTotalItem()->firstText(), QStringLiteral("N/A"));
        QVERIFY(!shown.scene.coinPile());
        QVERIFY(!shown.scene.peoplePile());
        QVERIFY(!shown.scene.earningsBubble()->isVisible());
        QVERIFY(!shown.scene.networkBubble()->isVisible());
        QCOMPARE(shown.scene.earningsDelta(), -1.0);
        QCOMPARE(shown.scene.networkDelta(), -1);
        QVERIFY(shown.scene.sceneRect().height() > 0);
    }

    void coinStacks_data()
    {
        QTest::addColumn<double>("delta");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QList<QPair<int, int>>>("expected");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        using Stacks = QList<QPair<int, int>>;
        // At four decimals the digits are 0, 0, 1, 2, 5. The zeros give no stack, the last digit
        // has coins of size 16, and each place to the left adds 2: 16, 18, 20. The bubble puts the
        // decimals after the second into its second text.
        QTest::newRow("five digits") << 0.0125 << 4 << Stacks{{1, 20}, {2, 18}, {5, 16}} << "+0.01" << "25";
        // 12345678901 keeps 2345678901: nine stacks and a gap.
        QTest::newRow("last ten digits") << 12345678901.0 << 0 << Stacks{{2, 34}, {3, 32}, {4, 30}, {5, 28},
                                                                       {6, 26}, {7, 24}, {8, 22}, {9, 20}, {1, 16}}
                                         << "+12,345,678,901" << "";
        QTest::newRow("whole coins") << 3.0 << 0 << Stacks{{3, 16}} << "+3" << "";
    }

    void coinStacks()
    {
        QFETCH(double, delta);
        QFETCH(int, precision);
        ShownScene shown;
        shown.scene.setEarningsDelta(delta, precision);
        QGraphicsItemGroup* pile = shown.scene.coinPile();
        QVERIFY(pile);
        QVERIFY(pile->isVisible());
        // QTEST looks up the column by name and needs the actual value to have exactly the
        // column's type.
        QTEST(stacks(pile), "expected");
        QTEST(shown.scene.earningsBubble()->firstText(), "first");
        QTEST(shown.scene.earningsBubble()->secondText(), "second");
        QVERIFY(shown.scene.earningsBubble()->isVisible());
        QCOMPARE(shown.scene.earningsDelta(), delta);
        // The pile's top is at its group's origin; the bubble overlaps its bottom by 6.
        QCOMPARE(pile->childrenBoundingRect().top(), 0.0);
        QCOMPARE(shown.scene.earningsBubble()->y(), ShownScene::pileRect(pile).bottom() - 6);
    }

    // Each stack's coins climb by 6 and share the stack's place; stacks run left to right.
    void coinPlaces()
    {
        ShownScene shown;
        shown.scene.setEarningsDelta(0.0125, 4);
        QMap<qreal, QList<QPointF>> byPlace;
        const QList<QGraphicsItem*> coins = shown.scene.coinPile()->childItems();
        for (const QGraphicsItem* coin : coins)
            byPlace[-coin->zValue()].append(coin->pos());
        // Starts below any valid place, so a first stack at x = 0 still passes the comparison.
        qreal lastX = -1;
        for (QList<QPointF> places : byPlace) {
            // Works on a copy, as sorting changes the list. Since y grows downwards, descending
            // order puts the bottom coin first, and each later coin must lie 6 higher.
            std::sort(places.begin(), places.end(), [](auto a, auto b) { return a.y() > b.y(); });
            for (int j = 1; j < places.size(); ++j) {
                QCOMPARE(places.at(j).x(), places.first().x());
                QCOMPARE(places.at(j - 1).y() - places.at(j).y(), 6.0);
            }
            QVERIFY(places.first().x() > lastX);
            lastX = places.first().x();
        }
    }

    void peoplePile_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("persons");
        QTest::newRow("13") << 13 << 13;
        // The pile stops at 54 persons, nine full rows of six, while the delta and the bubble keep
        // the full number.
        QTest::newRow("100") << 100 << 54;
        QTest::newRow("largest int") << std::numeric_limits<int>::max() << 54;
        QTest::newRow("one") << 1 << 1;
    }

    void peoplePile()
    {
        QFETCH(int, delta);
        ShownScene shown;
        shown.scene.setNetworkDelta(delta, 0);
        QVERIFY(shown.scene.peoplePile());
        // The cast gives the value the int type of the "persons" column, whatever type size() has.
        QTEST(int(shown.scene.peoplePile()->childItems().size()), "persons");
        QCOMPARE(shown.scene.networkDelta(), delta);
        QVERIFY(shown.scene.networkBubble()->isVisible());
        QCOMPARE(shown.scene.networkBubble()->firstText(), QLocale::system().toString(delta).prepend('+'));
    }

    // Rows of six from the bottom, the middle row running back.
    void peopleRows()
    {
        ShownScene shown;
        shown.scene.setNetworkDelta(13, 0);
        // Persons are 24 wide but only 14.4 apart, so neighbours overlap.
        const qreal step = 24 * 0.6;
        QMap<int, QPointF> byOrder;
        const QList<QGraphicsItem*> people = shown.scene.peoplePile()->childItems();
        for (const QGraphicsItem* person : people) {
            // The z value serves as the person's index in drawing order. Two persons with the same
            // z would collapse into one entry, which the size check below would catch.
            byOrder.insert(int(person->zValue()), person->pos());
            QCOMPARE(qRound(person->transform().m11() * person->boundingRect().width()), 24);
        }
        QCOMPARE(byOrder.size(), 13);
        for (int i = 0; i < 13; ++i) {
            const int row = i / 6;
            // Persons 0 to 5 fill columns 0 to 5, 6 to 11 go from column 5 back to 0, and person
            // 12 starts the top row at column 0. The rows lie at y = 12, 6 and 0.
            const int column = row == 1 ? 5 - i % 6 : i % 6;
            QCOMPARE(byOrder.value(i), QPointF(column * step, (2 - row) * 6));
        }
    }

    // -1 is no report: the pile goes, the last delta stays. 0 also sets the last delta.
    void noDelta_data()
    {
        // One double column serves both sides; the network rows are cast to int before use.
        QTest::addColumn<bool>("network");
        QTest::addColumn<double>("delta");
        QTest::addColumn<double>("lastDelta");
        QTest::newRow("earnings -1") << false << -1.0 << 0.5;
        QTest::newRow("earnings 0") << false << 0.0 << 0.0;
        QTest::newRow("earnings NaN") << false << std::nan("") << 0.5;
        QTest::newRow("earnings infinite") << false << std::numeric_limits<double>::infinity() << 0.5;
        QTest::newRow("network -1") << true << -1.0 << 5.0;
        QTest::newRow("network 0") << true << 0.0 << 0.0;
    }

    void noDelta()
    {
        QFETCH(bool, network);
        QFETCH(double, delta);
        QFETCH(double, lastDelta);
        ShownScene shown;
        shown.scene.setEarningsTotal(10, 2);
        shown.scene.setNetworkTotal(7, 0);
        if (network) {
            // A real delta comes first, so that a pile exists to be hidden and there is a last
            // delta to keep.
            shown.scene.setNetworkDelta(5, 0);
            shown.scene.setNetworkDelta(int(delta), 0);
            QVERIFY(!shown.scene.peoplePile()->isVisible());
            QVERIFY(!shown.scene.networkBubble()->isVisible());
            QCOMPARE(double(shown.scene.networkDelta()), lastDelta);
            QCOMPARE(shown.scene.networkTotalItem()->firstText(), QStringLiteral("7"));
        } else {
            shown.scene.setEarningsDelta(0.5, 4);
            // While a delta is pending, the total is shown without it: 10 - 0.5 = 9.50. Once the
            // delta goes, the full 10.00 returns.
            QCOMPARE(shown.scene.earningsTotalItem()->firstText(), QStringLiteral("9.50"));
            shown.scene.setEarningsDelta(delta, 4);
            QVERIFY(!shown.scene.coinPile()->isVisible());
            QVERIFY(!shown.scene.earningsBubble()->isVisible());
            QCOMPARE(shown.scene.earningsDelta(), lastDelta);
            QCOMPARE(shown.scene.earningsTotalItem()->firstText(), QStringLiteral("10.00"));
        }
    }

    // Amounts that are no number show as text and build no pile; a huge one at most ten stacks.
    void badAmounts_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("NaN") << std::nan("");
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
        QTest::newRow("huge") << 1e300;
    }

    void badAmounts()
    {
        QFETCH(double, value);
        ShownScene shown;
        shown.scene.setEarningsTotal(value, 2);
        shown.scene.setEarningsDelta(value, 4);
        QVERIFY(!shown.scene.earningsTotalItem()->firstText().isEmpty());
        if (std::isfinite(value)) {
            QVERIFY(shown.scene.coinPile());
            QVERIFY(stacks(shown.scene.coinPile()).size() <= 10);
            // Its last ten digits are zeros: no coin, but the bubble still collects.
            QSignalSpy finished(&shown.scene, &AnimatedScene::earningsDeltaAnimationFinished);
            // The bubble is clicked because a pile without coins has no area to hit.
            shown.click(shown.scene.earningsBubble()->sceneBoundingRect().center());
            QVERIFY(waitIdle(finished));
            QCOMPARE(shown.scene.earningsDelta(), 0.0);
        } else {
            QVERIFY(!shown.scene.coinPile());
            QCOMPARE(shown.scene.earningsTotalItem()->firstText(), QStringLiteral("N/A"));
        }
        // Rendering the view makes the items paint with these values too, beyond what the getters
        // show.
        shown.view.grab();
    }

    void layout_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    // Both piles: a quarter and three quarters, bottoms in line. One pile: the middle.
    void layout()
    {
        QFETCH(bool, rightToLeft);
        // Set before the scene is built, so the scene is laid out in this direction from the
        // start.
        QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        ShownScene shown;
        shown.scene.setEarningsTotal(47.1234, 2);
        shown.scene.setNetworkTotal(120, 0);
        shown.scene.setEarningsDelta(0.0125, 4);
        QCOMPARE(ShownScene::pileRect(shown.scene.coinPile()).center().x(), kWidth * 0.5);
        shown.scene.setNetworkDelta(13, 0);
        const QRectF coins = ShownScene::pileRect(shown.scene.coinPile());
        const QRectF people = ShownScene::pileRect(shown.scene.peoplePile());
        // Reading direction swaps the sides: earnings sit at 80 and network at 240 from left to
        // right, the other way round from right to left.
        const qreal earningsShare = rightToLeft ? 0.75 : 0.25;
        QCOMPARE(coins.center().x(), kWidth * earningsShare);
        QCOMPARE(people.center().x(), kWidth * (1 - earningsShare));
        QCOMPARE(coins.bottom(), people.bottom());
        const GraphicsCombinedTextItem* bubble = shown.scene.earningsBubble();
        QCOMPARE(bubble->x() + bubble->boundingRect().width() / 2, kWidth * earningsShare);
        // The headers sit over their piles.
        const QGraphicsItem* header = shown.scene.earningsTotalItem()->parentItem();
        const QRectF earningsHeader = header->mapRectToScene(header->childrenBoundingRect());
        QVERIFY(qAbs(earningsHeader.center().x() - kWidth * earningsShare) < 1);
        // The coin stands before the total in the reading direction.
        const QRectF coinIcon = shown.scene.coinIcon()->sceneBoundingRect();
        const QRectF total = shown.scene.earningsTotalItem()->sceneBoundingRect();
        QVERIFY(rightToLeft ? coinIcon.left() > total.right() : coinIcon.right() < total.left());
        QCOMPARE(qRound(coinIcon.width()), 22);
        // Everything fits the scene's height.
        QVERIFY(shown.scene.sceneRect().bottom() >= ShownScene::pileRect(shown.scene.coinPile()).bottom());
        QVERIFY(shown.scene.sceneRect().bottom() >= bubble->sceneBoundingRect().bottom() - 1);
        if (!rightToLeft)
            QVERIFY(!NuvvTest::saveScreenshot(&shown.view, QStringLiteral("animated-scene-both-piles")).isEmpty());

        // Without the network pile the coins slide back to the middle.
        shown.scene.setNetworkDelta(0, 0);
        // The slide is animated, so the position is polled until it matches instead of being
        // compared once.
        QTRY_COMPARE(ShownScene::pileRect(shown.scene.coinPile()).center().x(), kWidth * 0.5);
    }

    void pressAndReleaseOutside()
    {
        ShownScene shown;
        shown.scene.setEarningsDelta(0.75, 4);
        QGraphicsItemGroup* pile = shown.scene.coinPile();
        const QPoint onPile = shown.viewPoint(ShownScene::pileRect(pile).center());
        QTest::mousePress(shown.view.viewport(), Qt::LeftButton, {}, onPile);
        // Pressing shrinks the items through scale(), which is separate from the transform that
        // gives a coin its size, so releasing can restore it to exactly 1.
        QCOMPARE(pile->childItems().first()->scale(), 0.5);
        QCOMPARE(shown.scene.earningsBubble()->scale(), 0.75);
        // The corner lies off the pile, so this release cancels the press: nothing is collected
        // and the delta stays.
        QTest::mouseRelease(shown.view.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(pile->childItems().first()->scale(), 1.0);
        QCOMPARE(shown.scene.earningsBubble()->scale(), 1.0);
        QVERIFY(pile->isVisible());
        QCOMPARE(shown.scene.earningsDelta(), 0.75);
    }

    // Durations down to -1 still end the collect; the total counts up to the stored one.
    void collect_data()
    {
        QTest::addColumn<int>("duration");
        QTest::newRow("default length") << 1000;
        QTest::newRow("short") << 60;
        QTest::newRow("one") << 1;
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -1;
    }

    void collect()
    {
        QFETCH(int, duration);
        ShownScene shown;
        // Replaces the 60 set by ShownScene, before any animation has started.
        shown.scene.setAnimationDuration(duration);
        shown.scene.setEarningsTotal(10, 2);
        shown.scene.setEarningsDelta(0.75, 4);
        QCOMPARE(shown.scene.earningsTotalItem()->firstText(), QStringLiteral("9.25"));
        QSignalSpy finished(&shown.scene, &AnimatedScene::earningsDeltaAnimationFinished);
        // Counted with pile and bubble already built, so an equal count at the end shows that the
        // temporary flying items are gone.
        const int itemsBefore = shown.scene.items().size();
        shown.click(ShownScene::pileRect(shown.scene.coinPile()).center());
        QVERIFY(!shown.scene.coinPile()->isVisible());
        QVERIFY(!shown.scene.earningsBubble()->isVisible());
        // Shorter animations may be over before these lines run, so the state in flight is checked
        // only for the longer ones.
        if (duration >= 60) {
            // Coins fly loose and a copy of the bubble counts down.
            QCOMPARE(finished.count(), 0);
            QVERIFY(shown.scene.items().size() > itemsBefore);
            // Arriving while it collects, a delta changes nothing on screen.
            shown.scene.setEarningsDelta(2.5, 4);
            QVERIFY(!shown.scene.coinPile()->isVisible());
            QVERIFY(!shown.scene.earningsBubble()->isVisible());
        }
        QVERIFY(waitIdle(finished));
        // Leaves time for a wrongly repeated signal to arrive before the count is compared with 1.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(shown.scene.earningsDelta(), 0.0);
        QCOMPARE(shown.scene.earningsTotalItem()->firstText(), QStringLiteral("10.00"));
        QCOMPARE(shown.scene.earningsBubble()->value(), 0.0);
        // Carries out pending deleteLater() calls, so that objects waiting for deletion are not
        // counted as leftovers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(shown.scene.items().size(), itemsBefore);
    }

    // The bubble belongs to its pile: a click on it collects too.
    void clickOnBubbleCollects()
    {
        ShownScene shown;
        shown.scene.setNetworkTotal(10, 0);
        shown.scene.setNetworkDelta(3, 0);
        QCOMPARE(shown.scene.networkTotalItem()->firstText(), QStringLiteral("7"));
        QSignalSpy finished(&shown.scene, &AnimatedScene::networkDeltaAnimationFinished);
        shown.click(shown.scene.networkBubble()->sceneBoundingRect().center());
        QVERIFY(waitIdle(finished));
        QCOMPARE(shown.scene.networkTotalItem()->firstText(), QStringLiteral("10"));
        QCOMPARE(shown.scene.networkDelta(), 0);
    }

    // A total the service has not told counts up from 0, not from its "N/A" marker.
    void collectWithoutTotal()
    {
        ShownScene shown;
        shown.scene.setNetworkDelta(4, 0);
        QCOMPARE(shown.scene.networkTotalItem()->firstText(), QStringLiteral("N/A"));
        QSignalSpy finished(&shown.scene, &AnimatedScene::networkDeltaAnimationFinished);
        shown.click(ShownScene::pileRect(shown.scene.peoplePile()).center());
        QVERIFY(waitIdle(finished));
        QCOMPARE(shown.scene.networkTotalItem()->firstText(), QStringLiteral("4"));
        QCOMPARE(shown.scene.networkDelta(), 0);
    }

    // One side collected while the other shows its pile: that one slides to the middle.
    void collectOneOfTwo()
    {
        ShownScene shown;
        shown.scene.setEarningsDelta(0.75, 4);
        shown.scene.setNetworkDelta(6, 0);
        QSignalSpy finished(&shown.scene, &AnimatedScene::networkDeltaAnimationFinished);
        shown.click(ShownScene::pileRect(shown.scene.peoplePile()).center());
        QVERIFY(waitIdle(finished));
        // Collecting the network side must leave the earnings delta as it was.
        QCOMPARE(shown.scene.earningsDelta(), 0.75);
        QTRY_COMPARE(ShownScene::pileRect(shown.scene.coinPile()).center().x(), kWidth * 0.5);
    }

    // Every change of the scene's height is announced with the new height.
    void sceneSizeFollowsHeight()
    {
        ShownScene shown;
        QList<qreal> changed;
        QList<qreal> announced;
        qreal last = shown.scene.sceneRect().height();
        connect(&shown.scene, &QGraphicsScene::sceneRectChanged, this, [&](const QRectF& rect) {
            // The rectangle may change without its height changing; only differing heights are
            // recorded, each compared with the one before.
            if (!qFuzzyCompare(rect.height(), last))
                changed.append(rect.height());
            last = rect.height();
        });
        connect(&shown.scene, &AnimatedScene::sceneSizeChanged, this,
                [&] { announced.append(shown.scene.sceneRect().height()); });
        QSignalSpy finished(&shown.scene, &AnimatedScene::earningsDeltaAnimationFinished);
        shown.scene.setEarningsDelta(0.0125, 4);
        shown.scene.setNetworkDelta(30, 0);
        // Hides the pile of 30 again, so the height changes in both directions before the collect
        // and the reset.
        shown.scene.setNetworkDelta(-1, 0);
        QTest::qWait(100);
        shown.click(ShownScene::pileRect(shown.scene.coinPile()).center());
        QVERIFY(waitIdle(finished));
        QTest::qWait(100);
        shown.scene.reset();
        // Without enough recorded changes the loop below would pass having checked little or
        // nothing.
        QVERIFY(changed.size() >= 3);
        for (qreal height : qAsConst(changed))
            QVERIFY2(announced.contains(height), qPrintable(QString::number(height)));
        // The last announcement must come after the last change, or a view sized from it would
        // keep an old height.
        QCOMPARE(announced.last(), shown.scene.sceneRect().height());
    }

    void featherAndReset()
    {
        ShownScene shown;
        const Backend::Feather level(QStringLiteral("LEVEL03"));
        shown.scene.setFeather(level);
        QCOMPARE(shown.scene.featherItem()->pixmap().size(), level.pixmap(4).size());
        QVERIFY(!shown.scene.featherItem()->toolTip().isEmpty());
        shown.scene.setEarningsTotal(5, 2);
        shown.scene.setEarningsDelta(1, 4);
        shown.scene.setNetworkDelta(3, 0);
        // Unlike a new scene, a reset one keeps its pile objects, hidden, and shows totals of zero
        // instead of "N/A". The deltas do return to the initial -1.
        shown.scene.reset();
        QVERIFY(!shown.scene.coinPile()->isVisible());
        QVERIFY(!shown.scene.peoplePile()->isVisible());
        QCOMPARE(shown.scene.earningsDelta(), -1.0);
        QCOMPARE(shown.scene.networkDelta(), -1);
        QCOMPARE(shown.scene.earningsTotalItem()->firstText(), QStringLiteral("0.00"));
        QCOMPARE(shown.scene.networkTotalItem()->firstText(), QStringLiteral("0"));
    }
};

// The class with Q_OBJECT lives in a source file, so its generated meta-object code has to be
// included below for the slots to be found.
NUVV_TEST_MAIN(TestAnimatedScene)
#include "tst_animatedscene.moc"
