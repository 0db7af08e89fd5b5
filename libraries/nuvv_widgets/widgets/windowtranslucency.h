#pragma once

#include <QPalette>

class QWidget;

// Top-level windows that leave parts of themselves see-through: rounded corners, arrows,
// fades. On an X server only a compositing manager blends those parts with what lies
// below; without one they show black. Such windows take their background from here.
class WindowTranslucency
{
public:
    // False only on an X server without a compositing manager.
    static bool isAvailable();

    // Makes `window` translucent where that shows; elsewhere opaque, its whole rectangle
    // filled with the palette's `role`, the colour its shape is painted in. Call it before
    // the window is first shown. Returns whether the window is translucent.
    static bool apply(QWidget* window, QPalette::ColorRole role = QPalette::Window);
};
