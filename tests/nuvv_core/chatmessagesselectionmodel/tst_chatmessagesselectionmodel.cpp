/*
 * Drags over chat rows must leave two things behind: the set of selected rows, and a start and end
 * position for the rows where the drag begins and ends. Each test builds its own selection, drives
 * it with selectRow or the inherited QItemSelectionModel calls, and reads the positions back row
 * by row. A row without a position of its own reads as 0 and -1. The tests also fix when the
 * change is announced, what clearing forgets, and what happens without a model.
 */
#include "models/chatmessagesselectionmodel.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QStringListModel>

using Range = QPair<int, int>;

namespace {

// Asks every row by number, selected or not, so a position left on a row outside the drag shows up
// too.
QList<Range> rangesOf(const ChatMessagesSelectionModel& selection, int rows)
{
    QList<Range> ranges;
    for (int row = 0; row < rows; ++row)
        ranges.append({selection.selectionStart(row), selection.selectionEnd(row)});
    return ranges;
}

// Sorted because selectedIndexes() promises no row order, while the expected lists are written in
// ascending order.
QList<int> selectedRows(const ChatMessagesSelectionModel& selection)
{
    QList<int> rows;
    for (const QModelIndex& index : selection.selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class TestChatMessagesSelectionModel : public QObject
{
    Q_OBJECT

private:
    // Ten equal texts: the tests look at row numbers alone.
    QStringListModel m_rows{QVector<QString>(10, QStringLiteral("row")).toList()};

private slots:
    void rangesOfADrag_data()
    {
        QTest::addColumn<int>("firstClick");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<Range>>("expected");
        // Both an unselected row and a row wholly inside the drag report this pair, so the
        // selected rows are compared separately.
        const Range whole(0, -1);
        // The test passes 5 for the anchor and 2 for the other end. Within one row both land on
        // row 3 as {5, 2}: the direction is kept, not sorted.
        QTest::newRow("inside one row, backwards")
            << -1 << 3 << 3 << QList<int>{3}
            << QList<Range>{whole, whole, whole, {5, 2}, whole, whole, whole, whole, whole, whole};
        // Downwards, row 4 runs from 5 to its end, {5, -1}, and row 7 from its start to 2, {0, 2}.
        QTest::newRow("down from row 4 to row 7")
            << -1 << 4 << 7 << QList<int>{4, 5, 6, 7}
            << QList<Range>{whole, whole, whole, whole, {5, -1}, whole, whole, {0, 2}, whole, whole};
        // Upwards the roles swap: row 4 is the top and starts at 2, and the anchor row 7 ends at
        // 5.
        QTest::newRow("up from a clicked row 7 to row 4")
            << 7 << 7 << 4 << QList<int>{4, 5, 6, 7}
            << QList<Range>{whole, whole, whole, whole, {2, -1}, whole, whole, {0, 5}, whole, whole};
    }

    void rangesOfADrag()
    {
        QFETCH(int, firstClick);
        QFETCH(int, anchor);
        QFETCH(int, row);
        QFETCH(QList<int>, selected);
        QFETCH(QList<Range>, expected);
        ChatMessagesSelectionModel selection(&m_rows);
        if (firstClick >= 0)
            selection.select(m_rows.index(firstClick), QItemSelectionModel::ClearAndSelect);
        // Attached after the first click, so the single signal counted below is the drag's own.
        QSignalSpy changed(&selection, &QItemSelectionModel::selectionChanged);

        selection.selectRow(anchor, row, 5, 2);

        QCOMPARE(selectedRows(selection), selected);
        QCOMPARE(rangesOf(selection, 10), expected);
        QCOMPARE(changed.count(), 1);
    }

    void listenersReadTheNewRanges()
    {
        ChatMessagesSelectionModel selection(&m_rows);
        QList<Range> heard;
        // The lambda runs while the signal is being emitted. Positions stored after the
        // announcement would be heard as 0, -1.
        connect(&selection, &QItemSelectionModel::selectionChanged, this,
                [&] { heard.append({selection.selectionStart(2), selection.selectionEnd(2)}); });
        selection.selectRow(2, 2, 1, 4);
        QCOMPARE(heard, QList<Range>{Range(1, 4)});
    }

    void aPlainDeselectionForgetsTheRanges()
    {
        ChatMessagesSelectionModel selection(&m_rows);
        selection.selectRow(1, 3, 4, 6);
        selection.clearSelection();
        QCOMPARE(rangesOf(selection, 4), QVector<Range>(4, Range(0, -1)).toList());

        // Clearing must not stop a later drag from storing its positions.
        selection.selectRow(8, 8, 1, 3);
        QCOMPARE(selection.selectionStart(8), 1);
        QCOMPARE(selection.selectionEnd(8), 3);
    }

    // The announcement of a range apart from the old selection lists only deselected
    // rows; the new range must survive it.
    void aRangeApartFromTheOldSelectionKeepsItsRange()
    {
        ChatMessagesSelectionModel selection(&m_rows);
        selection.selectRow(1, 1, 2, 4);
        selection.selectRow(6, 6, 1, 3);
        QCOMPARE(selectedRows(selection), QList<int>{6});
        QCOMPARE(selection.selectionStart(6), 1);
        QCOMPARE(selection.selectionEnd(6), 3);
        QCOMPARE(selection.selectionStart(1), 0);
        QCOMPARE(selection.selectionEnd(1), -1);
    }

    void withoutAModelNothingHappens()
    {
        ChatMessagesSelectionModel selection(nullptr);
        selection.selectRow(0, 3, 1, 2);
        QVERIFY(!selection.hasSelection());
        QCOMPARE(selection.selectionStart(0), 0);
        QCOMPARE(selection.selectionEnd(0), -1);
    }
};

NUVV_TEST_GUILESS_MAIN(TestChatMessagesSelectionModel)
#include "tst_chatmessagesselectionmodel.moc"
