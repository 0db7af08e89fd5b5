#include "util/gpuinfo.h"

#include "util/gpuconditions.h"
#include "util/gpucontrollist.h"
#include "util/linux/drmadapters.h"
#include "util/linux/eglfunctions.h"
#include "util/linux/x11connection.h"

#include <QJsonArray>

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

} // namespace

class GpuInfoPrivate
{
public:
    QVector<DisplayAdapter> adapters;
    unsigned flags = gpu::NoRestriction;
    QVariantList matchedFeatures;
    QString lastError;
};

GpuInfo::GpuInfo()
    : d(new GpuInfoPrivate)
{
}

GpuInfo::~GpuInfo() = default;

void GpuInfo::evaluateControlLists()
{
    collect();
    if (!d->adapters.isEmpty())
        return;
    collectAdapters();
    applyFeatures(matchControlList(kSoftwareRenderingList) + matchControlList(kDriverBugList));
}

void GpuInfo::applyFeatures(const QVariantList& features)
{
    d->matchedFeatures = features;
    d->flags = gpu::verdictAfterFeatures(d->flags, features);
    if (!gpu::accelerationDisabled(d->flags) && !probeEgl())
        d->flags = gpu::AccelerationDisabled;
}

bool GpuInfo::probeEgl()
{
    Display* nativeDisplay = X11Connection::display();
    if (!nativeDisplay) {
        d->lastError = QStringLiteral("No Display");
        return false;
    }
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
    return d->flags;
}

QVariantList GpuInfo::matchedFeatures() const
{
    return d->matchedFeatures;
}

QString GpuInfo::lastError() const
{
    return d->lastError;
}

void GpuInfo::writeJson(QJsonObject& out) const
{
    SystemInfo::writeJson(out);
    for (int i = 0; i < d->adapters.size(); ++i)
        out.insert(QStringLiteral("gpu%1").arg(i), d->adapters.at(i).toJson());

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
