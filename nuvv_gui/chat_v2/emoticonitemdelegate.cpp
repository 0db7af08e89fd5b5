#include "chat_v2/emoticonitemdelegate.h"

#include "chat_v2/lazyemoticonmodel.h"

namespace {

const int cellMargin = 5;

} // namespace

EmoticonItemDelegate::EmoticonItemDelegate(QMovie* movie, QObject* parent)
    : PickerItemDelegate<EmoticonItemWidget>(movie, parent)
{
    setObjectName(QStringLiteral("EmoticonItemDelegate"));
}

QSize EmoticonItemDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& index) const
{
    const bool textEmoticon =
        index.data(LazyEmoticonModel::CategoryRole).toInt() == int(EmoticonV2::Category::Emoticons);
    const int side = (textEmoticon ? 24 : 32) + 2 * cellMargin;
    return QSize(side, side);
}
