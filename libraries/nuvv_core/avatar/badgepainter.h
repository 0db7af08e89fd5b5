#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPixmap>
#include <QSize>
#include <QTextLayout>

class QPainter;
class QPointF;

// The rounded counter drawn on icons and list rows (unread counts, group sizes): a
// pill of a fixed height holding a number. Made on the stack for one drawing; the
// number is laid out only when the count or the margins change.
class BadgePainter
{
public:
    explicit BadgePainter(int height);
    BadgePainter(int height, const QFont& font);

    BadgePainter(const BadgePainter&) = delete;
    BadgePainter& operator=(const BadgePainter&) = delete;

    quint64 count() const { return m_count; }
    // Lays the number out again when it changed.
    void setCount(quint64 count);
    QMargins margins() const { return m_margins; }
    // Space between the number and the edge of the pill; lays out again when changed.
    void setMargins(const QMargins& margins);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color) { m_textColor = color; }

    // Outer size in logical pixels; invalid until the first layout.
    QSize size() const { return m_size; }

    // Draws the badge with its top-left corner at `topLeft`.
    void paint(QPainter* painter, const QPointF& topLeft) const;
    // A transparent pixmap of `size` (logical pixels) at the application's pixel ratio
    // with the badge at its top-left corner.
    QPixmap pixmap(const QSize& size) const;

private:
    void layoutText();

    QSize m_size{-1, -1};
    QColor m_backgroundColor{0xFC, 0x00, 0x21};
    QColor m_textColor{Qt::white};
    QFont m_font;
    QTextLayout m_layout;
    QMargins m_margins{6, 2, 6, 2};
    quint64 m_count = 0;
    int m_height;
};
