/*
 * Arranges the participant tiles in centred columns that scroll sideways by two arrow buttons, as
 * the scroll bars are hidden. Inserted rows get their tiles at once, while the layout waits for a
 * short timer, so a burst of changes ends in one pass of layoutItems. That method centres the grid
 * through the viewport margins, and updateScrolls then shows an arrow only on a side with more to
 * scroll to. Menu requests from the delegate leave through participantsMenuRequested, which adds
 * the tile's rectangle.
 */
#include "chat_v2/callareaview.h"

#include "chat_v2/callareadelegate.h"
#include "widgets/button.h"

#include <QScrollBar>

namespace {

constexpr int marginX = 35;
constexpr int marginY = 3;

} // namespace

CallAreaView::CallAreaView(QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("CallAreaView"));
    setMinimumHeight(140);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With wrapping, a full column continues in a new one to its right, so overflow scrolls
    // horizontally.
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::Batched);
    setSpacing(0);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setMouseTracking(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setAutoFillBackground(false);
    // The area's own colour shows through.
    QPalette transparentBase = palette();
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparentBase);
    setViewportMargins(marginX, marginY, marginX, marginY);

    auto* delegate = new CallAreaDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &CallAreaDelegate::showParticipantsMenu, this, &CallAreaView::participantsMenuRequested);

    m_leftScrollButton = scrollButton(QStringLiteral(":/nuvv_gui/mainwindow/resources/arrow_left_9x14.svg"),
                                      QStringLiteral("leftScrollButton"), -1);
    m_rightScrollButton = scrollButton(QStringLiteral(":/nuvv_gui/mainwindow/resources/arrow_right_9x14.svg"),
                                       QStringLiteral("rightScrollButton"), 1);
    m_layoutTimer.setSingleShot(true);
    connect(&m_layoutTimer, &QTimer::timeout, this, &CallAreaView::layoutItems);
    updateScrollButtonsGeometry();
}

Button* CallAreaView::scrollButton(const QString& icon, const QString& name, int direction)
{
    auto* button = new Button(QIcon(icon), this);
    button->setObjectName(name);
    button->setFixedWidth(30);
    button->setIconSize(QSize(18, 28));
    button->setBackgroundColor(Button::Normal, Qt::transparent);
    button->setBackgroundColor(Button::Hover, Qt::transparent);
    button->setBorderColor(Button::Normal, Qt::transparent);
    // The button is a sibling of the viewport and overlaps it, so the viewport has to lie below it
    // to leave it visible and clickable.
    viewport()->stackUnder(button);
    connect(button, &Button::clicked, this, [this, direction] {
        QScrollBar* bar = horizontalScrollBar();
        // QScrollBar keeps the value within its range, so a page step past either end stops there.
        bar->setValue(bar->value() + direction * bar->pageStep());
        updateScrolls();
    });
    return button;
}

void CallAreaView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The base class must know the new rows before editors are opened for them.
    QListView::rowsInserted(parent, start, end);
    for (int row = start; row <= end; ++row)
        openPersistentEditor(model()->index(row, 0, parent));
    m_layoutTimer.start(10);
}

void CallAreaView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QListView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still in the model at this point, and a layout made now would count them.
    // Starting a running timer again also restarts its 10 ms.
    m_layoutTimer.start(10);
}

void CallAreaView::layoutItems()
{
    // A resize can come before a model is set.
    if (!model())
        return;
    const int count = model()->rowCount(rootIndex());
    if (count == 0)
        return;
    viewport()->setUpdatesEnabled(false);
    const int s = spacing();
    const int cellWidth = 2 * s + CallAreaDelegate::tileWidth;
    const int cellHeight = 2 * s + CallAreaDelegate::tileHeight;
    int columns = qMax(1, (width() - 2 * marginX) / cellWidth);
    const int rows = qMax(1, (height() - 2 * marginY) / cellHeight);
    // Drops columns that would stay empty. A view of 500 by 140 with no spacing holds (500 - 70) /
    // 110 = 3 columns and 134 / 120 = 1 row; two tiles reduce that to 2 columns. As count is at
    // least 1 here, one column or more remains.
    if (count < columns * rows)
        columns -= (columns * rows - count) / rows;
    const int mx = (width() - cellWidth * columns) / 2;
    const int my = (height() - cellHeight * rows) / 2;
    // In the example above mx is (500 - 220) / 2 = 140 and my is 10, so the margins are 139 and 9
    // and the viewport is two pixels larger than the grid each way. The sums use the view's size,
    // not the viewport's, so new margins do not alter the next result.
    setViewportMargins(mx - 1, my - 1, mx - 1, my - 1);
    updateScrolls();
    viewport()->setUpdatesEnabled(true);
}

void CallAreaView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Needed besides the call in layoutItems, which returns early without a model or rows.
    updateScrolls();
    updateScrollButtonsGeometry();
    layoutItems();
}

void CallAreaView::wheelEvent(QWheelEvent* event)
{
    QListView::wheelEvent(event);
    updateScrolls();
}

void CallAreaView::updateScrollButtonsGeometry()
{
    const QRect area = rect();
    const int leftY = area.y() + (area.height() - m_leftScrollButton->height()) / 2;
    m_leftScrollButton->move(area.x() + 5, leftY);
    const int rightY = area.y() + (area.height() - m_rightScrollButton->height()) / 2;
    m_rightScrollButton->move(area.x() + area.width() - m_rightScrollButton->width() - 5, rightY);
}

void CallAreaView::updateScrolls()
{
    const QScrollBar* bar = horizontalScrollBar();
    // When everything fits, minimum and maximum are equal and both arrows disappear.
    m_leftScrollButton->setVisible(bar->value() != bar->minimum());
    m_rightScrollButton->setVisible(bar->value() != bar->maximum());
}

void CallAreaView::participantsMenuRequested(const QPoint& globalPos, const QString& jid)
{
    // A tile scrolled out of the strip has no place for the menu to point at.
    const QPoint at = viewport()->mapFromGlobal(globalPos);
    const QModelIndex index = viewport()->rect().contains(at) ? indexAt(at) : QModelIndex();
    QRect itemRect;
    if (index.isValid()) {
        const QRect visual = visualRect(index);
        // visualRect answers in viewport coordinates, while receivers get screen coordinates, as
        // in globalPos.
        itemRect = QRect(viewport()->mapToGlobal(visual.topLeft()), visual.size());
    }
    // With no tile under the point the rectangle stays null, and the request is still passed on.
    emit showParticipantsMenu(globalPos, jid, itemRect);
}
