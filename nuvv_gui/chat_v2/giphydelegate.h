#pragma once

#include "chat_v2/giphyitemwidget.h"
#include "chat_v2/pickeritemdelegate.h"

#include "giphystickersmanager.h"

// Fills each cell of the GIF picker with a GiphyItemWidget fetching its preview through the
// manager.
class GiphyDelegate : public PickerItemDelegate<GiphyItemWidget, GiphyStickersManager>
{
    Q_OBJECT

public:
    GiphyDelegate(GiphyStickersManager* manager, QObject* parent);
};
