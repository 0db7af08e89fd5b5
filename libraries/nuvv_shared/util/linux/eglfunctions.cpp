/*
 * Fills two process-wide tables of library entry points, looked up by name. The first call of each
 * accessor sets its library's name and version and stores the addresses through resolve(); later
 * calls return the same table.
 */
#include "util/linux/eglfunctions.h"

namespace Egl {

namespace {

// The pointer type is deduced from the field, so the cast follows its declaration; a failed lookup
// stores null.
template<typename Pointer>
void resolve(QLibrary& library, const char* name, Pointer* pointer)
{
    *pointer = reinterpret_cast<Pointer>(library.resolve(name));
}

} // namespace

Functions& functions()
{
    static Functions t;
    // Initialising a local static runs the lookups once, even when several threads make the first
    // call together.
    static const bool resolved = [] {
        t.library.setFileNameAndVersion(QStringLiteral("EGL"), 1);
        resolve(t.library, "eglGetError", &t.getError);
        resolve(t.library, "eglGetDisplay", &t.getDisplay);
        resolve(t.library, "eglInitialize", &t.initialize);
        // The dispatch library exports extension entry points only through
        // eglGetProcAddress.
        resolve(t.library, "eglGetPlatformDisplayEXT", &t.getPlatformDisplayEXT);
        void* (*getProcAddress)(const char*) = nullptr;
        resolve(t.library, "eglGetProcAddress", &getProcAddress);
        // Asked only when the direct lookup found nothing.
        if (!t.getPlatformDisplayEXT && getProcAddress)
            t.getPlatformDisplayEXT =
                reinterpret_cast<decltype(t.getPlatformDisplayEXT)>(getProcAddress("eglGetPlatformDisplayEXT"));
        return true;
    }();
    Q_UNUSED(resolved)
    return t;
}

GlesFunctions& glesFunctions()
{
    static GlesFunctions t;
    static const bool resolved = [] {
        t.library.setFileNameAndVersion(QStringLiteral("GLESv2"), 2);
        resolve(t.library, "glBindTexture", &t.bindTexture);
        resolve(t.library, "glCreateShader", &t.createShader);
        resolve(t.library, "glClearDepthf", &t.clearDepthf);
        return true;
    }();
    Q_UNUSED(resolved)
    return t;
}

} // namespace Egl
