/*
 * Replaces the normal painting of a source with three layers: a filled rounded path, its optional
 * outline, and the source's pixmap clipped to a smaller path of the same shape. The setters for
 * radius, border and palette schedule a repaint when their value changes. The two role setters
 * only store, and their roles are looked up in the palette at the next draw.
 */
#include "widgets/roundedrecteffect.h"

#include "widgets/widgetutils.h"

#include <QPainter>

#include <cmath>

RoundedRectEffect::RoundedRectEffect(int corners, QObject* parent)
    : QGraphicsEffect(parent)
    , m_corners(corners)
{
}

int RoundedRectEffect::corners() const
{
    return m_corners;
}

qreal RoundedRectEffect::radius() const
{
    return m_radius;
}

void RoundedRectEffect::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
}

qreal RoundedRectEffect::borderWidth() const
{
    return m_borderWidth;
}

void RoundedRectEffect::setBorderWidth(qreal width)
{
    if (qFuzzyCompare(width, m_borderWidth))
        return;
    m_borderWidth = width;
    update();
}

QColor RoundedRectEffect::borderColor() const
{
    return m_borderColor;
}

void RoundedRectEffect::setBorderColor(const QColor& color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    update();
}

QPalette::ColorRole RoundedRectEffect::backgroundRole() const
{
    return m_backgroundRole;
}

void RoundedRectEffect::setBackgroundRole(QPalette::ColorRole role)
{
    // Requests no repaint by itself, so set the roles before a palette or other change that does.
    m_backgroundRole = role;
}

QPalette::ColorRole RoundedRectEffect::borderRole() const
{
    return m_borderRole;
}

void RoundedRectEffect::setBorderRole(QPalette::ColorRole role)
{
    m_borderRole = role;
}

QPalette RoundedRectEffect::palette() const
{
    return m_palette;
}

void RoundedRectEffect::setPalette(const QPalette& palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    update();
}

void RoundedRectEffect::draw(QPainter* painter)
{
    QPoint offset;
    // A source that isn't a pixmap is rendered in device coordinates, at the resolution of the
    // target, and scaled back into the logical bounds below.
    const QPixmap pixmap = sourceIsPixmap() ? sourcePixmap(Qt::LogicalCoordinates, &offset)
                                            : sourcePixmap(Qt::DeviceCoordinates, &offset);
    // Without source content, neither background nor border is painted.
    if (pixmap.isNull())
        return;

    painter->save();
    // Square corners are drawn on whole pixels: an opaque window has nothing below its
    // edges to blend them with.
    const int corners = m_radius > 0 ? m_corners : 0;
    painter->setRenderHint(QPainter::Antialiasing, corners != 0);
    qreal inset = 0;
    if (std::abs(m_borderWidth) <= 1e-12) {
        painter->setPen(Qt::NoPen);
    } else {
        const QColor color = m_borderColor.isValid() ? m_borderColor : m_palette.color(m_borderRole);
        painter->setPen(QPen(color, m_borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // A pen straddles its path, so half a pixel inwards puts the outer edge of a 1 wide border
        // exactly on the bounds.
        inset = 0.5;
    }
    painter->setBrush(m_palette.color(m_backgroundRole));
    const QRectF bounds = boundingRect();
    painter->drawPath(WidgetUtils::roundedRectPath(bounds.adjusted(inset, inset, -inset, -inset), m_radius, corners));

    // A border of 1 clips the content 1.5 inside the bounds; without a border both terms are 0 and
    // the content reaches the edge.
    const qreal clipInset = m_borderWidth + inset;
    painter->setClipPath(
        WidgetUtils::roundedRectPath(bounds.adjusted(clipInset, clipInset, -clipInset, -clipInset), m_radius, corners),
        Qt::ReplaceClip);
    // The pixmap covers the full bounds, so the border cuts off the content's rim and doesn't
    // shrink it.
    painter->drawPixmap(bounds, pixmap, QRectF(pixmap.rect()));
    painter->restore();
}
