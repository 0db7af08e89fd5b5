#pragma once

#include "nuvv/sigslot.h"

namespace nuvv {

// Plays alert sounds: raw 16-bit mono PCM files at 16000 Hz, one at a time.
class IAudioPlayer
{
public:
    // Stops a playing sound first. False when the file cannot be read.
    virtual bool play(const char* path, bool loop) = 0;
    virtual bool isPlaying() const = 0;
    virtual void stop() = 0;
    // Output level 0 to 100 of the sound playing; false when there is none to report.
    virtual bool level(int* level) const = 0;

    // A sound that was not stopped has played to its end.
    sigslot::signal0<> finished;

protected:
    virtual ~IAudioPlayer() = default;
};

} // namespace nuvv
