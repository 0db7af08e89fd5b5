/*
 * Draws a number on a rounded pill. setCount() and setMargins() run layoutText(), which fits the
 * font, lays out the digits and derives the pill size; paint() and pixmap() only read that result.
 * One of these setters has to change a value before painting, since the size is invalid until then
 * and paint() draws nothing.
 */
#include "avatar/badgepainter.h"

#include "avatar/avatarresources.h"
#include "util/fontfitting.h"

#include <QPainter>
#include <QTextLine>
#include <QTextOption>

BadgePainter::BadgePainter(int height)
    : m_height(height)
{
}

BadgePainter::BadgePainter(int height, const QFont& font)
    : m_font(font)
    , m_height(height)
{
}

void BadgePainter::setCount(quint64 count)
{
    // The count starts at 0, so setting 0 on a new object returns here without a layout.
    if (count == m_count)
        return;
    m_count = count;
    layoutText();
}

void BadgePainter::setMargins(const QMargins& margins)
{
    if (margins == m_margins)
        return;
    m_margins = margins;
    layoutText();
}

void BadgePainter::layoutText()
{
    // A point size of 0 or less is refused by QFont; the fitting below keeps it then.
    if (m_height > 0)
        m_font.setPointSizeF(m_height);
    m_font = Util::fitFontToHeight(m_font, m_height - m_margins.top() - m_margins.bottom(), 1.0);

    m_layout.clearLayout();
    m_layout.setText(QString::number(m_count));
    m_layout.setFont(m_font);
    m_layout.setTextOption(QTextOption(Qt::AlignCenter));
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout.endLayout();

    const int textWidth = m_layout.boundingRect().toAlignedRect().width();
    // The pill is never narrower than high. With height 12 and side margins of 2, a number 5 wide
    // gives max(12, 9) = 12, a circle, and one 14 wide gives 18.
    m_size = QSize(qMax(m_height, m_margins.left() + textWidth + m_margins.right()), m_height);
}

void BadgePainter::paint(QPainter* painter, const QPointF& topLeft) const
{
    if (!m_size.isValid())
        return;
    painter->save();
    // The outline is one pixel wide and centred on the path, so moving the path half a pixel
    // inward keeps it inside the badge.
    const QRectF pill = QRectF(topLeft, QSizeF(m_size)).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = pill.height() / 2;
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(m_backgroundColor);
    painter->setBrush(m_backgroundColor);
    painter->drawRoundedRect(pill, radius, radius);

    painter->setFont(m_font);
    painter->setPen(m_textColor);
    QRectF textRect(QPointF(), m_layout.boundingRect().size());
    textRect.moveCenter(pill.center());
    m_layout.draw(painter, textRect.topLeft());
    painter->restore();
}

QPixmap BadgePainter::pixmap(const QSize& size) const
{
    QPixmap pixmap = AvatarResources::transparentPixmap(size);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    paint(&painter, QPointF(0, 0));
    return pixmap;
}
