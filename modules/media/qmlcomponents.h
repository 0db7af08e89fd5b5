#pragma once

// The client's own QML types ("zubb.qmlcomponents" 1.0): VideoSource, a call's video, and
// VideoFeed, which presents it to a VideoOutput. Every scene that imports them calls this
// before loading; registering again is harmless.
namespace QmlComponents {
void registerTypes();
}
