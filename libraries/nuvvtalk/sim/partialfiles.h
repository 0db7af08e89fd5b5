#pragma once

#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace nuvv::sim {

// A received file grows under a temporary name beside its final one, wherever the user
// chose to save it, and takes the final name only when whole. Each temporary is noted in a
// journal in the program's data folder with what identifies the file made (its device,
// inode and birth time), so that those a killed process left behind go at the next start;
// a line naming anything else, or naming a path alone as older journals do, removes nothing.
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
    // Removes the temporaries the journal notes that no session of this process holds and
    // that are still the very files noted; one that cannot be removed stays noted.
    static void removeLeftovers();
    // Where the journal lies.
    static QString journalPath();
};

} // namespace nuvv::sim
