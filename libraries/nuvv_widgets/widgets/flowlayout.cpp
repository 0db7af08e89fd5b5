/*
 * Arranges layout items in rows that run left to right and wrap at the right edge, like words in a
 * paragraph. One routine, layOut, both measures and moves: setGeometry and the setters run it with
 * apply set, while heightForWidth runs it dry and keeps only the height. It collects the
 * rectangles of all rows first, shifting finished rows when they are centred, and touches the
 * items last.
 */
#include "widgets/flowlayout.h"

#include <QVector>

FlowLayout::FlowLayout(QWidget* parent)
    : QLayout(parent)
{
}

FlowLayout::~FlowLayout()
{
    // Qt leaves the items of a custom layout to its destructor; the widgets inside them belong to
    // their parent widget.
    qDeleteAll(m_items);
}

void FlowLayout::setSpacing(int spacing)
{
    if (spacing == m_horizontalSpacing && spacing == m_verticalSpacing)
        return;
    m_horizontalSpacing = spacing;
    m_verticalSpacing = spacing;
    layOut(geometry(), true);
}

int FlowLayout::horizontalSpacing() const
{
    return m_horizontalSpacing;
}

int FlowLayout::verticalSpacing() const
{
    return m_verticalSpacing;
}

void FlowLayout::setRowsCentred(bool centred)
{
    if (centred == m_rowsCentred)
        return;
    m_rowsCentred = centred;
    layOut(geometry(), true);
}

bool FlowLayout::rowsCentred() const
{
    return m_rowsCentred;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return m_items.value(index, nullptr);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // Ownership passes to the caller, as the destructor no longer sees the item.
    return m_items.takeAt(index);
}

int FlowLayout::count() const
{
    return m_items.size();
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    // The largest width and the largest height count separately: items of 50x20 and 30x40 need
    // 50x40 plus margins.
    QSize size(0, 0);
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    layOut(rect, true);
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return layOut(QRect(0, 0, width, 0), false).height();
}

QRect FlowLayout::layOut(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // One past the last pixel, so an item exactly as wide as the area still fits.
    const int rightEdge = area.x() + area.width();
    QVector<QLayoutItem*> items;
    QVector<QRect> placed;
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    int rowStart = 0;

    // Moves the row by half its free space.
    const auto centreRow = [&] {
        if (!m_rowsCentred)
            return;
        // x already includes a spacing after the last item, which is added back. Two items of 40
        // with spacing 10 in a width of 100 leave x at 100, so the offset is (10 + 100 - 100) / 2
        // = 5.
        const int offset = (m_horizontalSpacing + rightEdge - x) / 2;
        for (int i = rowStart; i < placed.size(); ++i)
            placed[i].translate(offset, 0);
    };

    for (QLayoutItem* item : m_items) {
        // Only widget items are skipped; a spacer is empty too but keeps its place.
        if (item->widget() && item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // A row ends only once it has some height, so an item wider than the area stays alone.
        if (x + hint.width() > rightEdge && rowHeight > 0) {
            centreRow();
            rowStart = placed.size();
            x = area.x();
            y += rowHeight + m_verticalSpacing;
            rowHeight = 0;
        }
        items.append(item);
        placed.append(QRect(QPoint(x, y), hint));
        x += hint.width() + m_horizontalSpacing;
        rowHeight = qMax(rowHeight, hint.height());
    }
    centreRow();

    QRect used;
    for (int i = 0; i < placed.size(); ++i) {
        if (apply)
            items.at(i)->setGeometry(placed.at(i));
        used |= placed.at(i);
    }
    return used.marginsAdded(contentsMargins());
}
