/*
 * Passes each frame on and keeps none, so a view connected later waits for the next one.
 */
#include "talk/videosource.h"

VideoSource::VideoSource(QObject* parent)
    : QObject(parent)
{
}

VideoSource::~VideoSource() = default;

void VideoSource::setFrame(const talk::VideoFrame& frame)
{
    emit frameChanged(frame);
}
