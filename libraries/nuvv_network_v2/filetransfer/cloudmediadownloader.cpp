/*
 * Fetches a media file or its thumbnail into a local file and reports the end by a signal.
 * downloadMedia() looks for a usable copy or a free path on a pool thread, downloadMediaInternal()
 * requests the file, and finish() does the decrypting and shrinking on the pool again before
 * setReceived() stores the path. Pool work gets copies of what it needs and does not touch the
 * object; the object's members change in the callbacks. cancel() ends both the pool results and
 * the requests.
 */
#include "filetransfer/cloudmediadownloader.h"

#include "filetransfer/filetransfer.h"
#include "requests/filedownloadrequest.h"
#include "sessionmanager.h"
#include "util/apppath.h"
#include "util/boundedimage.h"
#include "util/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace {

// What findDownloadTarget() hands back; an empty path means that there is nowhere to store the
// file.
struct DownloadTarget
{
    QString path;
    // A usable copy is already there.
    bool found = false;
};

// A peer's name may hold folders or "..": only its last component, escaped, names the file.
QString localFileName(const QString& fileName)
{
    // For "a/b/c.jpg" only "c.jpg" is escaped and used. The test for dots comes after the
    // escaping, so it sees the name that would reach the disk.
    const QString name = FileTransfer::escapeFileName(fileName.section(QLatin1Char('/'), -1));
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

// Runs on a pool thread, since it touches the disk and may have to checksum a whole file. A `path`
// given by the caller is taken as it is; otherwise the folder follows from the type and from
// whether the session uses private storage.
DownloadTarget findDownloadTarget(CloudMediaDownloader::DownloadType type, const QString& fileName,
                                  const QString& path, const QString& hash,
                                  const EventStorage::PrivateSessionEvent& privateSession)
{
    const bool thumbnail = type == CloudMediaDownloader::Thumbnail;
    const bool privateStorage = privateSession.usesPrivateStorage();
    DownloadTarget target{path, false};
    if (path.isEmpty()) {
        const QString folder = privateStorage
            ? Util::temporaryPath(privateSession.conversationId(), thumbnail ? Util::Thumbnails : Util::Temp)
            : Util::appPath(thumbnail ? Util::Thumbnails : Util::AppDownloads);
        const QString name = localFileName(fileName);
        if (folder.isEmpty() || name.isEmpty())
            return {};
        target.path = folder + QDir::separator() + name;
    }
    // Without a hash, or in private storage, the existence of the file is enough for a match.
    target.found = QFileInfo::exists(target.path);
    // Copies in private storage are decrypted: they never match the uploaded bytes.
    if (target.found && !hash.isEmpty() && !privateStorage)
        target.found = QString::fromLatin1(FileTransfer::fileHashsum(target.path)).compare(hash, Qt::CaseInsensitive) == 0;
    // Thumbnails of a chosen folder are always fetched again, into a fresh name.
    if (thumbnail && path.isEmpty())
        target.found = false;
    // A file of that name with other contents is not overwritten: the download goes to a name of
    // its own.
    if (!target.found)
        target.path = FileTransfer::uniqueFilePath(target.path);
    return target;
}

} // namespace

CloudMediaDownloader::CloudMediaDownloader(QObject* requestParent, QObject* parent)
    : QObject(parent)
    , m_requestParent(requestParent)
{
}

CloudMediaDownloader::~CloudMediaDownloader()
{
    // Work still under way must not call back into an object that is gone.
    cancel();
}

// Runs `work` on a pool thread and hands its result to `done` in this object's thread. `work` must
// therefore not use members, while `done` may.
template<typename Result, typename Work, typename Done>
void CloudMediaDownloader::runInPool(Work work, Done done)
{
    auto* watcher = new QFutureWatcher<Result>(this);
    m_watchers.append(watcher);
    // Connected before the future is set, so that work finishing at once is not missed.
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, done] {
        // Leaves the list before `done` runs: a listener that calls cancel() from there would
        // otherwise delete the watcher in the middle of its own signal. For the same reason it is
        // deleted later.
        m_watchers.removeAll(watcher);
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), work));
}

void CloudMediaDownloader::downloadMedia(DownloadType type, const QUrl& url, const QString& fileName,
                                         const QString& path, const QString& hash,
                                         const EventStorage::PrivateSessionEvent& privateSession)
{
    // Cleared so that a failure of an earlier download is not taken for one of this download.
    m_writeFailure = Util::WriteFailure::None;
    runInPool<DownloadTarget>(
        [type, fileName, path, hash, privateSession] {
            return findDownloadTarget(type, fileName, path, hash, privateSession);
        },
        [this, type, url, hash, privateSession](const DownloadTarget& target) {
            if (target.found) {
                // The copy already there counts as received, without any request.
                setReceived(type, target.path);
            } else if (target.path.isEmpty()) {
                // No folder to keep the file in.
                m_writeFailure = Util::WriteFailure::Other;
                emit downloadFailed();
            } else {
                downloadMediaInternal(type, url, target.path, hash, privateSession);
            }
        });
}

void CloudMediaDownloader::downloadMediaInternal(DownloadType type, const QUrl& url, const QString& path,
                                                 const QString& hash,
                                                 const EventStorage::PrivateSessionEvent& privateSession)
{
    auto* request = new FileDownloadRequest(qobject_cast<SessionManager*>(m_requestParent.data()));
    m_requests.add(request);
    request->setUrl(url);
    request->setFilePath(path);
    // Another download of the same name may end first: each keeps a name of its own.
    request->setTakesFreeName(true);
    // What was uploaded is what arrives, encrypted or not, so the checksum always applies.
    request->setExpectedMd5(hash);

    // Progress is reported for the media only; a thumbnail loads silently.
    if (type == Media)
        connect(request, &FileDownloadRequest::downloadFileProgress, this, &CloudMediaDownloader::downloadProgress);
    request->sendOnce(
        this,
        [this, request, type, privateSession] {
            qCDebug(lcNetwork) << "FileDownloadRequest received.";
            // Asked of the request instead of reusing `path`, as the request may have taken
            // another free name.
            const QString filePath = request->filePath();
            m_requests.finish(request);
            finish(type, filePath, privateSession);
        },
        [this, request] {
            qCDebug(lcNetwork) << "FileDownloadRequest failed.";
            // Read before the request is handed back as finished.
            m_writeFailure = request->writeFailure();
            m_requests.finish(request);
            emit downloadFailed();
        });
}

QString CloudMediaDownloader::thumbnailPath() const
{
    return m_thumbnailPath;
}

QString CloudMediaDownloader::mediaPath() const
{
    return m_mediaPath;
}

void CloudMediaDownloader::cancel()
{
    // The pool work runs on; its result is dropped with the watcher.
    for (const QPointer<QObject>& watcher : qAsConst(m_watchers))
        delete watcher;
    m_watchers.clear();
    m_requests.abortAll(this);
}

void CloudMediaDownloader::finish(DownloadType type, const QString& path,
                                  const EventStorage::PrivateSessionEvent& privateSession)
{
    // Three cases need work on the file: private media is decrypted, a plain thumbnail is shrunk,
    // and a private thumbnail is decrypted first and then shrunk.
    const bool decrypt = privateSession.usesPrivateStorage();
    if (!decrypt && type == Media) {
        setReceived(type, path);
        return;
    }
    // Carries the outcome from the pool thread to the callback, so that m_writeFailure is set only
    // in the object's own thread.
    struct Prepared
    {
        bool ready = false;
        Util::WriteFailure failure = Util::WriteFailure::None;
    };
    runInPool<Prepared>(
        [type, path, privateSession, decrypt] {
            Prepared prepared;
            // Does its work before returning, despite its name; the pool thread is what keeps it
            // off the caller. The shrinking has to follow it, because an encrypted picture cannot
            // be read as an image.
            if (decrypt && !decryptMediaAsync(path, privateSession, &prepared.failure))
                return prepared;
            // A preview is drawn as it is: one declaring a huge size is stored scaled down.
            if (type == Thumbnail && !BoundedImage::shrinkFile(path)) {
                // An unusable preview is removed, so no later search finds it under this name.
                QFile::remove(path);
                return prepared;
            }
            prepared.ready = true;
            return prepared;
        },
        [this, type, path](const Prepared& prepared) {
            // Stays None when decrypting or shrinking failed: listeners then see a failed download
            // whose cause was not the writing.
            m_writeFailure = prepared.failure;
            if (prepared.ready)
                setReceived(type, path);
            else
                emit downloadFailed();
        });
}

void CloudMediaDownloader::setReceived(DownloadType type, const QString& path)
{
    if (type == Media) {
        // Stored before the signal, so that a listener can read the path at once.
        m_mediaPath = path;
        emit mediaReceived();
    } else {
        m_thumbnailPath = path;
        emit thumbnailReceived();
    }
}

// Replaces the encrypted file at `path` with its plain form. `failure` is set only once writing
// was tried; when opening or decrypting fails, it keeps the caller's value.
bool decryptMediaAsync(const QString& path, const EventStorage::PrivateSessionEvent& privateSession,
                       Util::WriteFailure* failure)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcCore) << "Error opening " << path;
        return false;
    }
    const QByteArray encrypted = file.readAll();
    // Closed before the same path is written again below.
    file.close();
    QByteArray plain;
    if (!privateSession.decrypt(encrypted, plain)) {
        qCDebug(lcCore) << "Can't decrypt a file " << path;
        file.remove();
        return false;
    }
    // The private session's media, now in the clear: the replacement takes these permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const Util::WriteFailure written = Util::writeFileWhole(path, plain);
    if (failure)
        *failure = written;
    // The encrypted copy is no use without its plain form.
    if (written != Util::WriteFailure::None)
        file.remove();
    // On true the path holds the plain bytes; after a failed decryption or write the file is
    // removed.
    return written == Util::WriteFailure::None;
}
