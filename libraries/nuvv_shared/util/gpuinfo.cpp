#include "util/gpuinfo.h"

#include "util/gpuconditions.h"
#include "util/gpucontrollist.h"
#include "util/linux/drmadapters.h"
#include "util/linux/eglfunctions.h"
#include "util/linux/x11connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// At global namespace, as the resource initialiser requires.
static void initControlListResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(gpu_control_lists);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

const QString kSoftwareRenderingList = QStringLiteral(":/nuvv_shared/util/resources/software_rendering_list.json");
const QString kDriverBugList = QStringLiteral(":/nuvv_shared/util/resources/gpu_driver_bug_list.json");
// A driver that hangs on initialisation counts as a failed probe.
constexpr int probeTimeoutMs = 10000;
// The probe runs in this very program started again with this switch and the verdict's
// flags; it writes its answer to descriptor 3.
constexpr char probeSwitch[] = "--gpuinfo-egl-probe";
constexpr int probeAnswerFd = 3;
// Mesa's switch to its software renderer, which the program sets for itself when it renders
// in software.
constexpr char softwareOpenGlVariable[] = "LIBGL_ALWAYS_SOFTWARE";

// Whether an environment entry ("NAME=value") sets `name`.
bool isVariable(const char* entry, const char* name)
{
    const size_t length = std::strlen(name);
    return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}

// Adds what the child writes to `fd` to `data`, waiting up to `timeoutMs` for each piece:
// true once the child closed it, false when nothing more came in time.
bool readUntilClosed(int fd, int timeoutMs, QByteArray& data)
{
    char buffer[512];
    pollfd watched{fd, POLLIN, 0};
    // A signal handled meanwhile (a termination request) does not end the wait.
    const auto ready = [&watched, timeoutMs] {
        int result;
        while ((result = poll(&watched, 1, timeoutMs)) < 0 && errno == EINTR) {
        }
        return result > 0;
    };
    while (ready()) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;
        data.append(buffer, int(got));
    }
    return false;
}

} // namespace

class GpuInfoPrivate
{
public:
    QVector<DisplayAdapter> adapters;
    unsigned flags = gpu::NoRestriction;
    QVariantList matchedFeatures;
    QString lastError;
    // The probe's child and the read end of its pipe while it runs.
    pid_t probe = -1;
    int probeAnswer = -1;
    // What the running probe answered so far.
    QByteArray probeReply;
    // A probe waits to be started (ProbeLater).
    bool probeDue = false;
    // Mesa's software switch as it stood when the probe was asked for: a renderer this
    // program chose for itself since is not the driver the probe is to try.
    bool softwareOpenGlSet = false;
    QByteArray softwareOpenGl;

    void rememberProbeEnvironment()
    {
        softwareOpenGlSet = qEnvironmentVariableIsSet(softwareOpenGlVariable);
        softwareOpenGl = qgetenv(softwareOpenGlVariable);
    }
};

GpuInfo::GpuInfo()
    : d(new GpuInfoPrivate)
{
}

GpuInfo::~GpuInfo()
{
    abandonProbe();
}

bool GpuInfo::isProbeDue() const
{
    return d->probeDue;
}

bool GpuInfo::startDueProbe()
{
    if (!std::exchange(d->probeDue, false))
        return false;
    startProbeOrDisable();
    return true;
}

int GpuInfo::pendingProbeAnswer() const
{
    return d->probe > 0 ? d->probeAnswer : -1;
}

bool GpuInfo::readProbeAnswer()
{
    if (d->probe <= 0)
        return true;
    return readUntilClosed(d->probeAnswer, 0, d->probeReply);
}

void GpuInfo::abandonProbe()
{
    if (d->probe <= 0)
        return;
    kill(d->probe, SIGKILL);
    if (!finishProbe())
        d->flags = gpu::AccelerationDisabled;
}

void GpuInfo::evaluateControlLists(ProbeMode mode)
{
    collectOsInfo();
    if (!d->adapters.isEmpty())
        return;
    collectAdapters();
    applyFeatures(matchControlList(kSoftwareRenderingList) + matchControlList(kDriverBugList), mode);
}

void GpuInfo::applyFeatures(const QVariantList& features, ProbeMode mode)
{
    settle();
    d->matchedFeatures = features;
    d->flags = gpu::verdictAfterFeatures(d->flags, features);
    if (gpu::accelerationDisabled(d->flags))
        return;
    d->rememberProbeEnvironment();
    if (mode == ProbeLater) {
        d->probeDue = true;
        return;
    }
    startProbeOrDisable();
    if (mode == ProbeNow)
        settle();
}

void GpuInfo::settle() const
{
    // A verdict read before the due probe started waits for the probe now.
    if (std::exchange(d->probeDue, false))
        startProbeOrDisable();
    if (d->probe > 0 && !finishProbe())
        d->flags = gpu::AccelerationDisabled;
}

bool GpuInfo::probeEgl()
{
    settle();
    d->rememberProbeEnvironment();
    return startProbe() && finishProbe();
}

void GpuInfo::answerProbeIfAsked(int argc, char* argv[])
{
    if (argc != 3 || std::strcmp(argv[1], probeSwitch) != 0)
        return;
    // A driver that hangs must not outlive the program that waits for it: the program ends
    // the probe at its time limit, and at its own end.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    GpuInfo info;
    info.d->flags = unsigned(std::strtoul(argv[2], nullptr, 10));
    Display* display = X11Connection::display();
    const bool ok = display && info.probeEglOn(display);
    const QByteArray reply = (ok ? QByteArray("1") : QByteArray("0"))
        + (display ? info.d->lastError : QStringLiteral("No Display")).toUtf8();
    const ssize_t written = write(probeAnswerFd, reply.constData(), size_t(reply.size()));
    _exit(written == reply.size() ? 0 : 1);
}

void GpuInfo::startProbeOrDisable() const
{
    if (!startProbe())
        d->flags = gpu::AccelerationDisabled;
}

bool GpuInfo::startProbe() const
{
    if (!X11Connection::display()) {
        d->lastError = QStringLiteral("No Display");
        return false;
    }
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        d->lastError = QStringLiteral("No pipe to the EGL probe");
        return false;
    }
    // Spawned, not forked: a fork would write-protect every page of this process, and the
    // start would then pay a fault for each page it writes to first. The child runs this
    // program afresh; it opens its own X connection.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], probeAnswerFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const QByteArray flags = QByteArray::number(d->flags);
    char program[] = "/proc/self/exe";
    char* const arguments[] = {program, const_cast<char*>(probeSwitch), const_cast<char*>(flags.constData()), nullptr};
    // The probe tries the driver as the probe was asked for, not a software renderer this
    // program chose for itself since.
    QVector<char*> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (!isVariable(*variable, softwareOpenGlVariable))
            environment << *variable;
    }
    QByteArray softwareOpenGl = QByteArray(softwareOpenGlVariable) + '=' + d->softwareOpenGl;
    if (d->softwareOpenGlSet)
        environment << softwareOpenGl.data();
    environment << nullptr;
    pid_t child = -1;
    const int failure = posix_spawn(&child, program, &actions, &attributes, arguments, environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    if (failure != 0) {
        close(channel[0]);
        d->lastError = QStringLiteral("The EGL probe could not start");
        return false;
    }
    d->probe = child;
    d->probeAnswer = channel[0];
    return true;
}

bool GpuInfo::finishProbe() const
{
    const pid_t child = std::exchange(d->probe, -1);
    const int answer = std::exchange(d->probeAnswer, -1);
    QByteArray reply = std::exchange(d->probeReply, QByteArray());
    readUntilClosed(answer, probeTimeoutMs, reply);
    close(answer);
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        // A signal handled meanwhile must not leave the child unreaped.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (reply.isEmpty()) {
        d->lastError = QStringLiteral("The EGL probe ended without an answer");
        return false;
    }
    d->lastError = QString::fromUtf8(reply.mid(1));
    return reply.at(0) == '1';
}

bool GpuInfo::probeEglOn(Display* nativeDisplay)
{
    Egl::Functions& egl = Egl::functions();
    if (!egl.isComplete()) {
        d->lastError = QStringLiteral("libEGL cannot be loaded.");
        return false;
    }
    if (!Egl::glesFunctions().isComplete()) {
        d->lastError = QStringLiteral("libGLESv2 cannot be loaded.");
        return false;
    }

    const Egl::Int platformType = (d->flags & gpu::NoD3D11) ? Egl::PlatformAngleTypeD3D9 : Egl::PlatformAngleTypeD3D11;
    const Egl::Int attributes[] = {Egl::PlatformAngleType, platformType, Egl::None};

    // The ANGLE platform first; where it is not offered, the native display.
    Egl::Int major = 0;
    Egl::Int minor = 0;
    Egl::Display display = egl.getPlatformDisplayEXT(Egl::PlatformAngle, nativeDisplay, attributes);
    if (!egl.initialize(display, &major, &minor) || !display) {
        major = 0;
        minor = 0;
        display = egl.getDisplay(nativeDisplay);
        if (!display) {
            d->lastError = QStringLiteral("Cannot obtain EGL display.");
            return false;
        }
    }
    if (major != 0)
        return true;
    if (egl.initialize(display, &major, &minor))
        return true;
    d->lastError = QStringLiteral("EGL initialization error: %1").arg(egl.getError());
    return false;
}

QVariantList GpuInfo::matchControlList(const QString& path) const
{
    initControlListResources();
    return GpuControlList::fromFile(path).match(SystemInfo::osType(), osVersionString(), primaryAdapter());
}

bool GpuInfo::matchesOs(const QJsonObject& os) const
{
    return GpuControlList::matchesOs(os, SystemInfo::osType(), osVersionString());
}

void GpuInfo::collectAdapters()
{
    d->adapters = DrmAdapters::read();
}

QVector<DisplayAdapter> GpuInfo::adapters() const
{
    return d->adapters;
}

DisplayAdapter GpuInfo::primaryAdapter() const
{
    return d->adapters.isEmpty() ? DisplayAdapter() : d->adapters.first();
}

unsigned GpuInfo::flags() const
{
    settle();
    return d->flags;
}

QVariantList GpuInfo::matchedFeatures() const
{
    return d->matchedFeatures;
}

QString GpuInfo::lastError() const
{
    settle();
    return d->lastError;
}

void GpuInfo::writeDescription(QJsonObject& out) const
{
    SystemInfo::writeJson(out);
    for (int i = 0; i < d->adapters.size(); ++i)
        out.insert(QStringLiteral("gpu%1").arg(i), d->adapters.at(i).toJson());
}

QByteArray GpuInfo::descriptionJson() const
{
    QJsonObject object;
    writeDescription(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void GpuInfo::writeJson(QJsonObject& out) const
{
    settle();
    writeDescription(out);

    if (gpu::accelerationDisabled(d->flags)) {
        out.insert(QStringLiteral("acceleration"), QStringLiteral("disabled"));
        out.insert(QStringLiteral("disabledFeatures"), QJsonArray::fromVariantList(d->matchedFeatures));
    } else {
        out.insert(QStringLiteral("acceleration"), QStringLiteral("enabled"));
        // The key stays for the readers of the header; this platform renders without ANGLE.
        out.insert(QStringLiteral("anglePlatform"), QString());
    }
    if (!d->lastError.isEmpty())
        out.insert(QStringLiteral("lastError"), d->lastError);
}
