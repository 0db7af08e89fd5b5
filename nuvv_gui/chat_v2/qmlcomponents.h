#pragma once

// The client's own QML types ("zubb.qmlcomponents" 1.0). Every scene that imports them
// calls this before loading; registering again is harmless.
namespace QmlComponents {
void registerTypes();
}
