// Update feeds as the release host (or whoever answers in its place) sends them, and the
// installer file names taken from their package addresses.

#include "fuzzsupport.h"

#include "updatefeed.h"

#include <cstdlib>

NUVV_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const UpdateFeed::Reading reading = UpdateFeed::read(NuvvFuzz::bytes(data, size), QStringLiteral("de"),
                                                         QStringLiteral("zubbapp.example"),
                                                         QStringLiteral("zubbapp-backup.example"));
    for (const Update::VersionInfo& entry : reading.entries) {
        for (const QString& address : {entry.url, entry.backupUrl}) {
            const QString name = UpdateFeed::packageFileName(QUrl(address, QUrl::StrictMode));
            // A name never leads out of the update folder.
            if (name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
                std::abort();
        }
    }
    return 0;
}
