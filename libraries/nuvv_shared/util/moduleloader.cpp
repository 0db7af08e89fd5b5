#include "util/moduleloader.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace Util {

ModuleLoader::ModuleLoader(const QString& module, const void* anchor)
    : m_module(module)
    , m_anchor(anchor)
{
}

QFunctionPointer ModuleLoader::resolve(const char* function, QString* error) const
{
    Dl_info info{};
    if (!dladdr(m_anchor, &info) || !info.dli_fname) {
        if (error)
            *error = QStringLiteral("the caller's library is unknown");
        return nullptr;
    }
    const QString folder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    QLibrary library(folder + QLatin1Char('/') + m_module);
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
