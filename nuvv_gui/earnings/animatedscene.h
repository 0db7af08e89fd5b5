#pragma once

#include <QGraphicsScene>

#include <memory>

class AnimatedScenePrivate;
class GraphicsCombinedTextItem;
class QGraphicsItemGroup;
class QGraphicsPixmapItem;
class QGraphicsSvgItem;

namespace Backend {
class Feather;
}

// The earnings and network counters: two headers with their totals and, for new earnings
// or network growth, a pile of coins or persons under a green bubble with the delta. A
// click on a pile collects it: the coins fly into the header while the total counts up,
// then the side's "finished" signal asks the owner to acknowledge the delta. The scene
// only draws; it neither fetches nor stores values.
class AnimatedScene : public QGraphicsScene
{
    Q_OBJECT
    Q_PROPERTY(QPointF earningsDeltaPos READ earningsDeltaPos WRITE setEarningsDeltaPos)
    Q_PROPERTY(QPointF coinsPos READ coinsPos WRITE setCoinsPos)
    Q_PROPERTY(QPointF networkDeltaPos READ networkDeltaPos WRITE setNetworkDeltaPos)
    Q_PROPERTY(QPointF peoplePos READ peoplePos WRITE setPeoplePos)

public:
    explicit AnimatedScene(QObject* parent = nullptr);
    ~AnimatedScene() override;

    // Kept for the next delta update, collect or layout; shown then.
    void setEarningsTotal(double total, int precision);
    void setNetworkTotal(int total, int precision);
    // -1 is "not reported": the pile goes and the last delta stays.
    void setEarningsDelta(double delta, int precision);
    void setNetworkDelta(int delta, int precision);

    void setAnimationDuration(int ms);
    int animationDuration() const;
    void setMinimizeDuration(int ms);
    int minimizeDuration() const;

    // -1 before the first delta, 0 after a collect.
    double earningsDelta() const;
    int networkDelta() const;

    void setFeather(const Backend::Feather& level);
    void setSceneWidth(qreal width);
    void setTextColor(const QColor& color);
    void reset();

    QPointF earningsDeltaPos() const;
    void setEarningsDeltaPos(const QPointF& pos);
    QPointF coinsPos() const;
    void setCoinsPos(const QPointF& pos);
    QPointF networkDeltaPos() const;
    void setNetworkDeltaPos(const QPointF& pos);
    QPointF peoplePos() const;
    void setPeoplePos(const QPointF& pos);

    GraphicsCombinedTextItem* earningsTotalItem() const;
    GraphicsCombinedTextItem* networkTotalItem() const;
    GraphicsCombinedTextItem* earningsBubble() const;
    GraphicsCombinedTextItem* networkBubble() const;
    QGraphicsSvgItem* coinIcon() const;
    QGraphicsPixmapItem* featherItem() const;
    // Null until the first positive delta of the side.
    QGraphicsItemGroup* coinPile() const;
    QGraphicsItemGroup* peoplePile() const;

signals:
    void sceneSizeChanged();
    void earningsDeltaAnimationFinished();
    void networkDeltaAnimationFinished();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    friend class AnimatedScenePrivate;
    std::unique_ptr<AnimatedScenePrivate> d;
};
