// The control API's peer-to-peer files.

#include "nuvv/sim.h"

#include "sim/filesharesession.h"
#include "sim/mediaengine.h"
#include "sim/mediaworld.h"
#include "sim/partialfiles.h"
#include "sim/session.h"
#include "sim/world.h"

namespace nuvv::sim {

namespace {

// The cast yields null when the talk's media engine is not the simulated MediaEngine, and a null
// talk gives the same result, so callers need one check.
MediaEngine* fileShareMediaOf(ITalk* talk)
{
    return talk ? dynamic_cast<MediaEngine*>(talk->mediaEngine()) : nullptr;
}

// The engine that made the session, or null for one that is gone or not simulated.
MediaEngine* fileShareOwner(const IFileShareSession* share)
{
    // Searches the sessions of the world, since a share is passed in without the session it
    // belongs to.
    for (Session* session : World::instance()->sessions()) {
        MediaEngine* media = fileShareMediaOf(session);
        if (media && media->ownsFileShare(share))
            return media;
    }
    return nullptr;
}

} // namespace

// Returns null when the session has no simulated media engine.
IFileShareSession* offerFile(ITalk* session, const QString& fromJid, const QString& sourcePath, const QString& fileName)
{
    MediaEngine* media = fileShareMediaOf(session);
    return media ? media->offerFile(fromJid, sourcePath, fileName) : nullptr;
}

void answerFileShare(IFileShareSession* share, bool accept)
{
    // The downcast to FileShareSession rests on the owner check: an engine has claimed this share
    // as its own. Without an owner the call does nothing. endFileShare() and destroyFileShare()
    // follow the same pattern.
    if (MediaEngine* media = fileShareOwner(share))
        media->answerFileShare(static_cast<FileShareSession*>(share), accept);
}

void endFileShare(IFileShareSession* share, int reason)
{
    if (MediaEngine* media = fileShareOwner(share))
        media->endFileShare(static_cast<FileShareSession*>(share), reason);
}

void destroyFileShare(IFileShareSession* share)
{
    if (MediaEngine* media = fileShareOwner(share))
        media->destroyFileShare(static_cast<FileShareSession*>(share));
}

QList<IFileShareSession*> fileShareSessions(ITalk* session)
{
    MediaEngine* media = fileShareMediaOf(session);
    return media ? media->fileShareSessions() : QList<IFileShareSession*>();
}

// Takes no session: the size goes to the media state of the world, not to a single engine.
void setFileShareChunkSize(qint64 bytes)
{
    World::instance()->media()->setFileShareChunkSize(bytes);
}

QString partialFilesJournal()
{
    return PartialFiles::journalPath();
}

void removeLeftoverPartialFiles()
{
    PartialFiles::removeLeftovers();
}

} // namespace nuvv::sim
