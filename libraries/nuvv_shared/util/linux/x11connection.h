#pragma once

typedef struct _XDisplay Display;

// The program's own Xlib connection, for the few X11 queries Qt does not offer (idle
// time, monitors, keyboard state). Used on the GUI thread only.
class X11Connection
{
public:
    // The shared connection, or null when there is no X display to talk to: DISPLAY
    // unset, or the GUI runs on another platform than xcb (offscreen, wayland). Once the GUI
    // application runs on xcb, that is its own connection, unless one was opened before.
    static Display* display();

    // Whether the program may talk to an X server: DISPLAY is set and the GUI, once it
    // exists, runs on xcb.
    static bool isAvailable();

    // Whether the keyboard's Caps Lock is locked on; false without an X display.
    static bool isCapsLockOn();

    // Whether a compositing manager runs on the default screen (it owns the selection
    // _NET_WM_CM_S<screen>); false without an X display.
    static bool isCompositingManagerRunning();

    // Closes the connection this class opened itself; the next display() opens a new one.
    static void close();
};
