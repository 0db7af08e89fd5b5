#pragma once

#include "chat_v2/pickeritemdelegate.h"
#include "chat_v2/stickersitemwidget.h"

// Fills each cell of the sticker picker with a StickersItemWidget; the items carry their own
// size.
class StickersItemDelegate : public PickerItemDelegate<StickersItemWidget>
{
    Q_OBJECT

public:
    StickersItemDelegate(QMovie* movie, QObject* parent);
};
