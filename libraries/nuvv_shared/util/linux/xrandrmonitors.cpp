/*
 * Asks the X server through RandR for its active monitors and turns each into a property map.
 * read() takes the shared display, checks the protocol version, then fills the maps from the
 * monitor records, with screen-wide values where a monitor reports no physical size. The refresh
 * rate takes a longer way, from output to CRTC to mode, whose timings give the rate. The RandR
 * replies are freed here, while the display stays with X11Connection.
 */
#include "util/linux/xrandrmonitors.h"

#include "util/linux/x11connection.h"

#include <QtMath>

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace XRandrMonitors {

namespace {

const double kMillimetresPerInch = 25.4;
// What X servers assume when a screen reports no physical size.
const int kFallbackDpi = 96;

// The monitor's own size comes first, then the whole screen's, then the fixed value. For example,
// 1920 pixels over 508 mm give 1920 * 25.4 / 508 = 96.
int dotsPerInch(int pixels, int millimetres, int screenPixels, int screenMillimetres)
{
    if (millimetres > 0)
        return qRound(pixels * kMillimetresPerInch / millimetres);
    if (screenMillimetres > 0)
        return qRound(screenPixels * kMillimetresPerInch / screenMillimetres);
    return kFallbackDpi;
}

// The rate is the pixel clock divided by the pixels of a whole frame, blanking included: 148500000
// / (2200 * 1125) = 60. Double scan sends each line twice and interlacing sends half the lines per
// pass, so the line count is adjusted first.
int modeRefreshRate(const XRRModeInfo& mode)
{
    double lines = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan)
        lines *= 2;
    if (mode.modeFlags & RR_Interlace)
        lines /= 2;
    // Totals of zero would divide by zero; 0 stands for an unknown rate.
    if (mode.hTotal == 0 || lines <= 0)
        return 0;
    return qRound(mode.dotClock / (mode.hTotal * lines));
}

// Refresh rate of the first output of the monitor that has an active mode.
int refreshRate(Display* display, XRRScreenResources* resources, const XRRMonitorInfo& monitor)
{
    if (!resources)
        return 0;
    for (int i = 0; i < monitor.noutput; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, monitor.outputs[i]);
        if (!output)
            continue;
        const RRCrtc crtcId = output->crtc;
        // Only the CRTC id is needed, so the reply is freed before the exits below can skip it.
        XRRFreeOutputInfo(output);
        if (!crtcId)
            continue;
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, crtcId);
        if (!crtc)
            continue;
        const RRMode modeId = crtc->mode;
        XRRFreeCrtcInfo(crtc);
        for (int m = 0; m < resources->nmode; ++m) {
            if (resources->modes[m].id == modeId)
                return modeRefreshRate(resources->modes[m]);
        }
    }
    return 0;
}

QString atomName(Display* display, Atom atom)
{
    char* name = XGetAtomName(display, atom);
    if (!name)
        return QString();
    const QString text = QString::fromUtf8(name);
    // Xlib allocated the name, and the QString holds its own copy.
    XFree(name);
    return text;
}

QString sizeText(double width, double height)
{
    // Whole numbers print without a decimal point: 1920 and 1080 give "1920x1080".
    return QStringLiteral("%1x%2").arg(width, 0, 'g', -1).arg(height, 0, 'g', -1);
}

bool hasMonitorQuery(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return false;
    int major = 0;
    int minor = 0;
    if (!XRRQueryVersion(display, &major, &minor))
        return false;
    // XRRGetMonitors needs RandR 1.5: versions 1.5 and 2.0 pass, 1.4 does not.
    return major > 1 || (major == 1 && minor >= 5);
}

} // namespace

QVector<QVariantMap> read()
{
    QVector<QVariantMap> result;
    Display* display = X11Connection::display();
    if (!display || !hasMonitorQuery(display))
        return result;

    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int depth = DefaultDepth(display, screen);
    const int screenWidth = DisplayWidth(display, screen);
    const int screenHeight = DisplayHeight(display, screen);
    const int screenWidthMm = DisplayWidthMM(display, screen);
    const int screenHeightMm = DisplayHeightMM(display, screen);

    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    if (!monitors)
        return result;
    // The "Current" call returns what the server already knows, without a slow probe of the
    // outputs. If it gives null, the monitors are still listed, with a refresh rate of 0.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);

    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& monitor = monitors[i];
        QVariantMap properties;
        properties.insert(QStringLiteral("primary"), monitor.primary != 0);
        properties.insert(QStringLiteral("deviceName"), atomName(display, monitor.name));
        properties.insert(QStringLiteral("resolution"), sizeText(monitor.width, monitor.height));
        properties.insert(QStringLiteral("xDpi"),
                          dotsPerInch(monitor.width, monitor.mwidth, screenWidth, screenWidthMm));
        properties.insert(QStringLiteral("yDpi"),
                          dotsPerInch(monitor.height, monitor.mheight, screenHeight, screenHeightMm));
        properties.insert(QStringLiteral("depth"), depth);
        properties.insert(QStringLiteral("physicalSizeMM"), sizeText(monitor.mwidth, monitor.mheight));
        properties.insert(QStringLiteral("refreshRate"), refreshRate(display, resources, monitor));
        result.append(properties);
    }

    // Without a primary output (Xvfb, some setups) the server's first monitor is the
    // one desktops and Qt treat as primary.
    const bool anyPrimary = std::any_of(result.cbegin(), result.cend(), [](const QVariantMap& monitor) {
        return monitor.value(QStringLiteral("primary")).toBool();
    });
    if (!anyPrimary && !result.isEmpty())
        result.first().insert(QStringLiteral("primary"), true);

    if (resources)
        XRRFreeScreenResources(resources);
    XRRFreeMonitors(monitors);
    return result;
}

} // namespace XRandrMonitors
