#pragma once

#include <QStyledItemDelegate>

// Paints one earning: flag, date and time, source icon, network level, coin and amount,
// with the year above the first row of each year.
class EarningsHistoryDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit EarningsHistoryDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
