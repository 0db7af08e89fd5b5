#pragma once

#include <QString>
#include <QtGlobal>

namespace Util {

// A module of the program (libname.so) loaded on its first need. The start leaves such a
// module out (the web engine, the media codecs, the sound card, the archives): what the
// first window needs loads faster without their libraries. A module lies beside the
// library or program that uses it, where the build and an installation place it; that
// library names itself by `anchor`, any address of its own (a constant of its units). The
// module stays loaded until the process ends.
class ModuleLoader
{
public:
    ModuleLoader(const QString& module, const void* anchor);

    // The module's function `function`, loading the module on the first call. Null, with
    // `error` set, when the module cannot be loaded, is shorter than its own headers say (a
    // damaged file that the dynamic loader would map and die on) or has no such function.
    QFunctionPointer resolve(const char* function, QString* error = nullptr) const;

    template <typename Function>
    Function function(const char* function, QString* error = nullptr) const
    {
        return reinterpret_cast<Function>(resolve(function, error));
    }

    // What the module's `function` (Made* function(Parent*)) makes for `parent`; null, with
    // `error` set, when the module or the function is missing.
    template <typename Made, typename Parent>
    Made* create(const char* function, Parent* parent, QString* error = nullptr) const
    {
        const auto make = this->function<Made* (*)(Parent*)>(function, error);
        return make ? make(parent) : nullptr;
    }

private:
    QString m_module;
    const void* m_anchor;
};

} // namespace Util
