#include "shell/mediamodule.h"

#include "util/moduleloader.h"

namespace {

// An address in this library: the module lies beside it.
const char mediaModuleAnchor = 0;

} // namespace

namespace MediaModule {

QFunctionPointer resolve(const char* function, QString* error)
{
    return Util::resolveModuleFunction(QStringLiteral("nuvv_media"), function, &mediaModuleAnchor, error);
}

} // namespace MediaModule
