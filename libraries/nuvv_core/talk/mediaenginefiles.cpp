// The file side of the media engine: peer-to-peer sessions, the table of live
// transfers and the file utilities of the chat items.

#include "talk/mediaengine.h"

#include "filetransfer/filetransfer.h"
#include "filetransfer/filetransfercloud.h"
#include "filetransfer/filetransferp2p.h"
#include "talk/engineconversions.h"
#include "talk/enginevalue.h"
#include "talk/talk.h"
#include "util/logging.h"

#include "nuvv/ifilesharesession.h"
#include "nuvv/ijid.h"
#include "nuvv/imediaengine.h"
#include "util/desktoplinks.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace talk {

namespace {

// Serves as both the bus name and the interface name in showInFolder().
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// Opening one of these runs it.
bool hasProgramSuffix(const QString& path)
{
    static const QSet<QString> programSuffixes = {
        // The engine's own platform, as peers may send such files.
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("lnk"), QStringLiteral("pif"), QStringLiteral("vbs"), QStringLiteral("cab"),
        QStringLiteral("scr"), QStringLiteral("reg"), QStringLiteral("msi"), QStringLiteral("js"),
        QStringLiteral("jse"), QStringLiteral("vbe"), QStringLiteral("wsf"), QStringLiteral("wsh"),
        QStringLiteral("hta"), QStringLiteral("ps1"), QStringLiteral("jar"), QStringLiteral("cpl"),
        QStringLiteral("msc"), QStringLiteral("scf"),
        // This desktop's launchers, scripts and packages.
        QStringLiteral("desktop"), QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("run"),
        QStringLiteral("bin"), QStringLiteral("appimage"), QStringLiteral("py"), QStringLiteral("pl"),
        QStringLiteral("rb"), QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("flatpakref"),
    };
    // suffix() is the part after the last dot, so "photo.jpg.exe" gives "exe", and lower-casing
    // lets "SETUP.EXE" match too. A name without a dot gives an empty suffix, which the set does
    // not hold.
    return programSuffixes.contains(QFileInfo(path).suffix().toLower());
}

} // namespace

// Works together with fileSharingCreated(): the path waits in m_pendingP2PFiles until the engine
// reports the session for it. `jid` has to be the peer's bare JID, since the other side looks the
// queue up by bareJid().
bool MediaEngine::sendP2PFile(const QString& jid, const QString& path)
{
    if (!m_engine)
        return false;
    // Queued before the engine is called, so that the path is already there if the session is
    // reported while sendFile() still runs.
    m_pendingP2PFiles[jid].append(path);
    nuvv::IJid* engineJid = toEngineJid(Talk::locatorEngineFactory(), jid);
    const nuvv::FILE_SHARING_P2P_ERROR_CODES code = m_engine->sendFile(engineJid, path.toUtf8().constData());
    // The reference obtained for this call is given back here, whether or not the send succeeded.
    if (engineJid)
        engineJid->release();
    if (code == nuvv::FILE_SHARING_P2P_OK)
        return true;
    qCDebug(lcCore) << "sendFile answered" << code;
    qCWarning(lcCore) << "Error sending file:" << fileSharingErrorString(code);
    // The refused path was appended last, so taking the last one leaves earlier sends to this peer
    // waiting for their sessions. A list that becomes empty is removed with its key.
    QStringList& pending = m_pendingP2PFiles[jid];
    pending.removeLast();
    if (pending.isEmpty())
        m_pendingP2PFiles.remove(jid);
    return false;
}

// Builds the transfer for a session of either direction. Only an outgoing one has a local path to
// find; an incoming one starts with an empty path.
void MediaEngine::fileSharingCreated(nuvv::IFileShareSession* iFileShareSession)
{
    if (!iFileShareSession)
        return;
    const QString id = fromEngineText(iFileShareSession->id());
    // A session reported again must stop here, before it takes a queued path that belongs to
    // another send.
    if (fileTransfer(id))
        return;

    QString path;
    if (!iFileShareSession->isIncoming()) {
        const QString peer = bareJid(iFileShareSession->remoteJid());
        const QString fileName = fromEngineText(iFileShareSession->fileName());
        auto pending = m_pendingP2PFiles.find(peer);
        if (pending != m_pendingP2PFiles.end() && !pending->isEmpty()) {
            const QString queued = pending->takeFirst();
            if (pending->isEmpty())
                m_pendingP2PFiles.erase(pending);
            // Only the name can be compared, as the session is asked for a file name and not a
            // full path. On a mismatch the transfer gets no path instead of one for a differently
            // named file.
            if (QFileInfo(queued).fileName() == fileName)
                path = queued;
            else
                qCWarning(lcCore) << "Filepath mapping mismatch:" << fileName << queued << id;
        }
    }
    addFileTransfer(new FileTransferP2P(iFileShareSession, path, this));
}

void MediaEngine::fileSharingDestroyed(nuvv::IFileShareSession* iFileShareSession)
{
    if (!iFileShareSession)
        return;
    // Taking the entry out first means no lookup can find the transfer while it is being deleted.
    // The pointer is null for an unknown id or a transfer already gone, and deleting null does
    // nothing.
    const QPointer<FileTransfer> transfer = m_transfers.take(fromEngineText(iFileShareSession->id()));
    delete transfer.data();
}

// The true returned does not tell how the upload went; it only follows the call that begins it.
bool MediaEngine::sendCloudFile(QObject* requestParent, const QString& conversationUser, const QString& path,
                                qint64 durationMs, bool voiceMessage)
{
    auto* transfer = new FileTransferCloud(conversationUser, path, requestParent, durationMs, voiceMessage, this);
    addFileTransfer(transfer);
    // Called after addFileTransfer(), so that the signals are connected and the table has the
    // entry before the sending begins.
    transfer->sendFile();
    return true;
}

// Takes up a transfer from a stored event. Unlike sendCloudFile() it does not call sendFile(); the
// transfer is only registered and started.
bool MediaEngine::addCloudFileTransfer(QObject* requestParent, const QString& conversationUser,
                                       const EventStorage::CloudFileEvent& event)
{
    addFileTransfer(new FileTransferCloud(conversationUser, event, requestParent, this));
    return true;
}

// The common way into the table for peer-to-peer and cloud transfers: files the transfer under its
// id, connects its signals and then starts it.
void MediaEngine::addFileTransfer(FileTransfer* transfer)
{
    if (!transfer)
        return;
    const QString id = transfer->id();
    qCDebug(lcCore) << "Adding file transfer " << id;
    // An earlier transfer with the same id loses its entry here but is not deleted; it lives on
    // until it finishes.
    m_transfers.insert(id, transfer);

    connect(transfer, &FileTransfer::started, this, &MediaEngine::fileTransferStarted);
    connect(transfer, &FileTransfer::startedInConversation, this, &MediaEngine::fileTransferStartedInConversation);
    connect(transfer, &FileTransfer::finishedInConversation, this, &MediaEngine::fileTransferFinishedInConversation);
    connect(transfer, &FileTransfer::finished, this, [this, transfer](const QString& finishedId) {
        // Passed on before the entry is removed, so that a directly connected listener can still
        // find the transfer by its id.
        emit fileTransferFinished(finishedId);
        // A newer transfer of the same id keeps its entry.
        if (m_transfers.value(finishedId) == transfer)
            m_transfers.remove(finishedId);
        // Deferred because this runs inside a signal of the transfer, which must not be destroyed
        // before the emission returns.
        transfer->deleteLater();
    });
    // Comes last, so that signals emitted during start() already reach the connections above.
    transfer->start();
}

// Null both for an unknown id and for an entry whose transfer has been deleted, as the table holds
// QPointers.
FileTransfer* MediaEngine::fileTransfer(const QString& id) const
{
    return m_transfers.value(id).data();
}

// An empty `jid` selects the active transfers of all conversations. Entries whose object is gone
// are skipped.
QList<FileTransfer*> MediaEngine::activeTransfers(const QString& jid) const
{
    QList<FileTransfer*> active;
    for (const QPointer<FileTransfer>& transfer : m_transfers) {
        if (transfer && transfer->isActive() && (jid.isEmpty() || transfer->conversationJid() == jid))
            active.append(transfer.data());
    }
    return active;
}

bool MediaEngine::hasActiveFileTransfers() const
{
    return !activeTransfers(QString()).isEmpty();
}

bool MediaEngine::hasActiveFileTransfer(const QString& jid) const
{
    // The empty JID is refused first, because activeTransfers() would take it to mean every
    // conversation.
    return !jid.isEmpty() && !activeTransfers(jid).isEmpty();
}

// With an empty `jid` this cancels all active transfers.
void MediaEngine::cancelTransfers(const QString& jid)
{
    // Each cancellation runs from the event loop, after this method has returned, so its effects
    // on the table cannot disturb the loop. With the transfer as context, the call is dropped if
    // the transfer is destroyed before then.
    for (FileTransfer* transfer : activeTransfers(jid))
        QTimer::singleShot(0, transfer, &FileTransfer::cancelOrDecline);
}

void MediaEngine::cancelTransfer(const QString& id)
{
    FileTransfer* transfer = fileTransfer(id);
    if (transfer && transfer->isActive())
        QTimer::singleShot(0, transfer, &FileTransfer::cancelOrDecline);
}

// Zero gives an empty text. The limits are powers of 1024, and a size equal to a limit moves to
// the next unit: 1023 is "1023 bytes", 1024 is "1 KB".
QString MediaEngine::fileSizeText(qint64 size)
{
    if (size == 0)
        return QString();
    if (size < 1024)
        return tr("%1 bytes", "File size").arg(size, 0, 10, QLatin1Char(' '));
    // Integer division drops the rest, so 1536 reads "1 KB", while the larger units show two
    // decimals: 1572864 / 1048576 reads "1.50 MB".
    if (size < 1048576)
        return tr("%1 KB", "File size").arg(size / 1024, 0, 10, QLatin1Char(' '));
    if (size < 1073741824)
        return tr("%1 MB", "File size").arg(double(size) / 1048576, 0, 'f', 2, QLatin1Char(' '));
    return tr("%1 GB", "File size").arg(double(size) / 1073741824, 0, 'f', 2, QLatin1Char(' '));
}

// Codes without a text of their own, the OK code among them, give an empty string.
QString MediaEngine::fileSharingErrorString(nuvv::FILE_SHARING_P2P_ERROR_CODES code)
{
    switch (code) {
    case nuvv::FILE_SHARING_P2P_INTERNAL_ERROR:
        return tr("Send file API internal error.");
    case nuvv::FILE_SHARING_P2P_EMPTY_FILE:
        return tr("You cannot transfer empty files.");
    case nuvv::FILE_SHARING_P2P_CANNOT_OPEN_FILE:
        return tr("Failed to open the specified file.");
    default:
        return QString();
    }
}

bool MediaEngine::openFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Through the desktop's file manager service, never a command line; without one the
// folder opens.
void MediaEngine::showInFolder(const QString& path)
{
    const QFileInfo info(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asks only whether the service is running now; a file manager that the bus could start on
    // demand does not count and leads to the folder being opened.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(fileManagerService)) {
        QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           fileManagerService, QStringLiteral("ShowItems"));
        // The path is made absolute because the receiving process has its own working directory.
        // The second argument is the startup id, left empty.
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        // send() queues the message without waiting for a reply, so the folder is opened only when
        // the message could not be queued.
        if (bus.send(call))
            return;
    }
    DesktopLinks::open(QUrl::fromLocalFile(info.absolutePath()));
}

// Refuses by name first, then by the file's permissions, so that a script without a suffix is
// caught by its executable bit.
bool MediaEngine::isSafeToOpen(const QString& path)
{
    const QFileInfo info(path);
    if (hasProgramSuffix(path))
        return false;
    // The isFile() test matters for folders, which normally carry the executable bit as well and
    // would otherwise be refused.
    return !(info.isFile() && info.isExecutable());
}

} // namespace talk
