#include "home/myzubbview.h"

#include <QScrollBar>

MyZubbView::MyZubbView(QWidget* parent)
    : FetchingListView(tr("You have no recent notifications"), parent)
{
    setObjectName(QStringLiteral("MyZubbView"));
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows stay where they are to the pixel.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Scrolled back up into the rows: the room below is no longer needed.
        if (m_slack > 0 && value <= verticalScrollBar()->maximum() - m_slack) {
            m_slack = 0;
            updateGeometries();
        }
    });
}

void MyZubbView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!parent.isValid() && top.isValid()) {
        if (top.row() < start || top.row() > end) {
            m_anchor = top;
            m_anchorTop = visualRect(top).top();
        } else {
            // The first row after the removed ones takes the place of the first removed one;
            // without one, the row before keeps its own.
            const QModelIndex after = model()->index(end + 1, 0);
            const QModelIndex before = model()->index(start - 1, 0);
            m_anchor = after.isValid() ? after : before;
            m_anchorTop = after.isValid() ? visualRect(model()->index(start, 0)).top() : visualRect(before).top();
        }
    }
    // In single selection the row after a removed current row becomes current; the view must
    // not scroll to it.
    const bool autoScrolls = hasAutoScroll();
    setAutoScroll(false);
    FetchingListView::rowsAboutToBeRemoved(parent, start, end);
    setAutoScroll(autoScrolls);
}

void MyZubbView::updateGeometries()
{
    FetchingListView::updateGeometries();
    QScrollBar* bar = verticalScrollBar();
    const int rowsEnd = bar->maximum();
    if (m_anchor.isValid()) {
        const int wanted = bar->value() + visualRect(m_anchor).top() - m_anchorTop;
        m_anchor = QPersistentModelIndex();
        m_slack = qMax(m_slack, wanted - rowsEnd);
        bar->setRange(0, rowsEnd + qMax(0, m_slack));
        bar->setValue(wanted);
        return;
    }
    m_slack = qMax(0, qMin(m_slack, bar->value() - rowsEnd));
    if (m_slack > 0)
        bar->setRange(0, rowsEnd + m_slack);
}

void MyZubbView::leaveEvent(QEvent* event)
{
    FetchingListView::leaveEvent(event);
    if (m_slack > 0) {
        m_slack = 0;
        updateGeometries();
    }
}
