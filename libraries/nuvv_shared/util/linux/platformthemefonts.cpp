#include "util/linux/platformthemefonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

QString PlatformThemeFonts::messageFontFamily() const
{
    // The theme is known only once the GUI application exists (not just a core one).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

const SystemFonts& SystemFonts::system()
{
    static const PlatformThemeFonts fonts;
    return fonts;
}
