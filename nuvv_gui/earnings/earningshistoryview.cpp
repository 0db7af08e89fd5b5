/*
 * Gives the fetching list its earnings wording and a delegate that the view owns and frees.
 */
#include "earnings/earningshistoryview.h"

#include "earnings/earningshistorydelegate.h"

EarningsHistoryView::EarningsHistoryView(QWidget* parent)
    : FetchingListView(tr("You have no earnings on record"), parent)
{
    setObjectName(QStringLiteral("EarningsHistoryView"));
    setItemDelegate(new EarningsHistoryDelegate(this));
}
