/*
 * Chooses how a window gets its background: the platform name is checked first, so the X11
 * connection is asked only under xcb.
 */
#include "widgets/windowtranslucency.h"

#include "util/linux/x11connection.h"

#include <QGuiApplication>
#include <QWidget>

bool WindowTranslucency::isAvailable()
{
    // Other platforms (Wayland, offscreen) always compose a window's alpha.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return X11Connection::isCompositingManagerRunning();
}

bool WindowTranslucency::apply(QWidget* window, QPalette::ColorRole role)
{
    if (isAvailable()) {
        window->setAttribute(Qt::WA_TranslucentBackground);
        return true;
    }
    // The role only names a colour; auto-fill makes Qt paint it.
    window->setBackgroundRole(role);
    window->setAutoFillBackground(true);
    return false;
}
