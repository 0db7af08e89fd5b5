#pragma once

#include <QSortFilterProxyModel>

// The countries for which a call rate is known.
class RatesFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit RatesFilterModel(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
