/*
 * Passes the movie on to the picker delegate it is built on.
 */
#include "chat_v2/stickersitemdelegate.h"

StickersItemDelegate::StickersItemDelegate(QMovie* movie, QObject* parent)
    : PickerItemDelegate<StickersItemWidget>(movie, parent)
{
    setObjectName(QStringLiteral("StickersItemDelegate"));
}
