/*
 * Shows list rows through editors that stay open: when the model reports inserted rows, the view
 * opens a persistent editor on each of them, so the delegate's widget stands where a painted item
 * would.
 */
#include "phoneentry/searchresultview.h"

#include "widgets/widgetutils.h"

SearchResultView::SearchResultView(QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("SearchResultView"));
    setMouseTracking(true);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    const QColor background(QStringLiteral("#31353F"));
    viewport()->setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(viewport(), background);
    WidgetUtils::setForegroundColor(this, background);
}

void SearchResultView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The base class must take in the new rows before editors are opened on them.
    QListView::rowsInserted(parent, start, end);
    // Both ends count: start 3 and end 5 open three editors.
    for (int row = start; row <= end; ++row)
        openPersistentEditor(model()->index(row, 0, parent));
}
