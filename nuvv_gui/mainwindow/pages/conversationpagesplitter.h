#pragma once

#include <QSplitter>
#include <QSplitterHandle>

// A splitter handle whose mouse area never grows beyond its width: the page's 2-pixel
// handle must not cover the call area or the timeline.
class SplitterHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    SplitterHandle(Qt::Orientation orientation, QSplitter* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The conversation page's splitter between the call area and the timelines.
class Splitter : public QSplitter
{
    Q_OBJECT

public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override;
};
