#include "shell/mediamodule.h"

#include "util/moduleloader.h"

namespace {

// An address in this library: the module lies beside it.
const char mediaModuleAnchor = 0;

} // namespace

const Util::ModuleLoader& mediaModule()
{
    static const Util::ModuleLoader module(QStringLiteral("nuvv_media"), &mediaModuleAnchor);
    return module;
}
