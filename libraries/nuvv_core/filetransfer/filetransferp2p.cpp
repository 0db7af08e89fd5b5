#include "filetransfer/filetransferp2p.h"

#include "talk/enginevalue.h"
#include "util/serviceclock.h"
#include "util/logging.h"

#include "nuvv/ifilesharesession.h"

#include "clientservices.h"
#include "talk/talk.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

talk::Talk* transferTalk()
{
    return ClientServices::talk();
}

} // namespace

FileTransferP2P::FileTransferP2P(nuvv::IFileShareSession* session, const QString& path, QObject* parent)
    : FileTransfer(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("FileTransferP2P"));
    if (!m_session)
        return;

    setId(talk::fromEngineText(m_session->id()));
    setIncoming(m_session->isIncoming());
    setFilePath(path.isEmpty() ? talk::fromEngineText(m_session->fileName()) : path);
    setSize(m_session->fileSize());
    setConversationJid(talk::bareJid(m_session->remoteJid()));

    m_session->finished.connect(this, &FileTransferP2P::handleTransferFinished);
    m_session->progress.connect(this, &FileTransferP2P::handleUpdateProgressChanged);
}

// A session the engine drops before its end has failed: its offer stays in the chat as
// such. Without a session to keep it in (a quit, a sign-out), the next login keeps it.
FileTransferP2P::~FileTransferP2P()
{
    if (m_session && !m_finished && !m_event.id().isEmpty()) {
        m_event.setStatus(Failed);
        if (talk::Talk* talk = transferTalk())
            talk->storeEvent(m_event);
    }
}

FileTransfer::TransferState FileTransferP2P::transferState(int status, bool incoming)
{
    switch (status) {
    case PeerDeclined:
    case Declined:
        return TransferState::Declined;
    case PeerCanceled:
        return TransferState::Canceled;
    case AcceptedElsewhere:
        return TransferState::AcceptedElsewhere;
    default:
        return commonTransferState(status, incoming, TransferState::None);
    }
}

void FileTransferP2P::startTransfer()
{
    setStatus(Waiting);
    m_event.setAuthorId(authorJid());
    m_event.setConversationId(conversationJid());
    m_event.setId(id());
    m_event.setTimestamp(ServiceClock::nowUtc());
    m_event.setStatus(status());
    m_event.setName(fileName());
    m_event.setLocalFile(filePath());
    m_event.setSize(size());
    m_event.setDeliveryStatus(EventStorage::Event::Settled);
    // The row shows at once, with the offer to accept or decline and then the progress.
    if (talk::Talk* talk = transferTalk())
        talk->showEvent(m_event);
}

void FileTransferP2P::onStatusChanged(int newStatus)
{
    m_event.setStatus(newStatus);
    emit transferStateChanged(transferState(newStatus, isIncoming()));
}

void FileTransferP2P::saveFile(const QString& localFile)
{
    if (status() != Waiting) {
        qCDebug(lcCore) << "Not saving file transfer" << id() << "in status" << status();
        return;
    }
    // The name it will take if still free when whole; the free one then is taken. Until
    // then the item names the file as asked: a free name now may be another transfer's
    // once that one lands, and an item that never lands must not carry it.
    const QString path = uniqueFilePath(localFile);
    setFilePath(path);
    m_event.setName(QFileInfo(localFile).fileName());
    m_event.setLocalFile(localFile);

    const QByteArray own = QCryptographicHash::hash(id().toUtf8(), QCryptographicHash::Md5).toHex().left(8);
    if (acceptFile(QFileInfo(localFile).absoluteFilePath() + QLatin1Char('.') + QString::fromLatin1(own))) {
        m_askedPath = localFile;
        setStatus(Accepted);
        return;
    }
    emit errorOccurred(tr("Save file"),
                       tr("File cannot be saved in this location.\n\n"
                          "Please close the existing file or clear the space on the disk drive."));
    decline();
}

bool FileTransferP2P::acceptFile(const QString& path)
{
    if (!m_session || path.isEmpty())
        return false;
    const int code = m_session->accept(path.toUtf8().constData());
    if (code != 0) {
        qCDebug(lcCore) << "[WRN] Error accepting file:" << code;
        return false;
    }
    m_acceptedPath = path;
    return true;
}

void FileTransferP2P::rejectFile()
{
    if (!m_session)
        return;
    const int code = m_session->reject();
    if (code != 0)
        qCDebug(lcCore) << "[WRN] Error rejecting file:" << code;
}

void FileTransferP2P::cancelFile()
{
    if (!m_session)
        return;
    const int code = m_session->cancel();
    if (code == 0)
        return; // the session reports its end
    qCDebug(lcCore) << "[WRN] Error canceling file:" << code;
    if (isIncoming())
        cleanup();
}

// Only the file the engine was told to write, a name of this transfer alone: filePath
// may name someone else's file (the bare offered name, or a name taken meanwhile).
void FileTransferP2P::cleanup()
{
    const QString path = m_acceptedPath;
    if (path.isEmpty())
        return;
    qCDebug(lcCore) << "Removing file" << path;
    if (!QFile::remove(path))
        qCDebug(lcCore) << "[WRN] Failed to remove partially transferred file: " << path;
}

void FileTransferP2P::moveToFreeName()
{
    if (m_acceptedPath.isEmpty())
        return;
    QString path = moveToFreePath(m_acceptedPath, m_askedPath);
    // A whole file keeps the name it has rather than go.
    if (path.isEmpty())
        path = m_acceptedPath;
    setFilePath(path);
    m_event.setLocalFile(path);
}

bool FileTransferP2P::isOwnSession(const nuvv::IFileShareSession* session) const
{
    if (!m_session || !session)
        return false;
    const char* own = m_session->id();
    const char* other = session->id();
    return QByteArray(own ? own : "") == QByteArray(other ? other : "");
}

void FileTransferP2P::handleUpdateProgressChanged(nuvv::IFileShareSession* iFileShareSession)
{
    if (!isActive() || !isOwnSession(iFileShareSession))
        return;
    setStatus(Transferring);
    emit updateProgressChanged(m_session->bytesTransferred(), size());
}

void FileTransferP2P::handleTransferFinished(nuvv::IFileShareSession* iFileShareSession,
                                             nuvv::FILE_SHARING_HANGUP_REASON reason)
{
    // A repeated end report would store the event twice.
    if (!isActive() || !isOwnSession(iFileShareSession))
        return;
    qCDebug(lcCore) << "File transfer finished:" << talk::fromEngineText(iFileShareSession->id()) << "reason" << reason;
    m_finished = true;

    if (reason != nuvv::FILE_SHARING_COMPLETED) {
        qCDebug(lcCore) << "[WRN] Error receiving file:" << reason;
        if (iFileShareSession->isIncoming())
            cleanup();
    } else if (iFileShareSession->isIncoming()) {
        moveToFreeName();
    }

    switch (reason) {
    case nuvv::FILE_SHARING_DECLINED:
        setStatus(PeerDeclined);
        break;
    case nuvv::FILE_SHARING_CANCELED:
        setStatus(PeerCanceled);
        break;
    case nuvv::FILE_SHARING_COMPLETED:
        setStatus(Completed);
        break;
    case nuvv::FILE_SHARING_ERROR:
        setStatus(TransferError);
        break;
    case nuvv::FILE_SHARING_ACCEPTED_ELSEWHERE:
        setStatus(AcceptedElsewhere);
        break;
    default:
        break;
    }

    if (talk::Talk* talk = transferTalk())
        talk->storeEvent(m_event);
    emit finishedInConversation(conversationJid());
    emit finished(id());
}
