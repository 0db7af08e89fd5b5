#pragma once

#include "nuvv/iaudioplayer.h"
#include "nuvv/sim.h"
#include "sim/pcmoutput.h"

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>

namespace nuvv::sim {

class CallRecord;
class MediaWorld;

// Plays raw 16-bit little-endian mono PCM at 16000 Hz through the default audio
// output (PcmOutput). Without an output it stays silent: a sound played once finishes on the
// next turn of the event loop, a looping one lasts until stopped. The client's play and
// stop calls go into its session's engine-call record.
class AudioPlayer : public QObject, public IAudioPlayer
{
    Q_OBJECT

public:
    AudioPlayer(MediaWorld* world, CallRecord* calls, QObject* parent = nullptr);
    ~AudioPlayer() override;

    bool play(const char* path, bool loop) override;
    bool isPlaying() const override;
    void stop() override;
    bool level(int* level) const override;

private:
    void stopSound();
    bool startOutput();
    void handleOutputEnd(const QString& error);
    void finishLater();
    void finish();

    QPointer<MediaWorld> m_world;
    CallRecord* m_calls;
    QByteArray m_pcm;
    QBuffer m_buffer;
    std::unique_ptr<PcmOutput> m_output;
    bool m_playing = false;
    bool m_loop = false;
    int m_level = 0;
    // Counts the sounds started, so that a late end belongs to the right one.
    quint64 m_sound = 0;
};

} // namespace nuvv::sim
