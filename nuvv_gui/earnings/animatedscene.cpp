/*
 * Draws two headers, earnings and network, and under them a pile of coins or persons with a bubble
 * for the amount not yet collected. Setting a total only stores it; the delta set after it redraws
 * the side. Releasing the mouse on a pressed pile sends its items into the header's icon while the
 * total counts up, and a signal then reports the delta as collected. A side's busy flag holds off
 * redrawing and collecting while it is animated. A pile left alone glides to the middle, and the
 * scene's height follows what is shown.
 */
#include "earnings/animatedscene.h"

#include "earnings/earningsresources.h"
#include "graphics/graphicscombinedtextitem.h"

#include "backend/feather.h"
#include "util/fonts.h"
#include "util/formatting.h"

#include <QCursor>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsSvgItem>
#include <QGuiApplication>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QRandomGenerator>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

const QString kCoinPicture = QStringLiteral(":/nuvv_gui/widgets/resources/coin.svg");
const QString kPersonPicture = QStringLiteral(":/nuvv_gui/widgets/resources/network.svg");
constexpr qreal kCoinIconSize = 22;
constexpr qreal kPersonSize = 24;
constexpr int kCoinSizes[] = {34, 32, 30, 28, 26, 24, 22, 20, 18, 16};
// Has to match the number of entries in kCoinSizes, which buildCoins indexes from the end: five
// digits start at entry 10 - 5 = 5, size 24, and finish with size 16.
constexpr int kMaxCoinStacks = 10;
// Nine full rows of six; a larger count draws no more persons.
constexpr int kMaxPersons = 54;
constexpr int kPersonsPerRow = 6;
constexpr qreal kScenePileGap = 6;
constexpr qreal kSceneBubbleOverlap = 6;
// Earnings closer to 0 than this count as none, so rounding left over from sums of doubles draws
// no pile.
constexpr double kSceneZero = 1e-12;

// An SVG item drawn at `size` by its transform; its own rectangle stays the picture's.
QGraphicsSvgItem* scaledSvgItem(QSvgRenderer* renderer, const QSizeF& size)
{
    auto* item = new QGraphicsSvgItem;
    item->setSharedRenderer(renderer);
    item->setCacheMode(QGraphicsItem::NoCache);
    // The size is divided by the view box, so the renderer must already hold a picture with a
    // non-empty one. The item does not own the shared renderer, which has to outlive it.
    const QSizeF own = renderer->viewBoxF().size();
    item->setTransform(QTransform::fromScale(size.width() / own.width(), size.height() / own.height()));
    // Makes the item's scale and rotation, which the press and the flight change, work about its
    // middle instead of its corner.
    item->setTransformOriginPoint(item->boundingRect().center());
    return item;
}

QPropertyAnimation* sceneAnimation(QObject* target, const char* property, int duration)
{
    // Created without a parent: the animation group it is added to takes ownership and deletes it.
    auto* animation = new QPropertyAnimation(target, property);
    animation->setDuration(duration);
    return animation;
}

// Each key is a share of the duration from 0 to 1 with the value reached there; values between two
// keys are interpolated.
QPropertyAnimation* sceneKeyedAnimation(QObject* target, const char* property, int duration,
                                   const QVector<QPair<qreal, QVariant>>& keys)
{
    QPropertyAnimation* result = sceneAnimation(target, property, duration);
    for (const auto& key : keys)
        result->setKeyValueAt(key.first, key.second);
    return result;
}

qreal itemHeight(const QGraphicsItem* item)
{
    return item->boundingRect().height();
}

} // namespace

// One side of the scene: earnings with coins, or the network with persons.
struct SceneSide
{
    bool people = false;
    // The items below belong to the graphics scene; the side only points to them.
    QGraphicsItem* icon = nullptr;
    QGraphicsSimpleTextItem* caption = nullptr;
    GraphicsCombinedTextItem* total = nullptr;
    QGraphicsItemGroup* header = nullptr;
    GraphicsCombinedTextItem* bubble = nullptr;
    // Null until the first delta that is shown. setDelta replaces the whole group for each new
    // one, while collecting or clearing only hides it.
    QGraphicsItemGroup* pile = nullptr;
    // The last total reported, with the uncollected delta included; the header may show less.
    double storedTotal = 0;
    // What the scene returns as the side's delta: -1 before a report, 0 once collected.
    double lastDelta = -1;
    int totalPrecision = 0;
    int deltaPrecision = 0;
    // Set while the side is animated. setDelta then records the value without drawing it, and
    // release does not start collecting.
    bool busy = false;
    bool pressed = false;
    // Names of scene properties that place the pile and the bubble. A QGraphicsItemGroup is no
    // QObject, so an animation cannot drive the pile directly.
    const char* pileProperty = nullptr;
    const char* bubbleProperty = nullptr;

    // The network shows only a positive total; earnings any but 0.
    bool hasTotal() const { return people ? storedTotal > 0 : std::abs(storedTotal) > kSceneZero; }
    bool pileShown() const { return pile && pile->isVisible(); }
    void showTotal(double value) const { total->setValue(value, totalPrecision); }
    qreal pileTop() const { return total->y() + itemHeight(total) + kScenePileGap; }
    // Needs a pile, so callers check for one first. The children's rectangle is mapped as it is
    // now, including a pile shrunk by a press.
    bool underMouse(const QPointF& pos) const
    {
        return pile->mapRectToScene(pile->childrenBoundingRect()).contains(pos)
            || (bubble->isVisible() && bubble->sceneBoundingRect().contains(pos));
    }
    void setPileScale(qreal pileScale, qreal bubbleScale) const
    {
        // Each item shrinks about its own middle and keeps its place, so a pressed pile loosens
        // instead of contracting as a whole.
        const QList<QGraphicsItem*> items = pile->childItems();
        for (QGraphicsItem* item : items)
            item->setScale(pileScale);
        bubble->setScale(bubbleScale);
    }
};

// Holds both sides and does the layout and the animations for the scene, whose public methods
// mostly pass on to it.
class AnimatedScenePrivate
{
public:
    explicit AnimatedScenePrivate(AnimatedScene* scene);

    GraphicsCombinedTextItem* makeTotal(int precision) const;
    GraphicsCombinedTextItem* makeBubble(int precision) const;
    void positionHeaders();
    void positionHeader(SceneSide& side);
    void layoutPiles();
    void updateSceneHeight(bool announce);
    QList<QGraphicsItem*> buildPile(const SceneSide& side, double value) const;
    QList<QGraphicsItem*> buildCoins(double value) const;
    QList<QGraphicsItem*> buildPeople(double value) const;
    void setDelta(SceneSide& side, double delta, int precision);
    void moveToCentres(qreal earningsCentre, qreal networkCentre);
    void movePileToCentre(SceneSide& side, qreal centre, bool single);
    void layoutStopped();
    void layoutFinished();
    void stopLayout();
    void release(SceneSide& side, const QPointF& pos);
    void collect(SceneSide& side);
    void collectFinished(SceneSide& side, QParallelAnimationGroup* group, GraphicsCombinedTextItem* copy,
                         const QList<QGraphicsItem*>& items);
    // Tells the sides apart by address, so it must be given one of the two members and not a copy.
    SceneSide& other(const SceneSide& side) { return &side == &earnings ? network : earnings; }
    int visibleBubbles() const { return int(earnings.bubble->isVisible()) + int(network.bubble->isVisible()); }

    AnimatedScene* q;
    QGraphicsSvgItem* coinIcon = nullptr;
    QGraphicsPixmapItem* feather = nullptr;
    QSvgRenderer* personRenderer = nullptr;
    SceneSide earnings;
    SceneSide network;
    // The shortest flight of a collected item in milliseconds; collect adds a random part to it.
    int animationDuration = 1000;
    int minimizeDuration = 300;
    // Used again for each move to the middle. Collecting makes a group of its own, so both sides
    // can be collected at the same time.
    QParallelAnimationGroup* layoutGroup = nullptr;
    // Where the earnings side sits, as a share of the width; fixed at the first layout so
    // that a later change of direction does not swap the sides under the user.
    qreal earningsShare = -1;
};

AnimatedScenePrivate::AnimatedScenePrivate(AnimatedScene* scene)
    : q(scene)
{
    initEarningsResources();
    coinIcon = new QGraphicsSvgItem(kCoinPicture);
    coinIcon->setCacheMode(QGraphicsItem::NoCache);
    const QSizeF coinOwn = coinIcon->renderer()->viewBoxF().size();
    coinIcon->setTransform(QTransform::fromScale(kCoinIconSize / coinOwn.width(), kCoinIconSize / coinOwn.height()));
    personRenderer = new QSvgRenderer(kPersonPicture, q);

    // Keeps room for an icon in the network header until setFeather brings the real picture.
    QPixmap placeholder(9, 16);
    placeholder.fill(Qt::transparent);
    feather = new QGraphicsPixmapItem(placeholder);

    earnings.icon = coinIcon;
    earnings.totalPrecision = 2;
    earnings.deltaPrecision = 4;
    earnings.pileProperty = "coinsPos";
    earnings.bubbleProperty = "earningsDeltaPos";
    network.people = true;
    network.icon = feather;
    network.pileProperty = "peoplePos";
    network.bubbleProperty = "networkDeltaPos";

    for (SceneSide* side : {&earnings, &network}) {
        side->caption = new QGraphicsSimpleTextItem(side->people ? AnimatedScene::tr("Network")
                                                                 : AnimatedScene::tr("Earnings"));
        side->caption->setFont(Fonts::normal10());
        side->total = makeTotal(side->totalPrecision);
        // Grouping makes the three items children of the header, so positionHeader places them
        // relative to it and layoutPiles moves them together.
        side->header = q->createItemGroup({side->icon, side->caption, side->total});
        side->bubble = makeBubble(side->deltaPrecision);
        // The bubble stays outside any group, so it can be moved and scaled apart from the pile.
        q->addItem(side->bubble);
    }

    layoutGroup = new QParallelAnimationGroup(q);
    // Stopped is reported both when the group is cut short and when it runs to its end, so the
    // busy flags are cleared in either case. The finished signal comes only at the end, after this
    // one.
    QObject::connect(layoutGroup, &QAbstractAnimation::stateChanged, q,
                     [this](QAbstractAnimation::State state) {
                         if (state == QAbstractAnimation::Stopped)
                             layoutStopped();
                     });
    QObject::connect(layoutGroup, &QAbstractAnimation::finished, q, [this] { layoutFinished(); });
}

GraphicsCombinedTextItem* AnimatedScenePrivate::makeTotal(int precision) const
{
    auto* total = new GraphicsCombinedTextItem;
    // -1 marks a total that is not known yet; collect checks for it before counting up.
    total->setValue(-1, precision);
    total->setBrush(Qt::transparent);
    total->setMargins(QMarginsF());
    total->setSymbol(QChar());
    total->setFont(Fonts::bold10());
    return total;
}

GraphicsCombinedTextItem* AnimatedScenePrivate::makeBubble(int precision) const
{
    auto* bubble = new GraphicsCombinedTextItem;
    bubble->setValue(-1, precision);
    bubble->setPen(QPen(Qt::white));
    bubble->setBrush(QColor(QStringLiteral("#76C12D")));
    bubble->setMargins(QMarginsF(5, 2, 5, 0));
    // The origin is taken before the fonts change, as the bubble first reads "N/A".
    bubble->setTransformOriginPoint(bubble->boundingRect().center());
    bubble->setFont(Fonts::normal10());
    bubble->setSecondFont(Fonts::normal8());
    bubble->setCursor(Qt::PointingHandCursor);
    bubble->hide();
    return bubble;
}

void AnimatedScenePrivate::positionHeaders()
{
    positionHeader(earnings);
    positionHeader(network);
    layoutPiles();
}

// Sets places inside the header group only; layoutPiles then sets the header's x from the width
// that results. Right to left, the texts are aligned at their right edges and the icon follows
// them.
void AnimatedScenePrivate::positionHeader(SceneSide& side)
{
    const QRectF caption = side.caption->boundingRect();
    const QRectF total = side.total->boundingRect();
    const QRectF icon = side.icon->boundingRect();
    qreal iconX = 0;
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft) {
        const qreal wider = std::max(caption.width(), total.width());
        side.caption->setPos(wider - caption.width(), 6);
        side.total->setPos(wider - total.width(), caption.height() + 8);
        iconX = wider + 14;
    } else {
        side.caption->setPos(icon.width() + 14, 6);
        const QRectF shownCaption = side.caption->mapRectToParent(caption);
        side.total->setPos(shownCaption.left(), shownCaption.bottom() + 2);
    }
    // Half the icon's height plus 1 above the total, which for an unscaled icon puts its middle in
    // the gap of 2 between caption and total.
    side.icon->setPos(iconX, side.total->y() - (icon.height() + 2) * 0.5);
}

// Places headers, piles and bubbles at once, without animation, and then fits the scene's height.
// The headers keep their shares of the width; a pile stands under its header only while both
// bubbles are visible, and otherwise in the middle.
void AnimatedScenePrivate::layoutPiles()
{
    if (earningsShare < 0)
        earningsShare = QGuiApplication::layoutDirection() == Qt::RightToLeft ? 0.75 : 0.25;
    const qreal width = q->sceneRect().width();
    const qreal networkShare = 1 - earningsShare;
    // The children's rectangle is used because a group's own rectangle is taken when items are
    // added and does not follow them when they move.
    earnings.header->setX(earningsShare * width - earnings.header->childrenBoundingRect().width() / 2);
    network.header->setX(networkShare * width - network.header->childrenBoundingRect().width() / 2);

    const bool both = earnings.bubble->isVisible() && network.bubble->isVisible();
    QList<QPair<SceneSide*, qreal>> piles;
    if (earnings.pileShown())
        piles.append({&earnings, both ? earningsShare * width : 0.5 * width});
    if (network.pileShown())
        piles.append({&network, both ? networkShare * width : 0.5 * width});
    // Tallest first, so that the first entry gives the height the other pile is lined up with.
    std::stable_sort(piles.begin(), piles.end(), [](const auto& a, const auto& b) {
        return a.first->pile->childrenBoundingRect().height() > b.first->pile->childrenBoundingRect().height();
    });
    if (!piles.isEmpty()) {
        const qreal reference = piles.first().first->pile->childrenBoundingRect().height();
        for (const auto& entry : qAsConst(piles)) {
            SceneSide& side = *entry.first;
            const QRectF rect = side.pile->childrenBoundingRect();
            // Pushes the shorter pile down until both stand on one line. With both tops at 50 and
            // heights 60 and 36, the piles start at 50 and 74 and both end at 110; the bubbles
            // then start at 104.
            const qreal y = side.pileTop() + (reference - rect.height());
            // The left and top of the rectangle are taken off because the items need not start at
            // the group's origin.
            side.pile->setPos(entry.second - rect.width() / 2 - rect.left(), y - rect.top());
            side.bubble->setPos(entry.second - side.bubble->boundingRect().width() / 2,
                                y + rect.height() - kSceneBubbleOverlap);
        }
    }
    updateSceneHeight(false);
}

// Every change of height is announced; `announce` also repeats an unchanged one.
void AnimatedScenePrivate::updateSceneHeight(bool announce)
{
    // The 16 covers the 6 above the caption, the 2 between caption and total, and 8 to spare.
    const qreal header = itemHeight(earnings.caption) + 16 + itemHeight(earnings.total);
    qreal extra = 0;
    for (const SceneSide* side : {&earnings, &network}) {
        qreal sideExtra = side->pileShown() ? side->pile->childrenBoundingRect().height() + kScenePileGap : 0;
        if (side->bubble->isVisible())
            sideExtra += itemHeight(side->bubble);
        // The sides stand next to each other, so the taller one decides. A pile of 36 with a
        // bubble of 18 needs 36 + 6 + 18 = 60 below the header.
        extra = std::max(extra, sideExtra);
    }
    QRectF rect = q->sceneRect();
    const qreal oldHeight = rect.height();
    rect.setHeight(header + extra);
    // Set before the signal, so that a slot reads the new height.
    q->setSceneRect(rect);
    if (announce || !qFuzzyCompare(oldHeight, rect.height()))
        emit q->sceneSizeChanged();
}

QList<QGraphicsItem*> AnimatedScenePrivate::buildPile(const SceneSide& side, double value) const
{
    return side.people ? buildPeople(value) : buildCoins(value);
}

// One stack per digit of the amount, most significant first, smaller coins for the later
// digits; a zero digit leaves a gap of nothing.
QList<QGraphicsItem*> AnimatedScenePrivate::buildCoins(double value) const
{
    const QString text = Util::splitAmount(value, earnings.deltaPrecision, earnings.deltaPrecision, QChar()).first;
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    // A longer amount loses its leading digits, as there are only ten coin sizes.
    digits = digits.right(kMaxCoinStacks);
    const int count = digits.size();
    QList<QGraphicsItem*> coins;
    if (count == 0)
        return coins;
    // The share of a coin's width by which its stack is set back over the one before; it grows
    // with the number of digits. Six digits give (0.3 + 1) * 0.4 = 0.52.
    const qreal f = (0.5 * count / kMaxCoinStacks + 1) * 0.4;
    // Starts x so that a first stack with coins lands at 0. With six digits the first size is 26,
    // x is 13.52 and the stack is at 13.52 - 26 * 0.52 = 0; the next, of size 24, is at 26 - 12.48
    // = 13.52.
    qreal x = kCoinSizes[kMaxCoinStacks - count] * f;
    qreal top = 0;
    for (int i = 0; i < count; ++i) {
        const qreal size = kCoinSizes[kMaxCoinStacks - count + i];
        const int digit = digits.at(i).digitValue();
        if (digit <= 0)
            continue;
        for (int j = 0; j < digit; ++j) {
            QGraphicsSvgItem* coin = scaledSvgItem(coinIcon->renderer(), QSizeF(size, size));
            // The lowest coins of all stacks have their middles on one line, and each further coin
            // lies 6 higher. Three coins of size 26 get -13, -19 and -25.
            const qreal y = -size * 0.5 - 6 * j;
            coin->setPos(x - size * f, y);
            // Stacks of earlier digits lie in front of later ones.
            coin->setZValue(count - i);
            top = std::min(top, y);
            coins.append(coin);
        }
        x += size * (1 - f);
    }
    // Moves the pile down so that its highest coin is at 0: with a top of -25, the coins at -13,
    // -19 and -25 end at 12, 6 and 0.
    for (QGraphicsItem* coin : qAsConst(coins))
        coin->moveBy(0, -top);
    return coins;
}

// Rows of six from the bottom up, every other row running back.
QList<QGraphicsItem*> AnimatedScenePrivate::buildPeople(double value) const
{
    // The limit is applied while the value is still a double, so a huge one cannot overflow the
    // int. Fractions are dropped, and below 1 nobody is drawn.
    const int count = int(std::min<double>(std::floor(value), kMaxPersons));
    QList<QGraphicsItem*> people;
    if (count <= 0)
        return people;
    const int columns = std::min(count, kPersonsPerRow);
    const int rows = (count + kPersonsPerRow - 1) / kPersonsPerRow;
    const qreal step = kPersonSize * 0.6;
    for (int i = 0; i < count; ++i) {
        const int row = i / kPersonsPerRow;
        int column = i % kPersonsPerRow;
        // A second row exists only with more than six persons, so columns is 6 here. Of eight
        // persons, the last has row 1 and column 1, which becomes 4, and stands at x 57.6 and y 0,
        // with the first row at y 6.
        if (row % 2 == 1)
            column = columns - 1 - column;
        QGraphicsSvgItem* person = scaledSvgItem(personRenderer, QSizeF(kPersonSize, kPersonSize));
        person->setPos(column * step, (rows - 1 - row) * 6);
        // Later persons, and so higher rows, are drawn over earlier ones.
        person->setZValue(i);
        people.append(person);
    }
    return people;
}

// Records the reported delta and, unless the side is busy, shows it or clears the side. The total
// must be stored before, as the header's text is worked out from it here.
void AnimatedScenePrivate::setDelta(SceneSide& side, double delta, int precision)
{
    // NaN and infinity are no report, like -1.
    if (!std::isfinite(delta))
        delta = -1;
    // The network records 0 and more, earnings any value but -1. This happens before the busy
    // check, so a report during an animation is still recorded, though not drawn.
    if (side.people ? delta >= 0 : !qFuzzyCompare(delta, -1.0))
        side.lastDelta = delta;
    if (side.busy)
        return;
    // A negative earnings delta other than -1 is recorded above but shown as none.
    const bool none = side.people ? delta <= 0 : (delta < 0 || std::abs(delta) <= kSceneZero);
    if (none) {
        side.showTotal(side.storedTotal);
        if (side.pile) {
            side.pile->hide();
            side.bubble->hide();
            // The other side is left to its running animation. If it is idle with a visible
            // bubble, it is alone now and moves to the middle; otherwise only the height is
            // announced.
            if (!other(side).busy) {
                if (other(side).bubble->isVisible()) {
                    const qreal centre = int(q->sceneRect().width() / 2);
                    moveToCentres(centre, centre);
                } else {
                    updateSceneHeight(true);
                }
            }
        }
    } else {
        // The header leaves out what is still to be collected: a total of 10 with a delta of 2
        // shows 8 here and 2 in the bubble, and collecting counts from 8 to 10.
        if (side.hasTotal())
            side.showTotal(side.storedTotal - delta);
        // Has to be set before buildPile, which splits the earnings into digits with this
        // precision.
        side.deltaPrecision = precision;
        side.bubble->setValue(delta, precision);
        // Deleting the group also deletes the coins or persons in it.
        delete side.pile;
        side.pile = q->createItemGroup(buildPile(side, delta));
        side.pile->setCursor(Qt::PointingHandCursor);
        side.bubble->setZValue(side.pile->zValue() + 1);
        side.pile->show();
        side.bubble->show();
    }
    positionHeaders();
}

void AnimatedScenePrivate::stopLayout()
{
    // Stopping a running group calls layoutStopped at once, which lays everything out again. The
    // clearing then deletes the old moves, so they do not run again with the next start.
    layoutGroup->stop();
    layoutGroup->clear();
}

void AnimatedScenePrivate::moveToCentres(qreal earningsCentre, qreal networkCentre)
{
    // Must come before the flags are set, as stopping a running group clears both of them.
    stopLayout();
    earnings.busy = true;
    network.busy = true;
    // Counted once before the moves are built, so both sides are placed by the same rule.
    const bool single = visibleBubbles() == 1;
    movePileToCentre(earnings, earningsCentre, single);
    movePileToCentre(network, networkCentre, single);
    layoutGroup->start();
}

void AnimatedScenePrivate::movePileToCentre(SceneSide& side, qreal centre, bool single)
{
    if (!side.pile)
        return;
    const QRectF rect = side.pile->childrenBoundingRect();
    // A single pile goes straight below its header, as there is no taller one to line up with;
    // otherwise the height stays and only x changes.
    const qreal pileY = single ? side.pileTop() : side.pile->y();
    const qreal sceneCentre = side.pile->mapRectToScene(rect).center().x();
    auto* pileMove = sceneAnimation(q, side.pileProperty, minimizeDuration);
    pileMove->setStartValue(side.pile->pos());
    // Shifts the pile by the distance between its middle and the target: at x 40 with its middle
    // at 100, a target of 150 gives 90.
    pileMove->setEndValue(QPointF(side.pile->x() + centre - sceneCentre, pileY));
    layoutGroup->addAnimation(pileMove);

    const qreal bubbleY = single ? rect.height() - kSceneBubbleOverlap + side.pileTop() : side.bubble->y();
    auto* bubbleMove = sceneAnimation(q, side.bubbleProperty, minimizeDuration);
    bubbleMove->setStartValue(side.bubble->pos());
    bubbleMove->setEndValue(QPointF(centre - side.bubble->boundingRect().width() / 2, bubbleY));
    layoutGroup->addAnimation(bubbleMove);
}

// Frees both sides and puts everything in its final place, also when the move was cut short. A
// side with a visible bubble keeps its reduced total.
void AnimatedScenePrivate::layoutStopped()
{
    for (SceneSide* side : {&earnings, &network}) {
        if (side->hasTotal() && !side->bubble->isVisible())
            side->showTotal(side->storedTotal);
        side->busy = false;
    }
    positionHeaders();
}

void AnimatedScenePrivate::layoutFinished()
{
    layoutGroup->clear();
    // Repeated even if the height is unchanged, so a listener also learns that the move is over.
    updateSceneHeight(true);
}

// Called for both sides at each release. Collecting starts only if the press began on this side
// and the mouse is still over it; a release elsewhere or on a busy side just restores the size.
void AnimatedScenePrivate::release(SceneSide& side, const QPointF& pos)
{
    if (!side.pile)
        return;
    if (!side.pressed || !side.underMouse(pos) || side.busy) {
        side.setPileScale(1, 1);
    } else {
        side.pile->hide();
        side.bubble->hide();
        // Back to full size before collect, which places its copy by the bubble's rectangle.
        side.bubble->setScale(1);
        collect(side);
        // Only after collect, which reads the amount from the bubble.
        side.bubble->setValue(0, side.deltaPrecision);
    }
    side.pressed = false;
}

// The pile is built again loose in the scene and flies into the header's icon, while a
// copy of the bubble counts down and the total counts up.
void AnimatedScenePrivate::collect(SceneSide& side)
{
    side.busy = true;
    auto* group = new QParallelAnimationGroup(q);
    const QPointF origin = side.pile->pos();
    const QRectF target = side.icon->sceneBoundingRect();
    // New items are needed because those in the hidden pile are children of its group and would
    // stay hidden with it.
    const QList<QGraphicsItem*> items = buildPile(side, side.bubble->value());
    int longest = 0;
    for (QGraphicsItem* item : items) {
        // The items were placed relative to the pile; adding its position keeps them where the
        // user saw them once they are loose in the scene.
        item->moveBy(origin.x(), origin.y());
        q->addItem(item);
        // A duration the developer form sets at or below the items' height must not
        // divide by zero or below.
        const int spread = std::max(1, animationDuration - qRound(item->scenePos().y()) + 1);
        // Spreads the arrivals. With 1000 ms and an item at y 80, spread is 921 and the flight
        // takes 1000 to 1920 ms.
        const int duration = std::max(0, animationDuration + QRandomGenerator::global()->bounded(spread));
        longest = std::max(longest, duration);

        // The cast holds because buildPile makes its items with scaledSvgItem only. The type is a
        // QObject with the properties animated below.
        auto* object = static_cast<QGraphicsSvgItem*>(item);
        const QPointF start = item->pos();
        const QPointF end = target.center() - QPointF(item->sceneBoundingRect().width() / 2,
                                                      item->sceneBoundingRect().height() / 2);
        // The item stays put for the first fifth, covers an eighth of the way by 0.4 and arrives
        // at 0.8; the rest is spent turning and scaling on the icon.
        group->addAnimation(sceneKeyedAnimation(object, "pos", duration,
                                           {{0, start}, {0.2, start}, {0.4, start + (end - start) * 0.125},
                                            {0.8, end}, {1, end}}));
        group->addAnimation(sceneKeyedAnimation(object, "rotation", duration,
                                           {{0, 0.0}, {0.2, 45.0}, {0.8, 180.0}, {0.9, 270.0}, {1, 360.0}}));
        // Starts at 0.5, the size the press gave the items, so the flight begins without a jump.
        group->addAnimation(sceneKeyedAnimation(object, "scale", duration,
                                           {{0, 0.5}, {0.2, 1.5}, {0.8, 1.0}, {0.9, 1.2}, {1, 0.65}}));
    }

    auto* copy = new GraphicsCombinedTextItem;
    copy->setValue(side.bubble->value(), side.deltaPrecision);
    copy->setPen(side.bubble->pen());
    copy->setBrush(side.bubble->brush());
    copy->setMargins(side.bubble->margins());
    copy->setFont(side.bubble->font());
    copy->setSecondFont(side.bubble->secondFont());
    copy->setTransformOriginPoint(copy->boundingRect().center());
    copy->setPos(side.bubble->sceneBoundingRect().topLeft());
    copy->setZValue(items.size());
    q->addItem(copy);

    // A total not known yet counts up from 0, not from the -1 that marks it.
    const double shown = side.total->value();
    const double from = std::isfinite(shown) && !qFuzzyCompare(shown, -1.0) ? shown : 0.0;
    const double collected = side.bubble->value();
    // The copy and the total last as long as the slowest item, so the count ends with the last
    // arrival. The copy starts at 0.75, the scale of a pressed bubble.
    group->addAnimation(sceneKeyedAnimation(copy, "scale", longest, {{0, 0.75}, {0.2, 1.25}, {0.4, 1.0}, {1, 1.0}}));
    group->addAnimation(sceneKeyedAnimation(copy, "value", longest, {{0, collected}, {0.4, collected}, {1, 0.0}}));
    group->addAnimation(
        sceneKeyedAnimation(side.total, "value", longest, {{0, from}, {0.4, from}, {1, collected + from}}));

    QObject::connect(group, &QAbstractAnimation::finished, q,
                     [this, &side, group, copy, items] { collectFinished(side, group, copy, items); });
    group->start();
}

// Removes what collect added and frees the side. The group is deleted later because this runs from
// its own signal.
void AnimatedScenePrivate::collectFinished(SceneSide& side, QParallelAnimationGroup* group,
                                           GraphicsCombinedTextItem* copy, const QList<QGraphicsItem*>& items)
{
    q->removeItem(copy);
    copy->deleteLater();
    qDeleteAll(items);
    group->deleteLater();
    // The stored total may have changed during the flight, so it replaces the counted value.
    if (side.hasTotal())
        side.showTotal(side.storedTotal);
    // The flag and the delta are reset before the signal, so a slot reads a delta of 0 and may set
    // a new one that is drawn at once.
    side.busy = false;
    side.lastDelta = 0;
    emit side.people ? q->networkDeltaAnimationFinished() : q->earningsDeltaAnimationFinished();
    // Counted after the signal, as a slot may have shown a new pile. One bubble left moves to the
    // middle.
    if (visibleBubbles() == 1) {
        const qreal centre = q->sceneRect().width() / 2;
        moveToCentres(centre, centre);
    } else if (visibleBubbles() == 0 && !earnings.busy && !network.busy) {
        updateSceneHeight(true);
    }
}

AnimatedScene::AnimatedScene(QObject* parent)
    : QGraphicsScene(parent)
    , d(std::make_unique<AnimatedScenePrivate>(this))
{
    setObjectName(QStringLiteral("AnimatedScene"));
    d->positionHeaders();
}

AnimatedScene::~AnimatedScene()
{
    // The animations go before the items they drive.
    const QList<QAbstractAnimation*> animations = findChildren<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    // Only direct children are deleted, since a group deletes its own animations. Deleting a
    // running group still reports it as stopped, and layoutStopped then needs the items and the
    // private part, which exist until this body ends.
    qDeleteAll(animations);
}

// Changes nothing on screen by itself; the header takes the value with the next delta or when an
// animation ends.
void AnimatedScene::setEarningsTotal(double total, int precision)
{
    d->earnings.storedTotal = total;
    d->earnings.totalPrecision = precision;
}

void AnimatedScene::setNetworkTotal(int total, int precision)
{
    d->network.storedTotal = total;
    d->network.totalPrecision = precision;
}

void AnimatedScene::setEarningsDelta(double delta, int precision)
{
    d->setDelta(d->earnings, delta, precision);
}

void AnimatedScene::setNetworkDelta(int delta, int precision)
{
    d->setDelta(d->network, delta, precision);
}

void AnimatedScene::setAnimationDuration(int ms)
{
    d->animationDuration = ms;
}

int AnimatedScene::animationDuration() const
{
    return d->animationDuration;
}

void AnimatedScene::setMinimizeDuration(int ms)
{
    d->minimizeDuration = ms;
}

int AnimatedScene::minimizeDuration() const
{
    return d->minimizeDuration;
}

double AnimatedScene::earningsDelta() const
{
    return d->earnings.lastDelta;
}

int AnimatedScene::networkDelta() const
{
    return int(d->network.lastDelta);
}

void AnimatedScene::setFeather(const Backend::Feather& level)
{
    d->feather->setPixmap(level.pixmap(4));
    d->feather->setToolTip(level.text());
    // The new picture may differ in width, which moves the texts next to it.
    d->positionHeaders();
}

void AnimatedScene::setSceneWidth(qreal width)
{
    // A running move aims at the middle of the old width, so it is ended before the width changes.
    d->stopLayout();
    setSceneRect(0, 0, width, sceneRect().height());
    d->positionHeaders();
}

void AnimatedScene::setTextColor(const QColor& color)
{
    for (SceneSide* side : {&d->earnings, &d->network}) {
        // The captions keep a fixed grey; only the totals take the given colour.
        side->caption->setBrush(QColor(QStringLiteral("#868686")));
        side->total->setPen(QPen(color));
    }
}

// Returns to the state without reports, except that the totals read 0. The piles are hidden, not
// deleted, until the next delta replaces them.
void AnimatedScene::reset()
{
    d->stopLayout();
    for (SceneSide* side : {&d->earnings, &d->network}) {
        side->storedTotal = 0;
        side->lastDelta = -1;
        if (side->pile) {
            side->pile->hide();
            side->bubble->hide();
        }
        side->showTotal(0);
    }
    d->layoutPiles();
}

QPointF AnimatedScene::earningsDeltaPos() const
{
    return d->earnings.bubble->pos();
}

void AnimatedScene::setEarningsDeltaPos(const QPointF& pos)
{
    d->earnings.bubble->setPos(pos);
}

QPointF AnimatedScene::coinsPos() const
{
    return d->earnings.pile ? d->earnings.pile->pos() : QPointF();
}

// Driven by the layout animation; without a pile it does nothing, and the getter returns the
// origin.
void AnimatedScene::setCoinsPos(const QPointF& pos)
{
    if (d->earnings.pile)
        d->earnings.pile->setPos(pos);
}

QPointF AnimatedScene::networkDeltaPos() const
{
    return d->network.bubble->pos();
}

void AnimatedScene::setNetworkDeltaPos(const QPointF& pos)
{
    d->network.bubble->setPos(pos);
}

QPointF AnimatedScene::peoplePos() const
{
    return d->network.pile ? d->network.pile->pos() : QPointF();
}

void AnimatedScene::setPeoplePos(const QPointF& pos)
{
    if (d->network.pile)
        d->network.pile->setPos(pos);
}

GraphicsCombinedTextItem* AnimatedScene::earningsTotalItem() const
{
    return d->earnings.total;
}

GraphicsCombinedTextItem* AnimatedScene::networkTotalItem() const
{
    return d->network.total;
}

GraphicsCombinedTextItem* AnimatedScene::earningsBubble() const
{
    return d->earnings.bubble;
}

GraphicsCombinedTextItem* AnimatedScene::networkBubble() const
{
    return d->network.bubble;
}

QGraphicsSvgItem* AnimatedScene::coinIcon() const
{
    return d->coinIcon;
}

QGraphicsPixmapItem* AnimatedScene::featherItem() const
{
    return d->feather;
}

// Null before the first delta shown, and replaced by each later one, so the pointer should not be
// kept.
QGraphicsItemGroup* AnimatedScene::coinPile() const
{
    return d->earnings.pile;
}

QGraphicsItemGroup* AnimatedScene::peoplePile() const
{
    return d->network.pile;
}

void AnimatedScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mousePressEvent(event);
    for (SceneSide* side : {&d->earnings, &d->network}) {
        // pileShown comes first because underMouse uses the pile without checking it.
        if (side->pileShown() && side->underMouse(event->scenePos())) {
            side->pressed = true;
            side->setPileScale(0.5, 0.75);
            event->accept();
        }
    }
}

void AnimatedScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    // Both sides are told wherever the mouse is released, so a pile pressed and then left regains
    // its size.
    d->release(d->earnings, event->scenePos());
    d->release(d->network, event->scenePos());
}
