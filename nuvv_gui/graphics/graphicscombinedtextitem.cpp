/*
 * Draws an amount as two adjoining texts on a filled rounded rectangle. A new value or symbol goes
 * through updateTexts, which splits the amount into the two strings and then calls updateGeometry;
 * a new font, pen or margin enters at updateGeometry directly. That method caches the rectangles
 * and text positions in the private object, and paint and boundingRect only read them. A setter
 * that affects the layout therefore has to end in updateGeometry, while the brush needs just a
 * repaint.
 */
#include "graphics/graphicscombinedtextitem.h"

#include "util/formatting.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Upper limit for the precision in both value setters, and the precision a new item starts with.
constexpr int kAmountMaxPrecision = 4;
constexpr int kAmountLeadingDecimals = 2;
constexpr qreal kAmountCornerRadius = 2.0;

// The finite test comes first, so NaN and the infinities never reach the comparison. An amount of
// exactly -1 cannot be shown as a number, since it is the marker for a missing one.
bool isNoAmount(double value)
{
    return !std::isfinite(value) || qFuzzyCompare(value, -1.0);
}

} // namespace

// The members down to margins are inputs held for the setters; those from firstText on are derived
// from them by updateTexts and updateGeometry and should not be set elsewhere.
class GraphicsCombinedTextItemPrivate
{
public:
    double value = 0.0;
    int precision = kAmountMaxPrecision;
    QChar symbol = QLatin1Char('+');
    QFont firstFont = QApplication::font();
    QFont secondFont = QApplication::font();
    QBrush brush;
    QPen pen;
    QMarginsF margins;
    QString firstText;
    QString secondText;
    QRectF backgroundRect;
    QRectF boundingRect;
    QPointF firstTextPos;
    QPointF secondTextPos;
};

GraphicsCombinedTextItem::GraphicsCombinedTextItem(QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , d(std::make_unique<GraphicsCombinedTextItemPrivate>())
{
    // A default QBrush has no fill style, so without this a background would stay unfilled until
    // setBrush is called.
    d->brush.setStyle(Qt::SolidPattern);
    // Gives the item valid texts and rectangles for the starting value before any setter is
    // called.
    updateTexts();
}

GraphicsCombinedTextItem::~GraphicsCombinedTextItem() = default;

double GraphicsCombinedTextItem::value() const
{
    return d->value;
}

int GraphicsCombinedTextItem::precision() const
{
    return d->precision;
}

void GraphicsCombinedTextItem::setValue(double value, int precision)
{
    if (qFuzzyCompare(value, d->value) && precision == d->precision)
        return;
    d->value = value;
    // A precision of 7 is stored as 4 and one of -1 as 0, so precision() can differ from what was
    // passed in.
    d->precision = qBound(0, precision, kAmountMaxPrecision);
    updateTexts();
}

// The write side of the "value" property: each animation step that changes the value rebuilds the
// texts and the geometry.
void GraphicsCombinedTextItem::setAnimatedValue(double value)
{
    if (qFuzzyCompare(value, d->value))
        return;
    d->value = value;
    d->precision = qBound(0, d->precision, kAmountMaxPrecision);
    updateTexts();
}

QString GraphicsCombinedTextItem::firstText() const
{
    return d->firstText;
}

QString GraphicsCombinedTextItem::secondText() const
{
    return d->secondText;
}

QBrush GraphicsCombinedTextItem::brush() const
{
    return d->brush;
}

void GraphicsCombinedTextItem::setBrush(const QBrush& brush)
{
    if (brush == d->brush)
        return;
    d->brush = brush;
    update();
}

QPen GraphicsCombinedTextItem::pen() const
{
    return d->pen;
}

void GraphicsCombinedTextItem::setPen(const QPen& pen)
{
    if (pen == d->pen)
        return;
    d->pen = pen;
    // The pen width is part of the bounding rectangle, so a repaint alone would not be enough
    // here.
    updateGeometry();
}

QMarginsF GraphicsCombinedTextItem::margins() const
{
    return d->margins;
}

void GraphicsCombinedTextItem::setMargins(const QMarginsF& margins)
{
    const QMarginsF& old = d->margins;
    // qFuzzyCompare is relative: two zero margins match, but zero matches no other width, so a
    // change from or to 0 is always taken over.
    if (qFuzzyCompare(margins.left(), old.left()) && qFuzzyCompare(margins.top(), old.top())
        && qFuzzyCompare(margins.right(), old.right()) && qFuzzyCompare(margins.bottom(), old.bottom()))
        return;
    d->margins = margins;
    updateGeometry();
}

QFont GraphicsCombinedTextItem::font() const
{
    return d->firstFont;
}

void GraphicsCombinedTextItem::setFont(const QFont& font)
{
    d->firstFont = font;
    updateGeometry();
}

QFont GraphicsCombinedTextItem::secondFont() const
{
    return d->secondFont;
}

void GraphicsCombinedTextItem::setSecondFont(const QFont& font)
{
    d->secondFont = font;
    updateGeometry();
}

QChar GraphicsCombinedTextItem::symbol() const
{
    return d->symbol;
}

void GraphicsCombinedTextItem::setSymbol(QChar symbol)
{
    if (symbol == d->symbol)
        return;
    d->symbol = symbol;
    updateTexts();
}

QRectF GraphicsCombinedTextItem::backgroundRect() const
{
    return d->backgroundRect;
}

QRectF GraphicsCombinedTextItem::boundingRect() const
{
    return d->boundingRect;
}

void GraphicsCombinedTextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (d->backgroundRect.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(d->boundingRect);
    // The outline takes the brush's colour and so merges with the fill; the item's own pen is for
    // the two texts.
    painter->setPen(QPen(d->brush.color()));
    painter->setBrush(d->brush);
    painter->drawRoundedRect(d->backgroundRect, kAmountCornerRadius, kAmountCornerRadius, Qt::AbsoluteSize);
    painter->setPen(d->pen);
    painter->setFont(d->firstFont);
    painter->drawText(d->firstTextPos, d->firstText);
    painter->setFont(d->secondFont);
    painter->drawText(d->secondTextPos, d->secondText);
    painter->restore();
}

// Infinite and NaN amounts are no amount either: they read "N/A" like -1.
void GraphicsCombinedTextItem::updateTexts()
{
    if (isNoAmount(d->value)) {
        d->firstText = tr("N/A");
        d->secondText.clear();
    } else {
        const QPair<QString, QString> parts = Util::splitAmount(d->value, d->precision, kAmountLeadingDecimals, d->symbol);
        d->firstText = parts.first;
        d->secondText = parts.second;
    }
    // The widths are measured from the strings, so the layout has to follow each change of text.
    updateGeometry();
}

void GraphicsCombinedTextItem::updateGeometry()
{
    // The scene must be told before boundingRect changes, or its index would keep the item under
    // the old rectangle.
    prepareGeometryChange();
    const QFontMetricsF first(d->firstFont);
    const QFontMetricsF second(d->secondFont);
    const qreal firstWidth = first.horizontalAdvance(d->firstText);
    const qreal secondWidth = second.horizontalAdvance(d->secondText);
    const QMarginsF& m = d->margins;
    // With margins of 4 at the sides and 2 above and below, a first text 30 wide and 12 high and a
    // second text 10 wide, the rectangle is 48 by 16.
    d->backgroundRect = QRectF(0, 0, secondWidth + m.left() + firstWidth + m.right(),
                               first.height() + m.top() + m.bottom());
    // drawText takes a baseline position, not a top edge; sharing one lines up the two texts even
    // when their font sizes differ.
    const qreal baseline = m.top() + second.ascent();
    d->firstTextPos = QPointF(m.left(), baseline);
    // The second text starts where the first one's advance ends, at x = 34 in the example above.
    d->secondTextPos = QPointF(m.left() + firstWidth, baseline);
    const qreal penWidth = d->pen.widthF();
    // A pen 2 wide adds 1 at the left and top and 2 at the right and bottom: 48 by 16 becomes the
    // area from (-1, -1) to (50, 18).
    d->boundingRect = d->backgroundRect.adjusted(-penWidth / 2, -penWidth / 2, penWidth, penWidth);
    update();
}
