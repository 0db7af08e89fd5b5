/*
 * Shows phone-book matches through the delegate's editor interface: createEditor builds a row's
 * widget and fills it at once by calling setEditorData, which can also refill an existing widget
 * from its index.
 */
#pragma once

#include <QStyledItemDelegate>

// Makes each phone-book match a SearchResultItemWidget.
class SearchResultDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit SearchResultDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
