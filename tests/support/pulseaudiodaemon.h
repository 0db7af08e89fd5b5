#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace NuvvTest {

// A private PulseAudio server for sound tests: no system or user configuration, one null
// sink and one null source, its socket and state in a folder of its own. Once started,
// this process's audio clients (Qt's and GStreamer's) talk to it alone.
class PulseAudioDaemon
{
public:
    PulseAudioDaemon() = default;
    ~PulseAudioDaemon();

    // Starts the server and points PULSE_SERVER at it; false with `error()` when
    // PulseAudio is missing or does not come up in time.
    bool start();
    QString error() const { return m_error; }
    QString serverAddress() const;

    // pactl's short listing of `what` ("sink-inputs", "source-outputs", ...), one
    // line per entry; empty when pactl fails.
    QStringList list(const QString& what) const;

    static QString sinkName() { return QStringLiteral("nuvv_null_sink"); }
    static QString sourceName() { return QStringLiteral("nuvv_null_source"); }

private:
    Q_DISABLE_COPY(PulseAudioDaemon)

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_error;
};

} // namespace NuvvTest
