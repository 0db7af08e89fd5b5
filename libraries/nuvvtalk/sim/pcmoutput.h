#pragma once

#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace nuvv::sim {

// The sound card behind the simulated engine's player: 16-bit little-endian mono PCM at
// 16000 Hz. It lives in the module nuvvtalk_audiooutput (Qt Multimedia and the sound
// server's libraries), loaded when the first sound is played: the start maps none of them.
class PcmOutput
{
public:
    // What the output reports when it stopped by itself: an empty error when the sound
    // played to its end, the reason when it failed.
    using EndHandler = std::function<void(const QString& error)>;

    // Null when the module cannot be loaded or the default device takes no such sound.
    static std::unique_ptr<PcmOutput> open(const EndHandler& ended);

    virtual ~PcmOutput() = default;

    // Plays `pcm` from where it stands; false, with `error` set, when the output did not start.
    virtual bool start(QIODevice* pcm, QString* error) = 0;
    virtual void stop() = 0;
};

} // namespace nuvv::sim
