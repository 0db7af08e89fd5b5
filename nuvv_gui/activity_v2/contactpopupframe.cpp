/*
 * Gives a pop-up the caller's title and one fixed set of colours, so callers need not repeat them.
 */
#include "activity_v2/contactpopupframe.h"

#include "widgets/popupwindow.h"
#include "widgets/widgetutils.h"

void applyContactPopupFrame(PopupWindow* popup, const QString& title)
{
    popup->setTitle(title);
    popup->setTitleTextColor(Qt::white);
    popup->setTitleBarColor(QColor(0x31, 0x35, 0x3f));
    WidgetUtils::setBackgroundColor(popup, QColor(0xED, 0xED, 0xED));
}
