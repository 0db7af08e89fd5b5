#pragma once

#include "talk/videoframe.h"

#include <QObject>

// One video of a call, the camera's or the other party's, for the views that show it: the
// call's frames come in here, and every view that shows the video follows frameChanged. An
// invalid frame ends the picture.
class VideoSource : public QObject
{
    Q_OBJECT

public:
    explicit VideoSource(QObject* parent = nullptr);
    ~VideoSource() override;

public slots:
    // Shares the frame's pixels; nothing is copied.
    void setFrame(const talk::VideoFrame& frame);

signals:
    void frameChanged(const talk::VideoFrame& frame);
};
