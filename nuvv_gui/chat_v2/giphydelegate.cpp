/*
 * Binds the shared picker delegate to GIF cells and names the object.
 */
#include "chat_v2/giphydelegate.h"

GiphyDelegate::GiphyDelegate(GiphyStickersManager* manager, QObject* parent)
    : PickerItemDelegate<GiphyItemWidget, GiphyStickersManager>(manager, parent)
{
    setObjectName(QStringLiteral("GiphyDelegate"));
}
