#pragma once

#include <QBrush>
#include <QFont>
#include <QGraphicsItem>
#include <QMarginsF>
#include <QObject>
#include <QPen>

#include <memory>

class GraphicsCombinedTextItemPrivate;

// One amount as two texts side by side on a filled rounded rectangle: the integer part
// with two decimals and an optional sign, then the further decimals in a second font.
// -1 is "no value yet" and reads "N/A". A QObject so that animations can move, scale
// and count it.
class GraphicsCombinedTextItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
    Q_PROPERTY(QPointF pos READ pos WRITE setPos)
    Q_PROPERTY(qreal scale READ scale WRITE setScale)
    Q_PROPERTY(double value READ value WRITE setAnimatedValue)

public:
    enum { Type = UserType + 1 };

    explicit GraphicsCombinedTextItem(QGraphicsItem* parent = nullptr);
    ~GraphicsCombinedTextItem() override;

    double value() const;
    int precision() const;
    // Decimals shown, kept between 0 and 4.
    void setValue(double value, int precision);
    // The animations' path: a new value at the precision last set.
    void setAnimatedValue(double value);

    QString firstText() const;
    QString secondText() const;

    QBrush brush() const;
    void setBrush(const QBrush& brush);
    QPen pen() const;
    void setPen(const QPen& pen);
    QMarginsF margins() const;
    void setMargins(const QMarginsF& margins);
    QFont font() const;
    void setFont(const QFont& font);
    QFont secondFont() const;
    void setSecondFont(const QFont& font);
    // A null character shows no sign.
    QChar symbol() const;
    void setSymbol(QChar symbol);

    QRectF backgroundRect() const;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;
    int type() const override { return Type; }

private:
    void updateTexts();
    void updateGeometry();

    std::unique_ptr<GraphicsCombinedTextItemPrivate> d;
};
