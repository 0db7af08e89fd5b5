// Stands in for libEGL in the GPU probe's child: a driver that takes its time to initialise.
#include <unistd.h>

extern "C" {

int eglGetError()
{
    return 0x3000;
}

void* eglGetDisplay(void*)
{
    static int display;
    return &display;
}

void* eglGetPlatformDisplayEXT(unsigned, void* nativeDisplay, const int*)
{
    return eglGetDisplay(nativeDisplay);
}

void* eglGetProcAddress(const char*)
{
    return nullptr;
}

unsigned eglInitialize(void*, int* major, int* minor)
{
    sleep(SLOW_EGL_SECONDS);
    *major = 1;
    *minor = 4;
    return 1;
}
}
