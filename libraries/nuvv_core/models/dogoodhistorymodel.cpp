/*
 * Keeps the rows sorted by time, so that row 0 holds the id from which the next older batch is
 * requested. The list the controller already holds and each batch it receives later go through
 * appendItems, which also ends the fetch under way and notes whether the batch held anything. When
 * the controller's state changes, the rows are dropped and built again from its current list.
 */
#include "models/dogoodhistorymodel.h"

#include "backend/dogood.h"
#include "backend/dogooditem.h"
#include "dogoodcontroller.h"

#include <QBrush>
#include <QColor>

DoGoodHistoryModel::DoGoodHistoryModel(DoGoodController* controller, QObject* parent)
    : QStandardItemModel(parent)
    , m_controller(controller)
{
    Q_ASSERT(controller);
    setObjectName(QStringLiteral("DoGoodHistoryModel"));
    setSortRole(TimeRole);
    connect(controller, &DoGoodController::fetchedItemsReceived, this, &DoGoodHistoryModel::appendItems);
    connect(controller, &DoGoodController::doGoodChanged, this, &DoGoodHistoryModel::showCurrentState);
    connect(controller, &DoGoodController::requestFailed, this, [this] { m_fetching = false; });
    appendItems(controller->doGood().items());
}

DoGoodHistoryModel::~DoGoodHistoryModel() = default;

void DoGoodHistoryModel::appendItems(const QList<Backend::DoGoodItem>& items)
{
    QList<QStandardItem*> rows;
    rows.reserve(items.size());
    for (const Backend::DoGoodItem& entry : items) {
        auto* row = new QStandardItem;
        row->setEditable(false);
        row->setForeground(QBrush(QColor(0x22, 0x25, 0x2d)));
        row->setData(entry.id(), IdRole);
        row->setData(entry.amount(), AmountRole);
        row->setData(entry.time(), TimeRole);
        row->setData(int(entry.status()), StatusRole);
        rows.append(row);
    }
    if (!rows.isEmpty()) {
        invisibleRootItem()->insertRows(rowCount(), rows);
        // Rows are inserted at the end and the sort moves them into place: with times 30 and 40
        // shown, a batch of 10 and 20 ends as 10, 20, 30, 40, and the next request starts from the
        // id at time 10.
        sort(0, Qt::AscendingOrder);
    }
    m_fetching = false;
    m_hasMore = !items.isEmpty();
    emit fetchedItemsReceived();
}

void DoGoodHistoryModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    if (m_fetching || rowCount() == 0 || !m_controller)
        return;
    m_controller->requestHistoryOlderThan(index(0, 0).data(IdRole).toString());
    m_fetching = true;
}

void DoGoodHistoryModel::showCurrentState()
{
    // appendItems only adds rows, so the old ones must go first.
    clear();
    appendItems(m_controller->doGood().items());
}
