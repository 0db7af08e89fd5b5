/*
 * Carries JSON messages as length-prefixed frames over a local socket, for both ends of a
 * connection. Incoming bytes pass through readFrames(), which counts them, waits for a whole frame
 * and hands its object to handleMessage(); outgoing ones pass through send(), which writes, queues
 * or drops them. The service's end has a budget and charges it through m_received and m_unwritten,
 * with m_accountHeld as the part charged to the signed-in account; these counters must match what
 * was taken. Every ending runs through lose(), which gives it all back and reports closed() later.
 */
#include "sim/sockettransport.h"

#include "sim/adjustablelimit.h"
#include "sim/connectionbudget.h"
#include "sim/logging.h"
#include "sim/protocol.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace nuvv::sim {

namespace {

const QLatin1String greetingOp("welcome");
const QLatin1String greetingConnectionKey("connection");

// Shared by all transports in the process, so a changed limit also reaches connections that are
// already open wherever it is read again.
AdjustableLimit payloadLimit(SocketTransport::defaultMaxPayload);
AdjustableLimit unreadLimit(SocketTransport::defaultMaxUnread);
AdjustableLimit frameDeadlineLimit(SocketTransport::defaultFrameDeadlineMs);
AdjustableLimit signInDeadlineLimit(SocketTransport::defaultSignInDeadlineMs);

} // namespace

qint64 SocketTransport::maxPayload()
{
    return payloadLimit.get();
}

void SocketTransport::setMaxPayload(qint64 bytes)
{
    payloadLimit.set(bytes);
}

qint64 SocketTransport::maxUnread()
{
    return unreadLimit.get();
}

void SocketTransport::setMaxUnread(qint64 bytes)
{
    unreadLimit.set(bytes);
}

qint64 SocketTransport::frameDeadlineMs()
{
    return frameDeadlineLimit.get();
}

void SocketTransport::setFrameDeadlineMs(qint64 milliseconds)
{
    frameDeadlineLimit.set(milliseconds);
}

qint64 SocketTransport::signInDeadlineMs()
{
    return signInDeadlineLimit.get();
}

void SocketTransport::setSignInDeadlineMs(qint64 milliseconds)
{
    signInDeadlineLimit.set(milliseconds);
}

// Capped by maxPayload(), so lowering that limit below the stranger's default lowers both.
qint64 SocketTransport::strangerPayload()
{
    return std::min(defaultStrangerPayload, maxPayload());
}

SocketTransport::SocketTransport(QLocalSocket* socket, ConnectionBudget* budget, QObject* parent)
    : Transport(parent)
    , m_socket(socket)
    , m_budget(budget)
    , m_frameDeadline(new QTimer(this))
    , m_signInDeadline(new QTimer(this))
    , m_room(strangerRoom())
{
    socket->setParent(this);
    m_frameDeadline->setSingleShot(true);
    connect(m_frameDeadline, &QTimer::timeout, this, [this] {
        reject(QStringLiteral("a frame not sent whole within %1 ms").arg(frameDeadlineMs()));
    });
    m_signInDeadline->setSingleShot(true);
    connect(m_signInDeadline, &QTimer::timeout, this, [this] {
        reject(QStringLiteral("no sign-in within %1 ms").arg(signInDeadlineMs()));
    });
    // Runs from the moment the connection is accepted until trustPeer() or lose() stops it.
    m_signInDeadline->start(int(signInDeadlineMs()));
    watch();
    // Bytes that arrived before watch() connected readyRead may not be announced again. The read
    // is queued so that the caller can finish attaching this transport before a message comes out
    // of it.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &SocketTransport::readFrames, Qt::QueuedConnection);
}

// Starts as lost, so the first send() queues its message and connects. Without a budget all the
// counting is skipped, and being trusted from the start it takes frames up to maxPayload().
SocketTransport::SocketTransport(const QString& path, QObject* parent)
    : Transport(parent)
    , m_socket(new QLocalSocket(this))
    , m_path(path)
    , m_room(headerSize + maxPayload())
    , m_lost(true)
    , m_trusted(true)
{
    watch();
}

SocketTransport::~SocketTransport()
{
    // The socket goes with this object; its last signals find nobody.
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    // Must follow abort(), which discards the unwritten bytes: settleWritten() then sees nothing
    // waiting and returns all of m_unwritten. After an earlier lose() the counters are already 0.
    giveEverything();
}

void SocketTransport::watch()
{
    // Whatever a peer sends, this end holds no more of it than its room: the socket stops
    // reading when its buffer is full.
    m_socket->setReadBufferSize(m_room);
    connect(m_socket, &QLocalSocket::readyRead, this, &SocketTransport::readFrames);
    connect(m_socket, &QLocalSocket::bytesWritten, this, [this] {
        // Settled before drained() goes out, so its listeners find the budget already relieved.
        settleWritten();
        if (m_socket->bytesToWrite() == 0)
            emit drained();
    });
    connect(m_socket, &QLocalSocket::connected, this, &SocketTransport::onConnected);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] { lose(QStringLiteral("closed by the peer")); });
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this] { lose(m_socket->errorString()); });
}

// A payload of 300 bytes gets the header 00 00 01 2C 01: the length in big-endian order, then the
// version.
QByteArray SocketTransport::frame(const QJsonObject& message)
{
    const QByteArray payload = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (payload.size() > maxPayload())
        return {};
    QByteArray bytes(headerSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    bytes[4] = char(frameVersion);
    return bytes + payload;
}

// The kernel supplies the peer's credentials, not the peer itself. A failed or short answer counts
// as another user.
bool SocketTransport::peerIsOwnUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && length == sizeof credentials && credentials.uid == ::geteuid();
}

void SocketTransport::send(const QJsonObject& message)
{
    const QByteArray bytes = frame(message);
    if (bytes.isEmpty()) {
        qCWarning(lcEngine) << "Engine message too long for one frame, not sent:"
                            << message.value(protocol::op).toString();
        return;
    }
    if (!m_lost && m_socket->state() == QLocalSocket::ConnectedState) {
        const QString refusal = roomToWrite(bytes.size());
        if (!refusal.isEmpty()) {
            reject(refusal);
            return;
        }
        m_socket->write(bytes);
        // Counted only where roomToWrite() took the bytes from a budget; settleWritten() gives
        // them back as the socket writes them.
        if (m_budget)
            m_unwritten += bytes.size();
        return;
    }
    // The service's end of a connection that is gone has nobody to send to.
    if (m_path.isEmpty())
        return;
    // While a connection attempt is under way further messages just join the queue, and
    // onConnected() writes them in order.
    m_pending.append(bytes);
    if (m_socket->state() == QLocalSocket::UnconnectedState)
        connectToService();
}

void SocketTransport::trustPeer(const QString& account)
{
    m_trusted = true;
    if (m_signInDeadline)
        m_signInDeadline->stop();
    // Signing in again to the same account moves nothing. A session's end, having no budget, only
    // notes the name.
    if (!m_budget || account == m_account) {
        m_account = account;
        return;
    }
    // What the connection holds moves to the account it signs in to, as its newest.
    settleWritten();
    // The old share has to be returned before m_account changes, because giveShare() credits
    // whichever account is named there.
    if (!m_account.isEmpty()) {
        giveShare(m_accountHeld);
        m_budget->leave(m_account, this);
    }
    m_account = account;
    m_budget->join(
        account, this,
        [this](const QString& reason) { reject(reason); },
        [this] {
            settleWritten();
            return m_unwritten;
        });
    // These bytes were taken from the overall budget earlier, so only the account's share is
    // charged now: 200 received and 300 unwritten bytes cost it 500.
    if (!takeShare(m_received + m_unwritten))
        reject(QStringLiteral("%1's connections hold their share of memory").arg(account));
}

void SocketTransport::holdBack(bool held)
{
    // readFrames() checks this before each frame. On release it has to be called again, as bytes
    // already buffered raise no new readyRead.
    m_held = held;
    if (!held)
        QMetaObject::invokeMethod(this, &SocketTransport::readFrames, Qt::QueuedConnection);
}

void SocketTransport::greet(int connectionId)
{
    send({{protocol::op, greetingOp}, {greetingConnectionKey, connectionId}});
}

void SocketTransport::connectToService()
{
    // Cleared before connecting: a failure reported from within connectToServer() would otherwise
    // be ignored by lose(), and closed() would never follow. The id goes back to 0 so that the
    // first message is again read as the greeting.
    m_lost = false;
    m_connectionId = 0;
    m_socket->connectToServer(m_path);
}

void SocketTransport::onConnected()
{
    // Checked before the queue is written, so a service of another user receives none of the
    // messages.
    if (!peerIsOwnUser(m_socket->socketDescriptor())) {
        reject(QStringLiteral("the service runs as another user"));
        return;
    }
    for (const QByteArray& bytes : qAsConst(m_pending))
        m_socket->write(bytes);
    m_pending.clear();
}

void SocketTransport::readFrames()
{
    const QPointer<SocketTransport> self(this);
    if (!m_lost && !countReceived())
        return;
    while (!m_lost && !m_held && m_socket->bytesAvailable() >= headerSize) {
        char header[headerSize];
        // Only peeked at: the header stays in the socket until the frame is whole, and each later
        // call reads it afresh.
        m_socket->peek(header, headerSize);
        const quint32 length = qFromBigEndian<quint32>(header);
        const int version = quint8(header[4]);
        if (version != frameVersion) {
            reject(QStringLiteral("a frame of version %1").arg(version));
            return;
        }
        // Tested before setRoom(), so a declared length beyond the limit never enlarges the
        // buffer.
        if (length > frameLimit()) {
            reject(QStringLiteral("a frame of %1 bytes%2")
                       .arg(length)
                       .arg(m_trusted ? QString() : QStringLiteral(" before signing in")));
            return;
        }
        const qint64 frameSize = headerSize + qint64(length);
        // Without this a longer frame could never complete, as the socket stops reading at a full
        // buffer. With the default limits the room is 65541 bytes; a payload of 100000 raises it
        // to 100005.
        setRoom(std::max(frameSize, strangerRoom()));
        if (m_socket->bytesAvailable() < frameSize) {
            watchFrame(true);
            return;
        }
        watchFrame(false);
        m_socket->skip(headerSize);
        const QJsonDocument document = QJsonDocument::fromJson(m_socket->read(length));
        // The room shrinks again and countReceived() returns the frame's bytes before the message
        // is handled, so an answer sent from there finds them free.
        setRoom(strangerRoom());
        if (!countReceived())
            return;
        if (!document.isObject()) {
            reject(QStringLiteral("a frame without a JSON object"));
            return;
        }
        handleMessage(document.object());
        // Whoever heard the message may have let go of this end.
        if (!self)
            return;
    }
}

qint64 SocketTransport::frameLimit() const
{
    return m_trusted ? maxPayload() : strangerPayload();
}

// An empty result means the bytes are now charged and must be written. The unread bound comes
// first, then the account's share, then the budget.
QString SocketTransport::roomToWrite(qint64 bytes)
{
    // A session's end writes to its own service, which reads within its budget.
    if (!m_budget)
        return {};
    // A peer that has not signed in is answered little: it leaves no more of it unread
    // than it may send.
    const qint64 unreadBound = m_trusted ? maxUnread() : std::min(maxUnread(), strangerRoom());
    settleWritten();
    if (m_unwritten + bytes > unreadBound) {
        // Gives the peer one more chance: whatever the system accepts now no longer counts as
        // unread.
        m_socket->flush();
        // The flush may find the peer gone, and the connection with it.
        if (m_lost)
            return QStringLiteral("a peer that is gone");
        settleWritten();
        if (m_unwritten + bytes > unreadBound)
            return QStringLiteral("a peer that leaves its messages unread");
    }
    if (!takeShare(bytes))
        return QStringLiteral("%1's connections hold their share of memory").arg(m_account);
    // When the budget is full it is asked once to make room for this connection, and the take is
    // tried again. If that fails too, the share taken just above has to go back.
    if (!m_budget->take(bytes) && !(m_budget->makeRoom(bytes, this) && m_budget->take(bytes))) {
        giveShare(bytes);
        return QStringLiteral("the connections hold all the memory they may, and this one the most unread");
    }
    return {};
}

// Works by difference, so repeated calls do no harm: with 500 bytes counted and 200 still waiting
// it returns 300, and a second call returns nothing.
void SocketTransport::settleWritten()
{
    const qint64 written = m_unwritten - m_socket->bytesToWrite();
    if (written <= 0 || !m_budget)
        return;
    m_unwritten -= written;
    giveShare(written);
    m_budget->give(written);
}

bool SocketTransport::takeShare(qint64 bytes)
{
    // Before sign-in nothing is charged to a share, and m_accountHeld stays 0; trustPeer() catches
    // up on it.
    if (m_account.isEmpty() || !m_budget)
        return true;
    if (!m_budget->takeForAccount(m_account, bytes, this))
        return false;
    m_accountHeld += bytes;
    return true;
}

void SocketTransport::giveShare(qint64 bytes)
{
    // Never returns more than was charged, which matters for bytes that arrived while no account
    // was set.
    bytes = std::min(bytes, m_accountHeld);
    if (bytes <= 0 || !m_budget)
        return;
    m_accountHeld -= bytes;
    m_budget->giveForAccount(m_account, bytes);
}

void SocketTransport::giveEverything()
{
    settleWritten();
    giveShare(m_received);
    if (m_budget)
        m_budget->give(m_received);
    m_received = 0;
    if (m_budget && !m_account.isEmpty())
        m_budget->leave(m_account, this);
}

void SocketTransport::setRoom(qint64 bytes)
{
    if (!m_budget || bytes == m_room)
        return;
    m_room = bytes;
    m_socket->setReadBufferSize(m_room);
}

// Brings m_received in line with what the socket buffers. If 900 bytes were counted and a frame of
// 600 has been read, 300 remain and 600 go back.
bool SocketTransport::countReceived()
{
    if (!m_budget)
        return true;
    const qint64 held = m_socket->bytesAvailable();
    if (held <= m_received) {
        giveShare(m_received - held);
        m_budget->give(m_received - held);
        m_received = held;
        return true;
    }
    const qint64 more = held - m_received;
    if (!takeShare(more)) {
        reject(QStringLiteral("%1's connections hold their share of memory").arg(m_account));
        return false;
    }
    if (!m_budget->take(more) && !(m_budget->makeRoom(more, this) && m_budget->take(more))) {
        // m_received is still unchanged here, so the retry works out the same bytes anew; a share
        // kept now would be charged twice.
        giveShare(more);
        if (!m_trusted) {
            reject(QStringLiteral("the connections hold all the memory they may"));
            return false;
        }
        // The socket reads no more until the budget has room for what it holds; the wait
        // is the service's, not the peer's.
        m_socket->setReadBufferSize(held);
        watchFrame(false);
        m_budget->waitForRoom(this, [this] { readFrames(); });
        return false;
    }
    m_received = held;
    // Set directly because a wait for room may have narrowed the buffer without touching m_room,
    // and setRoom() skips a value equal to m_room.
    m_socket->setReadBufferSize(m_room);
    return true;
}

// A running deadline is left alone, so a peer that sends a frame in small pieces doesn't gain time
// with each one.
void SocketTransport::watchFrame(bool awaitingPeer)
{
    if (!m_frameDeadline)
        return;
    if (!awaitingPeer)
        m_frameDeadline->stop();
    else if (!m_frameDeadline->isActive())
        m_frameDeadline->start(int(frameDeadlineMs()));
}

void SocketTransport::handleMessage(const QJsonObject& message)
{
    // A session's end hears the greeting first, and keeps it to itself.
    if (!m_path.isEmpty() && m_connectionId == 0) {
        const int id = message.value(greetingConnectionKey).toInt();
        // A missing or non-numeric id reads as 0 and is refused, so the service must hand out ids
        // from 1 upwards.
        if (message.value(protocol::op).toString() != greetingOp || id <= 0)
            reject(QStringLiteral("no greeting from the service"));
        else
            m_connectionId = id;
        return;
    }
    emit received(message);
}

void SocketTransport::reject(const QString& reason)
{
    if (!m_lost)
        qCWarning(lcEngine) << "Engine connection closed:" << reason;
    lose(reason);
}

void SocketTransport::lose(const QString& reason)
{
    if (m_lost)
        return;
    // Set before abort(), whose disconnected signal can lead straight back here.
    m_lost = true;
    qCDebug(lcEngine) << "Engine connection ended:" << reason;
    // Messages still queued are dropped, not kept for the next connection.
    m_pending.clear();
    if (m_frameDeadline)
        m_frameDeadline->stop();
    if (m_signInDeadline)
        m_signInDeadline->stop();
    m_socket->abort();
    giveEverything();
    // Never inside send(): the session hears of it on a later turn, like of any answer.
    QMetaObject::invokeMethod(this, [this] { emit closed(); }, Qt::QueuedConnection);
}

} // namespace nuvv::sim
