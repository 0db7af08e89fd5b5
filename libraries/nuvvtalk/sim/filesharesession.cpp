/*
 * Runs one peer-to-peer file from offer to end. A local file moves by moveChunk(), which reads the
 * source and, for a received file, writes the target. A routed file is split between two sessions:
 * the sender calls readPiece() and the recipient writePiece(). The client's accept, reject and
 * cancel are recorded, then passed on through the callbacks, and end() closes the transfer and
 * settles what becomes of the received file.
 */
#include "sim/filesharesession.h"

#include "nuvv/sim.h"
#include "sim/callrecord.h"
#include "sim/mediaprotocol.h"
#include "sim/partialfiles.h"

#include <QFileInfo>

namespace nuvv::sim {

namespace {

// accept, reject and cancel of a session in the wrong state, or a target that cannot be written.
const int fileShareRefused = 1;

} // namespace

FileShareSession::FileShareSession(const QString& id, const QString& remoteJid, const QString& sourcePath,
                                   bool incoming, CallRecord* calls, const QString& fileName)
    : m_calls(calls)
    , m_remoteJid(std::make_unique<Jid>(remoteJid.toUtf8().constData()))
    , m_source(sourcePath)
    , m_size(QFileInfo(sourcePath).size())
    , m_incoming(incoming)
{
    // The size was read once above and stays the measure of completeness, even if the source file
    // changes later.
    m_id.set(id.toUtf8().toStdString());
    m_fileName.set((fileName.isEmpty() ? QFileInfo(sourcePath).fileName() : fileName).toUtf8().toStdString());
}

FileShareSession::FileShareSession(const QString& id, const QString& remoteJid, const PeerOffer& offer,
                                   CallRecord* calls)
    : m_calls(calls)
    , m_remoteJid(std::make_unique<Jid>(remoteJid.toUtf8().constData()))
    , m_size(offer.size)
    , m_incoming(true)
    , m_routed(true)
{
    m_id.set(id.toUtf8().toStdString());
    m_fileName.set(offer.fileName.toUtf8().toStdString());
}

// A session destroyed before its end leaves no part of its file behind.
FileShareSession::~FileShareSession()
{
    if (m_target)
        PartialFiles::discard(std::move(m_target));
}

bool FileShareSession::end(bool complete)
{
    m_state = Ended;
    m_source.close();
    // Without a target, as for an outgoing file or one never accepted, there is nothing to name or
    // discard.
    if (!m_target)
        return true;
    // Both the caller's word and the byte count must agree. With 900 of 1000 bytes moved,
    // end(true) discards the file and returns false, while end(false) discards it and returns
    // true.
    if (complete && m_moved == m_size)
        return PartialFiles::keep(std::move(m_target), m_targetPath);
    PartialFiles::discard(std::move(m_target));
    return !complete;
}

void FileShareSession::record(const char* operation, const QVariantList& arguments) const
{
    m_calls->add(operation, arguments);
}

const char* FileShareSession::id() const
{
    return m_id.get();
}

const IJid* FileShareSession::remoteJid() const
{
    return m_remoteJid.get();
}

const char* FileShareSession::fileName() const
{
    return m_fileName.get();
}

bool FileShareSession::isIncoming() const
{
    return m_incoming;
}

int64_t FileShareSession::bytesTransferred() const
{
    return m_moved;
}

int64_t FileShareSession::fileSize() const
{
    return m_size;
}

int FileShareSession::accept(const char* localPath)
{
    // Recorded before the checks, so refused attempts show up in the call record too.
    record("acceptFile", {describeText(localPath)});
    if (!m_incoming || m_state != WaitingForAnswer || !localPath)
        return fileShareRefused;
    // The name is taken only by a whole file.
    m_targetPath = QString::fromUtf8(localPath);
    // An existing file is refused, not overwritten, and that check comes before the temporary file
    // is created.
    if (QFileInfo::exists(m_targetPath) || !(m_target = PartialFiles::create(m_targetPath)))
        return fileShareRefused;
    // A routed file's bytes come from the peer's session.
    if (m_routed) {
        // There is no local source to open here, so the state is set directly instead of through
        // startMoving(). writePiece() needs both this state and the target made above.
        m_state = Moving;
        if (toPeer)
            toPeer(mediaprotocol::fileAccept, {});
        return 0;
    }
    // On failure the state is still WaitingForAnswer, so the partial file is dropped and the
    // client may accept again.
    if (!startMoving()) {
        PartialFiles::discard(std::move(m_target));
        return fileShareRefused;
    }
    // Called without a check, as is reportEnd in reject() and cancel(), so both must be set before
    // the client acts; toPeer may stay empty.
    moveLater();
    return 0;
}

int FileShareSession::reject()
{
    record("rejectFile", {});
    if (!m_incoming || m_state != WaitingForAnswer)
        return fileShareRefused;
    // The state is not set here; end() is what moves it to Ended.
    reportEnd(this, FILE_SHARING_DECLINED);
    if (toPeer)
        toPeer(mediaprotocol::fileEnd, {{mediaprotocol::reason, FILE_SHARING_DECLINED}});
    return 0;
}

int FileShareSession::cancel()
{
    record("cancelFile", {});
    // Unlike reject(), this works in both directions and also while bytes are moving.
    if (m_state == Ended)
        return fileShareRefused;
    reportEnd(this, FILE_SHARING_CANCELED);
    if (toPeer)
        toPeer(mediaprotocol::fileEnd, {{mediaprotocol::reason, FILE_SHARING_CANCELED}});
    return 0;
}

bool FileShareSession::startMoving()
{
    // The state is tested first, so a second call does not reopen the source.
    if (m_state != WaitingForAnswer || !m_source.open(QIODevice::ReadOnly))
        return false;
    m_state = Moving;
    return true;
}

FileShareSession::Step FileShareSession::moveChunk(qint64 chunkSize)
{
    // Must precede the read: an empty file is complete at once, whereas an empty piece below
    // counts as a failure.
    if (m_moved >= m_size)
        return AllMoved;
    const QByteArray piece = m_source.read(chunkSize);
    // A full disk shows at the flush of the buffered piece.
    if (piece.isEmpty() || (m_target && (m_target->write(piece) != piece.size() || !m_target->flush())))
        return MoveFailed;
    m_moved += piece.size();
    // For 100 bytes in chunks of 64, the first call moves 64 and returns MoreToMove, the second
    // moves 36 and returns AllMoved.
    return m_moved < m_size ? MoreToMove : AllMoved;
}

QByteArray FileShareSession::readPiece(qint64 chunkSize)
{
    if (!hasMoreToRead())
        return {};
    // Capped by the offered size, so a source that has grown sends no extra bytes. With 64 of 100
    // bytes read and a chunk size of 64, 36 are asked for. m_moved stays as it is;
    // setTransferred() updates it.
    return m_source.read(qMin(chunkSize, m_size - m_source.pos()));
}

bool FileShareSession::writePiece(const QByteArray& piece)
{
    // The order matters: state, size and target are tested before anything is written. With 90 of
    // 100 bytes moved, a piece of 20 is refused and the file keeps its 90.
    if (m_state != Moving || piece.isEmpty() || m_moved + piece.size() > m_size || !m_target
        || m_target->write(piece) != piece.size() || !m_target->flush())
        return false;
    m_moved += piece.size();
    return true;
}

QVariantMap FileShareSession::describe() const
{
    return {{QStringLiteral("id"), m_id.toVariant()},
            {QStringLiteral("remoteJid"), m_remoteJid->fullText()},
            {QStringLiteral("fileName"), m_fileName.toVariant()},
            {QStringLiteral("incoming"), m_incoming},
            {QStringLiteral("size"), m_size}};
}

} // namespace nuvv::sim
