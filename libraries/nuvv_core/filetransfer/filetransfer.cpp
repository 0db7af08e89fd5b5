#include "filetransfer/filetransfer.h"

#include "talk/talk.h"
#include "util/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// File systems take 255 bytes in a name; room is left for a " (99)" of a unique path and
// for the ".~XXXXXX" of a temporary copy beside it.
constexpr int maxFileNameBytes = 255 - 16;

// `name` cut to the bytes a file system takes, keeping a short extension.
QString fittedFileName(const QString& name)
{
    if (name.toUtf8().size() <= maxFileNameBytes)
        return name;
    const QString ellipsis(QChar(0x2026));
    QString suffix = QFileInfo(name).suffix();
    suffix = suffix.isEmpty() || suffix.size() > 16 ? QString() : QLatin1Char('.') + suffix;
    const QStringView base = QStringView(name).left(name.size() - suffix.size());
    const int budget = maxFileNameBytes - suffix.toUtf8().size() - ellipsis.toUtf8().size();
    int end = 0;
    for (int bytes = 0; end < base.size();) {
        // A surrogate pair is one character: it is kept or dropped whole.
        const int width = base.at(end).isHighSurrogate() && end + 1 < base.size() ? 2 : 1;
        bytes += base.mid(end, width).toUtf8().size();
        if (bytes > budget)
            break;
        end += width;
    }
    return base.left(end).toString() + ellipsis + suffix;
}

// Control characters (newlines, terminal escapes) and the marks that turn the direction
// of text, with which "invoice\u202Efdp.exe" shows as "invoiceexe.pdf".
bool disguises(QChar c)
{
    const char16_t code = c.unicode();
    return c.category() == QChar::Other_Control || code == 0x061C || code == 0x200E || code == 0x200F
        || code == 0x2028 || code == 0x2029 || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// The characters file systems refuse or treat specially.
bool reserved(QChar c)
{
    return QStringView(u"%\\/:*?\"<>|").contains(c);
}

// Each character `escape` names as its UTF-8 bytes, "%XX" apiece.
template<class Escape>
QString percentEncoded(const QString& name, Escape escape)
{
    QString encoded;
    encoded.reserve(name.size());
    for (const QChar c : name) {
        if (!escape(c)) {
            encoded += c;
            continue;
        }
        for (const char byte : QString(c).toUtf8())
            encoded += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return encoded;
}

} // namespace

FileTransfer::FileTransfer(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("FileTransfer"));
}

FileTransfer::~FileTransfer()
{
    qCDebug(lcCore) << "Destroying file transfer" << m_id;
}

QString FileTransfer::fileName() const
{
    return QFileInfo(m_filePath).fileName();
}

void FileTransfer::setStatus(int status)
{
    if (status == m_status)
        return;
    m_status = status;
    onStatusChanged(status);
}

QString FileTransfer::authorJid() const
{
    return m_incoming ? m_conversationJid : talk::Talk::signedInJid();
}

void FileTransfer::setFilePath(const QString& path)
{
    m_filePath = path;
}

void FileTransfer::start()
{
    qCDebug(lcCore) << "Starting file transfer" << m_id << "in" << m_conversationJid;
    startTransfer();
    emit startedInConversation(m_conversationJid);
    emit started(m_id);
}

void FileTransfer::cancel()
{
    qCDebug(lcCore) << "Canceling file transfer" << m_id;
    setStatus(m_incoming ? CanceledIncoming : CanceledOutgoing);
    cancelFile();
}

void FileTransfer::decline()
{
    setStatus(Declined);
    rejectFile();
}

void FileTransfer::cancelOrDecline()
{
    switch (m_status) {
    case Waiting:
        if (m_incoming)
            decline();
        else
            cancel();
        break;
    case Accepted:
    case Transferring:
        cancel();
        break;
    default:
        break;
    }
}

FileTransfer::TransferState FileTransfer::commonTransferState(int status, bool incoming, TransferState otherwise)
{
    switch (status) {
    case Transferring:
        return TransferState::Transferring;
    case Completed:
        return incoming ? TransferState::Received : TransferState::Sent;
    case CanceledIncoming:
    case CanceledOutgoing:
        return TransferState::Canceled;
    case Failed:
    case TransferError:
        return TransferState::Failed;
    default:
        return otherwise;
    }
}

QString FileTransfer::escapeFileName(const QString& name)
{
    if (name.contains(QChar::Null))
        return QString();
    return fittedFileName(percentEncoded(name, [](QChar c) { return reserved(c) || disguises(c); }));
}

QString FileTransfer::shownFileName(const QString& name)
{
    return percentEncoded(name, disguises);
}

QString FileTransfer::uniqueFilePath(const QString& path)
{
    const QFileInfo info(path);
    const QDir folder = info.dir();
    const QString baseName = info.baseName();
    const QString suffix = info.completeSuffix();
    const QString dot = suffix.isEmpty() ? QString() : QStringLiteral(".");

    QString candidate = info.absoluteFilePath();
    for (int counter = 1; QFileInfo::exists(candidate); ++counter)
        candidate = folder.absoluteFilePath(QStringLiteral("%1 (%2)%3%4").arg(baseName).arg(counter).arg(dot, suffix));
    return candidate;
}

QString FileTransfer::moveToFreePath(const QString& from, const QString& path)
{
    // A rename never replaces a file: a name taken between the choice and the move
    // moves on to the next, a bounded number of times.
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString candidate = uniqueFilePath(path);
        if (QFile::rename(from, candidate))
            return candidate;
        if (!QFileInfo::exists(from) || !QFileInfo::exists(candidate))
            break;
    }
    qCWarning(lcCore) << "Cannot give" << from << "a free name from" << path << "on";
    return QString();
}

QByteArray FileTransfer::fileHashsum(const QString& path, qint64* size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcCore) << Q_FUNC_INFO << "Error opening " << path;
        return {};
    }
    const qint64 fileSize = file.size();
    if (size)
        *size = fileSize;
    if (fileSize == 0)
        return dataHashsum({});

    // The mapping outlives close() until the file object goes.
    const uchar* bytes = file.map(0, fileSize);
    file.close();
    if (!bytes) {
        qCDebug(lcCore) << Q_FUNC_INFO << "Error mapping " << path;
        return {};
    }
    // In pieces: one call takes at most an int of bytes, and files may be larger.
    QCryptographicHash hash(QCryptographicHash::Md5);
    constexpr qint64 piece = 1 << 30;
    for (qint64 offset = 0; offset < fileSize; offset += piece)
        hash.addData(reinterpret_cast<const char*>(bytes + offset), int(qMin(piece, fileSize - offset)));
    return hash.result().toHex();
}

QByteArray FileTransfer::dataHashsum(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}
