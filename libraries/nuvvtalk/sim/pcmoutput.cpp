/*
 * Opens the sound output through a factory function looked up in a separately loaded module.
 */
#include "sim/pcmoutput.h"

#include "sim/logging.h"
#include "util/moduleloader.h"

namespace nuvv::sim {

namespace {

// An address in this library: the module lies beside it.
const char pcmOutputModuleAnchor = 0;

} // namespace

std::unique_ptr<PcmOutput> PcmOutput::open(const EndHandler& ended)
{
    using Open = PcmOutput* (*)(const EndHandler&);
    // The static runs the lookup on the first call only and keeps a failure too: the warning
    // appears once, and later calls give null without another try.
    static const Open openOutput = [] {
        QString error;
        const auto resolved = Util::ModuleLoader(QStringLiteral("nuvvtalk_audiooutput"), &pcmOutputModuleAnchor)
                                  .function<Open>("nuvvOpenPcmOutput", &error);
        if (!resolved)
            qCWarning(lcEngine) << "No audio output module:" << error;
        return resolved;
    }();
    return std::unique_ptr<PcmOutput>(openOutput ? openOutput(ended) : nullptr);
}

} // namespace nuvv::sim
