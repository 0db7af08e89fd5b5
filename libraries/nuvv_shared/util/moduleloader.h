#pragma once

#include <QString>
#include <QtGlobal>

namespace Util {

// Resolves `function` in the program's module `module` (libmodule.so), loading it on the
// first call. The start leaves such a module out (the web engine, the media codecs): what
// the first window needs loads faster without their libraries. The module is looked up
// beside the library or program that holds `anchor`, any address of the caller's own,
// where the build and an installation place it. Null with `error` set when the module
// or the function is missing. The module stays loaded until the process ends.
QFunctionPointer resolveModuleFunction(const QString& module, const char* function, const void* anchor,
                                       QString* error = nullptr);

} // namespace Util
