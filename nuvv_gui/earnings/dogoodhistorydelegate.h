#pragma once

#include <QStyledItemDelegate>

// Paints one day of the do-good strip: a small card with the amount given, a green arrow
// when it went up, and the day and month on a coloured square.
class DoGoodHistoryDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DoGoodHistoryDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
