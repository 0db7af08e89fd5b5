/*
 * Shows one line of text through a child QGraphicsSimpleTextItem. The whole text stays in m_text,
 * and the child holds what fits. Changes of text, font or elide mode only store the new setting
 * and ask for a layout; setGeometry then elides to the given width and updateTextPosition places
 * the child.
 */
#include "graphics/graphicssimpletext.h"

#include "widgets/alignrect.h"

#include <QBrush>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>

// The child belongs to this item and is deleted with it. It is declared before m_metrics, which
// reads its font here, so the order of the two members matters.
SimpleTextGraphicsWidget::SimpleTextGraphicsWidget(QGraphicsItem* parent)
    : GraphicsWidget(parent)
    , m_textItem(new QGraphicsSimpleTextItem(this))
    , m_metrics(m_textItem->font())
{
}

QString SimpleTextGraphicsWidget::text() const
{
    return m_text;
}

void SimpleTextGraphicsWidget::setText(const QString& text)
{
    if (text == m_text)
        return;
    prepareGeometryChange();
    m_text = text;
    updateGeometry();
}

QString SimpleTextGraphicsWidget::displayedText() const
{
    return m_textItem->text();
}

void SimpleTextGraphicsWidget::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_elideMode)
        return;
    prepareGeometryChange();
    m_elideMode = mode;
    updateGeometry();
}

void SimpleTextGraphicsWidget::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    // Alignment changes no size, so moving the child is enough and no layout is needed.
    updateTextPosition();
}

void SimpleTextGraphicsWidget::setColor(const QColor& color)
{
    if (m_textItem->brush().color() == color)
        return;
    m_textItem->setBrush(QBrush(color));
    update();
}

void SimpleTextGraphicsWidget::setTextFont(const QFont& font)
{
    if (font == m_textItem->font())
        return;
    prepareGeometryChange();
    m_textItem->setFont(font);
    // Eliding and the size hints measure with these metrics, so they must change together with the
    // child's font.
    m_metrics = QFontMetricsF(font);
    updateGeometry();
}

QGraphicsSimpleTextItem* SimpleTextGraphicsWidget::textItem() const
{
    return m_textItem;
}

void SimpleTextGraphicsWidget::setGeometry(const QRectF& rect)
{
    prepareGeometryChange();
    GraphicsWidget::setGeometry(rect);
    // Elided from the whole text each time, not from what the child shows, so a wider geometry
    // brings the cut part back.
    m_textItem->setText(m_elideMode == Qt::ElideNone ? m_text
                                                     : m_metrics.elidedText(m_text, m_elideMode, rect.width(), 0));
    updateTextPosition();
}

void SimpleTextGraphicsWidget::updateTextPosition()
{
    Qt::Alignment alignment = m_alignment;
    // In right-to-left layouts left and right swap. The else keeps a side just swapped from being
    // swapped back, and centred text stays as it is.
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft) {
        if (alignment & Qt::AlignLeft)
            alignment = (alignment & ~Qt::AlignLeft) | Qt::AlignRight;
        else if (alignment & Qt::AlignRight)
            alignment = (alignment & ~Qt::AlignRight) | Qt::AlignLeft;
    }
    QRectF textRect = m_textItem->boundingRect();
    alignRect(alignment, boundingRect(), &textRect);
    m_textItem->setPos(textRect.topLeft());
}

QSizeF SimpleTextGraphicsWidget::sizeHint(Qt::SizeHint which, const QSizeF& constraint) const
{
    Q_UNUSED(constraint)
    const QSizeF base(m_metrics.horizontalAdvance(QStringLiteral("XXXX")), m_metrics.height());
    switch (which) {
    case Qt::MinimumSize:
        // Text that can be elided may shrink to the width of two ellipsis characters; other text,
        // and an empty one, asks for the width of four X.
        if (m_elideMode != Qt::ElideNone && !m_text.isEmpty())
            return {2 * m_metrics.horizontalAdvance(QChar(0x2026)), base.height()};
        return base;
    case Qt::PreferredSize:
        // The whole text, not the text as last elided: a label once squeezed would never
        // be offered room again.
        return {m_metrics.horizontalAdvance(m_text), base.height()};
    case Qt::MaximumSize:
        // The width may grow practically without limit, while the height stays at one line.
        return {16777215, base.height()};
    default:
        return base;
    }
}
