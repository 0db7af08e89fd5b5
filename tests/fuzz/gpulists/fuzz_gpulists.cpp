// The GPU control lists (JSON shipped with the program, or given on the command line for
// tests), matched against a display adapter.

#include "fuzzsupport.h"

#include "util/displayadapter.h"
#include "util/gpucontrollist.h"

NUVV_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const DisplayAdapter adapter(QStringLiteral("PCI\\VEN_10DE&DEV_1C82&SUBSYS_00000000&REV_A1"),
                                        {{QStringLiteral("DriverVersion"), QStringLiteral("27.21.14.5671")},
                                         {QStringLiteral("DriverDate"), QStringLiteral("6-26-2020")},
                                         {QStringLiteral("ProviderName"), QStringLiteral("NVIDIA")}});
    const GpuControlList list(NuvvFuzz::bytes(data, size));
    list.match(QStringLiteral("win"), QStringLiteral("10.0.19041"), adapter);
    list.match(QStringLiteral("linux"), QStringLiteral("6.1"), DisplayAdapter());
    return 0;
}
