#pragma once

#include <QModelIndex>
#include <QMovie>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

// Fills each cell of a composer picker with an Item widget (built from what the picker shares
// among its cells: its movie, or the GIF manager, and filled by its setModelIndex) laid over the
// item's rectangle.
template<typename Item, typename Source = QMovie>
class PickerItemDelegate : public QStyledItemDelegate
{
public:
    PickerItemDelegate(Source* source, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_source(source)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                          const QModelIndex& index) const override
    {
        auto* editor = new Item(m_source, parent);
        editor->setModelIndex(index);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* item = qobject_cast<Item*>(editor))
            item->setModelIndex(index);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        if (index.isValid())
            editor->setGeometry(option.rect);
    }

private:
    QPointer<Source> m_source;
};
