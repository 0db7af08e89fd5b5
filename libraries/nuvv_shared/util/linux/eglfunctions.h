#pragma once

#include <QLibrary>

#include <cstdint>

// The EGL and OpenGL ES entry points the rendering probe needs, resolved by name from
// Mesa's libraries once per process. A pointer stays null when its function is missing.
namespace Egl {

using Display = void*;
using Int = std::int32_t;
using Boolean = unsigned int;

const Int PlatformAngle = 0x3202;
const Int PlatformAngleType = 0x3203;
const Int PlatformAngleTypeD3D9 = 0x3207;
const Int PlatformAngleTypeD3D11 = 0x3208;
const Int None = 0x3038;

struct Functions
{
    QLibrary library;
    Int (*getError)() = nullptr;
    Display (*getDisplay)(void* nativeDisplay) = nullptr;
    Display (*getPlatformDisplayEXT)(unsigned int platform, void* nativeDisplay, const Int* attributes) = nullptr;
    Boolean (*initialize)(Display display, Int* major, Int* minor) = nullptr;

    bool isComplete() const { return getError && getDisplay && getPlatformDisplayEXT && initialize; }
};

struct GlesFunctions
{
    QLibrary library;
    void (*bindTexture)(unsigned int target, unsigned int texture) = nullptr;
    unsigned int (*createShader)(unsigned int type) = nullptr;
    void (*clearDepthf)(float depth) = nullptr;

    bool isComplete() const { return bindTexture && createShader && clearDepthf; }
};

// libEGL.so.1; resolved on first use.
Functions& functions();
// libGLESv2.so.2; resolved on first use.
GlesFunctions& glesFunctions();

} // namespace Egl
