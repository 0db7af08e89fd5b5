#pragma once

#include <QStyledItemDelegate>

// Paints a row of the settings page list: a light band behind the selected row, the
// page's icon at the leading edge and its name after it; no focus frame, no hover.
class PreferencesListWidgetDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
