#pragma once

#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace nuvv::sim {

// A received file grows under a temporary name beside its final one and takes the final
// name only when whole. The temporary names are noted in a journal in the program's data
// folder, so that those a killed process left behind go at the next start; a line naming
// anything else is left alone.
class PartialFiles
{
public:
    // A new, empty temporary file beside `finalPath`, open for writing and noted in the
    // journal; null when it cannot be made.
    static std::unique_ptr<QTemporaryFile> create(const QString& finalPath);
    // Gives the whole file its final name, never over an existing file; on failure the
    // temporary goes. The file is closed either way.
    static bool keep(std::unique_ptr<QTemporaryFile> file, const QString& finalPath);
    // Removes the temporary.
    static void discard(std::unique_ptr<QTemporaryFile> file);
    // Removes the temporaries the journal notes that no session of this process holds,
    // those inside the download folder only.
    static void removeLeftovers();
    // Where the journal lies.
    static QString journalPath();
};

} // namespace nuvv::sim
