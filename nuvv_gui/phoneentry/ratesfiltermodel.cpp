/*
 * Lets a source row through only when its first column gives true for HasRatesRole; a missing
 * value counts as false.
 */
#include "phoneentry/ratesfiltermodel.h"

#include "models/countryinfolistmodel.h"

RatesFilterModel::RatesFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool RatesFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return index.data(CountryInfoListModel::HasRatesRole).toBool();
}
