#pragma once

#include <QStyledItemDelegate>

// A row of the profile's country box: the large flag, the name and, while the country
// list shows dial prefixes, the prefix at the right edge.
class CountryComboBoxItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CountryComboBoxItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Width kept for the prefix at the right edge of a row.
    static constexpr int prefixWidth = 50;
};
