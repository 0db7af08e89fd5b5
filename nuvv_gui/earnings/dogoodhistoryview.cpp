/*
 * Shows the days in a row without visible scroll bars and leaves the choice of day to its owner.
 * Wheel turns and scroll bar changes go out as signals only; the owner answers by setting the
 * current index and scrolling.
 */
#include "earnings/dogoodhistoryview.h"

#include "earnings/dogoodhistorydelegate.h"
#include "widgets/widgetutils.h"

#include <QScrollBar>
#include <QWheelEvent>

DoGoodHistoryView::DoGoodHistoryView(QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("DoGoodHistoryView"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Holds because the delegate gives the same size for every row.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setEnabled(false);
    verticalScrollBar()->setEnabled(false);
    // Lets a day stop exactly in the middle instead of snapping to an item's edge.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFlow(QListView::LeftToRight);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setMovement(QListView::Static);
    setDragEnabled(false);
    viewport()->setAutoFillBackground(false);
    WidgetUtils::setBackgroundColor(viewport(), Qt::transparent);
    setItemDelegate(new DoGoodHistoryDelegate(this));
}

QSize DoGoodHistoryView::sizeHint() const
{
    // One card. The empty arguments are fine as the delegate reads neither.
    return itemDelegate()->sizeHint(QStyleOptionViewItem(), QModelIndex());
}

void DoGoodHistoryView::wheelEvent(QWheelEvent* event)
{
    // Adding both axes lets a sideways wheel step the days too.
    const QPoint delta = event->angleDelta();
    if (delta.x() + delta.y() > 0)
        emit scrollUp();
    else
        emit scrollDown();
    event->accept();
}

void DoGoodHistoryView::horizontalScrollbarValueChanged(int)
{
    // Paging is the strip's business, not the list's.
    emit scrollValueChanged();
}
