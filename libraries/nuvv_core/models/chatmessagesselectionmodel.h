#pragma once

#include <QHash>
#include <QItemSelectionModel>
#include <QPair>

// The chat timeline's selection: the selected rows and, for each, the selected part of
// its text, so that a drag over several messages starts and ends inside a message.
// Positions are display positions (an emoticon counts as one).
class ChatMessagesSelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    explicit ChatMessagesSelectionModel(QAbstractItemModel* model);
    ~ChatMessagesSelectionModel() override;

    // 0 when the row has no range.
    int selectionStart(int row) const;
    // -1 (to the end) when the row has no range.
    int selectionEnd(int row) const;

public slots:
    // Selects the rows from `anchorRow` to `row`, in either order; the drag began at
    // `startCursor` in the anchor row and stands at `endCursor` in `row`.
    void selectRow(int anchorRow, int row, int startCursor, int endCursor = -1);

private:
    void forgetRangesOnDeselection(const QItemSelection& selected, const QItemSelection& deselected);

    QHash<int, QPair<int, int>> m_ranges;
    bool m_announcing = false;
};
