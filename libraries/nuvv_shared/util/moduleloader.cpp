#include "util/moduleloader.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace Util {

QFunctionPointer resolveModuleFunction(const QString& module, const char* function, const void* anchor,
                                       QString* error)
{
    Dl_info info{};
    if (!dladdr(anchor, &info) || !info.dli_fname) {
        if (error)
            *error = QStringLiteral("the caller's library is unknown");
        return nullptr;
    }
    const QString folder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    QLibrary library(folder + QLatin1Char('/') + module);
    if (!library.load()) {
        if (error)
            *error = library.errorString();
        return nullptr;
    }
    QFunctionPointer resolved = library.resolve(function);
    if (!resolved && error)
        *error = QStringLiteral("%1 has no function %2").arg(library.fileName(), QLatin1String(function));
    return resolved;
}

} // namespace Util
