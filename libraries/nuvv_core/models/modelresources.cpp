#include "models/modelresources.h"

#include <QtGlobal>

// At global scope: the resource's registration function is declared where this expands.
void initModelResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(nuvv_core_models);
        return true;
    }();
    Q_UNUSED(registered)
}
