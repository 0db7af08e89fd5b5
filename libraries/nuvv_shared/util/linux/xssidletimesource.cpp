#include "util/linux/xssidletimesource.h"

#include "util/linux/x11connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

unsigned int XssIdleTimeSource::idleSeconds() const
{
    Display* display = X11Connection::display();
    if (!display)
        return 0;
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return 0;
    XScreenSaverInfo info{};
    if (!XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info))
        return 0;
    return static_cast<unsigned int>(info.idle / 1000);
}

const IdleTimeSource& IdleTimeSource::system()
{
    static const XssIdleTimeSource source;
    return source;
}
