#include "monitorresources.h"

#include <QtGlobal>

void monitorInitResources()
{
    // Resources of a static library are registered by name, at global scope.
    static const bool registered = [] {
        Q_INIT_RESOURCE(monitor);
        Q_INIT_RESOURCE(monitor_icon);
        return true;
    }();
    Q_UNUSED(registered)
}
