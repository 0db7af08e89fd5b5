/*
 * Plays one PCM sound at a time from memory, through the audio output when there is one and
 * silently otherwise. Playing first stops the previous sound, then loads the file, measures its
 * loudness once and starts the output. A sound played once ends through handleOutputEnd, or at
 * once when there is no output, and either way finishLater delivers the end on a later event loop
 * turn. The sound number m_sound ties such a delayed end to its sound, so a stop or a new play in
 * between cancels it.
 */
#include "sim/audioplayer.h"

#include "sim/callrecord.h"
#include "sim/logging.h"
#include "sim/mediaworld.h"
#include "sim/object.h"

#include <QFile>
#include <QTimer>
#include <QtEndian>

#include <cmath>

namespace nuvv::sim {

namespace {

// Loudness of the whole sound, 0 to 100, from the root mean square of its samples.
int loudness(const QByteArray& pcm)
{
    // Two bytes make a sample, so an odd last byte is ignored; a single byte counts as no samples
    // and gives 0.
    const int samples = pcm.size() / 2;
    if (samples == 0)
        return 0;
    double sum = 0.0;
    for (int i = 0; i < samples; ++i) {
        const double sample = qFromLittleEndian<qint16>(pcm.constData() + 2 * i) / 32768.0;
        sum += sample * sample;
    }
    // A sound whose samples are all 16384 has a root mean square of 0.5 and so gives 50.
    return qBound(0, int(std::lround(std::sqrt(sum / samples) * 100.0)), 100);
}

} // namespace

AudioPlayer::AudioPlayer(MediaWorld* world, CallRecord* calls, QObject* parent)
    : QObject(parent)
    , m_world(world)
    , m_calls(calls)
{
}

AudioPlayer::~AudioPlayer() = default;

// A failed play still ends the previous sound, because stopSound runs before the file is opened. A
// null path becomes an empty name, which does not open.
bool AudioPlayer::play(const char* path, bool loop)
{
    m_calls->add("play", {describeText(path), loop});
    stopSound();
    QFile file(QString::fromUtf8(path ? path : ""));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_pcm = file.readAll();
    if (m_pcm.isEmpty())
        return false;
    ++m_sound;
    m_loop = loop;
    m_level = loudness(m_pcm);
    m_playing = true;
    // A looping sound without output stays in the playing state with nothing scheduled, so only a
    // stop or another play ends it.
    if (!startOutput() && !loop)
        finishLater();
    return true;
}

bool AudioPlayer::isPlaying() const
{
    return m_playing;
}

void AudioPlayer::stop()
{
    m_calls->add("stop", {});
    stopSound();
}

void AudioPlayer::stopSound()
{
    // The number moves on at a stop as well, which voids an end that finishLater has already
    // queued.
    ++m_sound;
    m_playing = false;
    if (m_output)
        m_output->stop();
    m_buffer.close();
}

bool AudioPlayer::level(int* level) const
{
    if (!m_playing || !level)
        return false;
    *level = m_level;
    return true;
}

bool AudioPlayer::startOutput()
{
    if (!m_world || !m_world->isAudioOutputEnabled())
        return false;
    if (!m_output)
        m_output = PcmOutput::open([this](const QString& error) { handleOutputEnd(error); });
    if (!m_output)
        return false;
    // QBuffer refuses new data while it is open; stopSound has closed it before play gets here.
    m_buffer.setData(m_pcm);
    m_buffer.open(QIODevice::ReadOnly);
    QString error;
    if (!m_output->start(&m_buffer, &error)) {
        qCWarning(lcEngine) << "Audio output failed to start:" << error;
        m_buffer.close();
        return false;
    }
    return true;
}

void AudioPlayer::handleOutputEnd(const QString& error)
{
    // The output may report an end after stopSound; that sound must not be finished again.
    if (!m_playing)
        return;
    if (!error.isEmpty())
        qCWarning(lcEngine) << "Audio output stopped with error" << error;
    if (m_loop && error.isEmpty()) {
        m_output->stop();
        m_buffer.seek(0);
        m_output->start(&m_buffer, nullptr);
        return;
    }
    // A failed loop goes on silently until it is stopped.
    if (m_loop)
        return;
    m_output->stop();
    m_buffer.close();
    finishLater();
}

void AudioPlayer::finishLater()
{
    const quint64 sound = m_sound;
    // Deferred so that play returns to its caller before finished is heard. With this object as
    // context, the timer does nothing once the player is destroyed.
    QTimer::singleShot(0, this, [this, sound] {
        if (sound == m_sound && m_playing)
            finish();
    });
}

void AudioPlayer::finish()
{
    // Cleared before the signal, so a listener sees isPlaying as false and can start the next
    // sound from its handler.
    m_playing = false;
    finished();
}

} // namespace nuvv::sim
