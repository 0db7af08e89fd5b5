#include "earnings/earningsresources.h"

#include <QtGlobal>

// Resources of a static library are registered by name, at global scope.
static void registerEarningsResources()
{
    Q_INIT_RESOURCE(earnings);
}

void initEarningsResources()
{
    static const bool registered = (registerEarningsResources(), true);
    Q_UNUSED(registered)
}
