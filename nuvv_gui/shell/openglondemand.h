#pragma once

#include <functional>

// OpenGL costs the process some 50 MiB (the driver and its compiler) the moment a window
// that may hold OpenGL views gets its native window, or the shared context exists. The
// login window needs none of it: windows stay raster-only until a window that holds the
// web view or a call scene is about to be shown.
class OpenGlOnDemand
{
public:
    // Before the application object: keeps the start from creating the shared context
    // (the web engine would, while the application object is built) and windows raster-only.
    static void holdBack();
    // Once the application object is built: the stand-in that kept the web engine from
    // creating its context goes. Until then, or without this call, `ensure` replaces it.
    static void applicationCreated();
    // Creates the context the web engine and the call scenes share, and lets the windows
    // made from now on hold OpenGL views. Call it before such a window's native window
    // exists. False where the platform has no OpenGL (the offscreen platform).
    static bool ensure();
    // Runs before `ensure` creates the context (the choice of software OpenGL may still be
    // on its way then); empty clears it.
    static void setBeforeFirstContext(std::function<void()> action);
    // Software OpenGL from now on, for Mesa and for the web engine, which reads Qt's
    // attribute when it starts. Call it before the first OpenGL context; it may come after
    // the application object.
    static void useSoftwareOpenGl();
};
