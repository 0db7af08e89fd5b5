#pragma once

#include <QString>
#include <QtGlobal>

// The GUI's media module nuvv_media: Qt Multimedia, Qt Quick and QML, and what the client
// makes on them (the call scenes, the voice-message player, the microphone). It is loaded
// when one of them is first needed: the windows before map none of those libraries.
namespace MediaModule {

// The module's function `function`, loading the module on the first call; null, with
// `error` set, when the module or the function is missing.
QFunctionPointer resolve(const char* function, QString* error = nullptr);

// What the module's `function` (Made* function(Parent*)) makes for `parent`; null, with
// `error` set, when the module or the function is missing.
template <typename Made, typename Parent>
Made* create(const char* function, Parent* parent, QString* error)
{
    using Create = Made* (*)(Parent*);
    const auto made = reinterpret_cast<Create>(resolve(function, error));
    return made ? made(parent) : nullptr;
}

} // namespace MediaModule
