/*
 * Runs pulseaudio as a child process on a temporary folder and waits until it answers. start
 * checks the program and the folder, launches the daemon, sets PULSE_SERVER for this whole process
 * and then polls through list until the null source shows up. When the poll fails, and when a
 * running daemon's object is destroyed, the variable is removed and the child ended.
 */
#include "pulseaudiodaemon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace NuvvTest {

namespace {

// Applies to the launch and then anew to the wait for an answer, so start can take about twice
// this long.
constexpr int startTimeoutMs = 10000;

QProcessEnvironment daemonEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing of a desktop session's sound server or of the user's settings is used.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), home + QStringLiteral("/state"));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

} // namespace

PulseAudioDaemon::~PulseAudioDaemon()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    qunsetenv("PULSE_SERVER");
    // A daemon still there after 5 seconds is killed. Waiting for its end here means that it is
    // gone before the members are destroyed and the temporary folder is removed under it.
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

QString PulseAudioDaemon::serverAddress() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

bool PulseAudioDaemon::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) {
        m_error = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no folder for the sound server");
        return false;
    }
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    m_daemon.setProcessEnvironment(daemonEnvironment(m_dir.path()));
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // With -n the default start script is skipped, so just the modules given with -L are loaded,
    // in this order. The daemon stays in the foreground because QProcess would lose hold of one
    // that forks away, and the idle time of -1 keeps it up while no client is connected.
    m_daemon.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                    QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=") + sinkName(),
                    QStringLiteral("-L"), QStringLiteral("module-null-source channels=1 rate=44100 source_name=") + sourceName()});
    if (!m_daemon.waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_daemon.errorString();
        return false;
    }
    qputenv("PULSE_SERVER", serverAddress().toLocal8Bit());
    // The server answers once its modules are loaded; the socket comes first of them.
    const QDeadlineTimer deadline(startTimeoutMs);
    // Also ends when the daemon exits, so an early exit is reported without waiting out the
    // deadline.
    while (!deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        // The null source is the last module on the command line, so its name in the listing means
        // that the sink is loaded too. Testing for the socket first spares a pactl run that could
        // not connect.
        if (QFileInfo::exists(socket) && list(QStringLiteral("sources")).join(QLatin1Char('\n')).contains(sourceName()))
            return true;
        QThread::msleep(50);
    }
    // The channels are merged, so this includes the log that the daemon writes to standard error.
    m_error = QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(m_daemon.readAll());
    qunsetenv("PULSE_SERVER");
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
    return false;
}

QStringList PulseAudioDaemon::list(const QString& what) const
{
    QProcess pactl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    pactl.setProcessEnvironment(environment);
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), what});
    if (!pactl.waitForFinished(5000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(pactl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace NuvvTest
