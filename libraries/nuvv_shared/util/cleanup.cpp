/*
 * Removes four kinds of application path, then two stored graphics settings and the autostart
 * entry, without looking at the result of any step.
 */
#include "util/cleanup.h"

#include "util/apppath.h"
#include "util/autostartentry.h"
#include "util/programnames.h"

#include <QSettings>

namespace Util {

void cleanUp()
{
    for (AppPath kind : {Cache, Logs, WinDumps, Update})
        removePath(kind);

    QSettings graphics{QString(organizationName), QString(applicationName)};
    graphics.remove(QStringLiteral("AutodetectGraphics"));
    graphics.remove(QStringLiteral("GraphicsEngine"));

    AutostartEntry::system().remove();
}

} // namespace Util
