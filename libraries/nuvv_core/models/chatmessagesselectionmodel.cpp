#include "models/chatmessagesselectionmodel.h"

#include <algorithm>

ChatMessagesSelectionModel::ChatMessagesSelectionModel(QAbstractItemModel* model)
    : QItemSelectionModel(model)
{
    connect(this, &QItemSelectionModel::selectionChanged, this,
            &ChatMessagesSelectionModel::forgetRangesOnDeselection);
}

ChatMessagesSelectionModel::~ChatMessagesSelectionModel() = default;

int ChatMessagesSelectionModel::selectionStart(int row) const
{
    return m_ranges.value(row, {0, -1}).first;
}

int ChatMessagesSelectionModel::selectionEnd(int row) const
{
    return m_ranges.value(row, {0, -1}).second;
}

void ChatMessagesSelectionModel::selectRow(int anchorRow, int row, int startCursor, int endCursor)
{
    QAbstractItemModel* itemModel = model();
    if (!itemModel)
        return;
    const QItemSelection range(itemModel->index(std::min(anchorRow, row), 0),
                               itemModel->index(std::max(anchorRow, row), 0));
    const QItemSelection previous = selection();
    QItemSelection toggled = previous;
    toggled.merge(range, QItemSelectionModel::Toggle);
    // Toggling the old rows off and the range's on leaves exactly the range selected;
    // listeners hear of it once, below, after the ranges are stored.
    const bool wasBlocked = blockSignals(true);
    select(toggled, QItemSelectionModel::Toggle);
    blockSignals(wasBlocked);

    m_ranges.clear();
    const QModelIndexList indexes = selectedIndexes();
    QList<int> rows;
    rows.reserve(indexes.size());
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    // Dragging above the anchor: the top row ends where the drag stands.
    if (!rows.isEmpty() && rows.constFirst() > rows.constLast()) {
        std::sort(rows.begin(), rows.end());
        std::swap(startCursor, endCursor);
    }
    if (rows.size() == 1) {
        m_ranges.insert(rows.constFirst(), {startCursor, endCursor});
    } else if (rows.size() > 1) {
        for (int row : qAsConst(rows))
            m_ranges.insert(row, {0, -1});
        m_ranges.insert(rows.constFirst(), {startCursor, -1});
        m_ranges.insert(rows.constLast(), {0, endCursor});
    }
    // Announced whole, both selections as they stand: a row in both can still have changed
    // its range (a drag jumping past it turns its part into the whole row), and the
    // difference that emitSelectionChanged() would send leaves such a row out. Listeners
    // clear what was selected before they show what is. This is no plain deselection and
    // keeps the ranges just stored.
    m_announcing = true;
    emit selectionChanged(selection(), previous);
    m_announcing = false;
}

void ChatMessagesSelectionModel::forgetRangesOnDeselection(const QItemSelection& selected,
                                                           const QItemSelection& deselected)
{
    if (!m_announcing && selected.isEmpty() && !deselected.isEmpty())
        m_ranges.clear();
}
