#include "util/linux/x11connection.h"

#include <QByteArray>
#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

Display*& sharedDisplay()
{
    static Display* display = nullptr;
    return display;
}

} // namespace

bool X11Connection::isAvailable()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // Before the GUI application exists nothing else decides; afterwards only xcb
    // runs against the X server.
    if (!qGuiApp)
        return true;
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

Display* X11Connection::display()
{
    Display*& display = sharedDisplay();
    if (display || !isAvailable())
        return display;
    // Once the GUI runs, its own connection serves: a second one would cost the start a
    // connection set-up with the server.
    if (qGuiApp) {
        if (QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface()) {
            if (auto* guiDisplay = static_cast<Display*>(native->nativeResourceForIntegration("display")))
                return guiDisplay;
        }
    }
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

bool X11Connection::isCapsLockOn()
{
    Display* display = X11Connection::display();
    if (!display)
        return false;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return false;
    return (state.locked_mods & LockMask) != 0;
}

bool X11Connection::isCompositingManagerRunning()
{
    Display* display = X11Connection::display();
    if (!display)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return selection != None && XGetSelectionOwner(display, selection) != None;
}
