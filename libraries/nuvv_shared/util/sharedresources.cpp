#include "util/sharedresources.h"

void nuvvSharedInitResources()
{
    // Resources of a static library are registered by name, at global scope.
    static const bool registered = [] {
        Q_INIT_RESOURCE(nuvv_shared);
        Q_INIT_RESOURCE(nuvv_shared_appicon);
        return true;
    }();
    Q_UNUSED(registered)
}
