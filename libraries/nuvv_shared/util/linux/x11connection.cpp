#include "util/linux/x11connection.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace {

Display*& sharedDisplay()
{
    static Display* display = nullptr;
    return display;
}

bool platformAllowsX11()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // Before the GUI application exists nothing else decides; afterwards only xcb
    // runs against the X server.
    if (!qGuiApp)
        return true;
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

Display* X11Connection::display()
{
    Display*& display = sharedDisplay();
    if (!display && platformAllowsX11())
        display = XOpenDisplay(nullptr);
    return display;
}

void X11Connection::close()
{
    Display*& display = sharedDisplay();
    if (display) {
        XCloseDisplay(display);
        display = nullptr;
    }
}
