// Prints, as the client's start-up would log it, the system and GPU description (one
// JSON line) and then the rendering verdict.
//
//   zubb-gpuinfo
//   {"acceleration":"enabled","anglePlatform":"d3d11",...}
//   verdict: 0 (hardware rendering)

#include "util/gpuconditions.h"
#include "util/gpuinfo.h"
#include "util/toolarguments.h"

#include <QTextStream>

int main(int argc, char* argv[])
{
    GpuInfo::answerProbeIfAsked(argc, argv);
    ToolArguments::takeNone(
        argc, argv,
        "usage: zubb-gpuinfo\n"
        "Prints the system and GPU description the client's start-up logs (one JSON line), then its\n"
        "rendering verdict; the probe of the graphics driver runs in a second process.\n");
    // Like the client, before any application object exists.
    GpuInfo info;
    info.collect();
    info.evaluateControlLists();

    const unsigned verdict = info.flags();
    QTextStream out(stdout);
    out << info.toJson() << '\n'
        << "verdict: " << verdict << " ("
        << (gpu::accelerationDisabled(verdict) ? "software OpenGL" : "hardware rendering") << ")\n";
    return 0;
}
