#include "mainwindow/pages/conversationpagesplitter.h"

SplitterHandle::SplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
}

void SplitterHandle::resizeEvent(QResizeEvent* event)
{
    // Plain widget handling: the standard handle widens its mask when it is thin.
    QWidget::resizeEvent(event);
}

QSplitterHandle* Splitter::createHandle()
{
    return new SplitterHandle(orientation(), this);
}
