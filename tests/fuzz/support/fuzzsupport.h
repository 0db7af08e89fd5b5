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

// Ends the process, as a crash libFuzzer keeps, when the input under way takes more than
// `milliseconds` of its thread's processor time: a picture that keeps a decoder busy for
// seconds is a fault even when the decoder ends. libFuzzer's own -timeout counts whole
// seconds of wall time.
class TimeBudget
{
public:
    explicit TimeBudget(int milliseconds);
    ~TimeBudget();
    TimeBudget(const TimeBudget&) = delete;
    TimeBudget& operator=(const TimeBudget&) = delete;
};

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

} // namespace NuvvFuzz

// The time one input of a target may take under libFuzzer (NUVV_FUZZ_TIME_BUDGET_MS); the
// replay under CTest keeps to no time.
#ifdef NUVV_FUZZ_TIME_BUDGET_MS
#define NUVV_FUZZ_TIME_BUDGET() const NuvvFuzz::TimeBudget nuvvFuzzTimeBudget(NUVV_FUZZ_TIME_BUDGET_MS)
#else
#define NUVV_FUZZ_TIME_BUDGET()                                                                    \
    do {                                                                                           \
    } while (false)
#endif

// A target's libFuzzer set-up: NuvvFuzz::init before the first input.
#define NUVV_FUZZ_INITIALIZE()                                                                     \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                             \
    {                                                                                              \
        NuvvFuzz::init();                                                                          \
        return 0;                                                                                  \
    }
