#include "phoneentry/searchresultdelegate.h"

#include "models/phonebooksearchlistmodel.h"
#include "phoneentry/searchresultitemwidget.h"

SearchResultDelegate::SearchResultDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    setObjectName(QStringLiteral("SearchResultDelegate"));
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The row's widget cuts the name to the list's width; a hint of the name's width made
    // the rows wider than the list, and the number and the rate went out of sight.
    return QSize(0, 35);
}

QWidget* SearchResultDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const
{
    auto* item = new SearchResultItemWidget(parent);
    setEditorData(item, index);
    return item;
}

void SearchResultDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* item = qobject_cast<SearchResultItemWidget*>(editor);
    if (!item)
        return;
    item->setAvatar(index.data(PhoneBookSearchListModel::AvatarRole).value<QPixmap>());
    item->setFlag(index.data(PhoneBookSearchListModel::FlagRole).value<QPixmap>());
    item->setRate(index.data(PhoneBookSearchListModel::RateTextRole).toString());
    item->setName(index.data(Qt::DisplayRole).toString());
    item->setPhone(index.data(PhoneBookSearchListModel::FormattedNumberRole).toString());
}

void SearchResultDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (index.isValid())
        editor->setGeometry(option.rect);
}
