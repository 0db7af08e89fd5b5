#pragma once

#include "chat_v2/emoticonitemwidget.h"
#include "chat_v2/pickeritemdelegate.h"

// Sizes the emoticon picker's cells (smaller ones for the text emoticons) and fills each with an
// EmoticonItemWidget.
class EmoticonItemDelegate : public PickerItemDelegate<EmoticonItemWidget>
{
    Q_OBJECT

public:
    EmoticonItemDelegate(QMovie* movie, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
