#pragma once

#include <QMetaType>

// Where a window was and how: position in pixels, size as the window keeps it (the main
// window keeps fractions of the screen's available area), state and docking.
struct WindowGeometry
{
    int x = 0;
    int y = 0;
    double width = 0;
    double height = 0;
    int windowState = 0;
    bool docked = false;
};

// Table-driven suites carry geometries in QVariants.
Q_DECLARE_METATYPE(WindowGeometry)
