/*
 * Sets both scroll steps to 40 after the base class's update, which may change them.
 */
#include "chat_v2/stickersview.h"

#include <QScrollBar>

StickersView::StickersView(QWidget* parent)
    : EmoticonView(parent)
{
}

void StickersView::updateGeometries()
{
    EmoticonView::updateGeometries();
    verticalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setPageStep(40);
}
