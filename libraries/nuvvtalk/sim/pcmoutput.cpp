#include "sim/pcmoutput.h"

#include "sim/logging.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace nuvv::sim {

namespace {

// An address in this library: the module lies beside it.
const char pcmOutputModuleAnchor = 0;

} // namespace

std::unique_ptr<PcmOutput> PcmOutput::open(const EndHandler& ended)
{
    using Open = PcmOutput* (*)(const EndHandler&);
    static const Open openOutput = [] {
        Dl_info info{};
        if (!dladdr(&pcmOutputModuleAnchor, &info) || !info.dli_fname)
            return Open(nullptr);
        const QString folder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
        QLibrary library(folder + QStringLiteral("/nuvvtalk_audiooutput"));
        const auto resolved = reinterpret_cast<Open>(library.resolve("nuvvOpenPcmOutput"));
        if (!resolved)
            qCWarning(lcEngine) << "No audio output module:" << library.errorString();
        return resolved;
    }();
    return std::unique_ptr<PcmOutput>(openOutput ? openOutput(ended) : nullptr);
}

} // namespace nuvv::sim
