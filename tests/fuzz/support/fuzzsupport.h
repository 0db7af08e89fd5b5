#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace NuvvFuzz {

// Once per process: an application object (resources, meta-types, timers) and no log
// output, which would slow every run down to the speed of the terminal.
void init();
// As init, with a QGuiApplication for targets that lay out text.
void initGui();

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

} // namespace NuvvFuzz

// A target's libFuzzer set-up: NuvvFuzz::init before the first input.
#define NUVV_FUZZ_INITIALIZE()                                                                     \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                             \
    {                                                                                              \
        NuvvFuzz::init();                                                                          \
        return 0;                                                                                  \
    }
