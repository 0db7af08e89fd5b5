#pragma once

#include <QModelIndex>
#include <QMovie>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

// Fills each cell of a composer picker with an Item widget (built from the picker's shared movie
// and filled by its setModelIndex) laid over the item's rectangle.
template<typename Item>
class PickerItemDelegate : public QStyledItemDelegate
{
public:
    PickerItemDelegate(QMovie* movie, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_movie(movie)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                          const QModelIndex& index) const override
    {
        auto* editor = new Item(m_movie, parent);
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
    QPointer<QMovie> m_movie;
};
