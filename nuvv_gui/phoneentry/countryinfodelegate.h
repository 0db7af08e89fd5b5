#pragma once

#include <QStyledItemDelegate>

// A country row: small flag, "name (prefix)" and, after it, the country's rate.
class CountryInfoDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CountryInfoDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
