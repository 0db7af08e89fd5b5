#pragma once

#include "sim/transport.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

class QLocalSocket;
class QTimer;

namespace nuvv::sim {

class ConnectionBudget;

// One end of a transport over a local socket, for sessions in another process than
// the service half. Messages travel as frames: a 32-bit big-endian payload length, a
// format version byte, then the message as compact UTF-8 JSON. A frame of another
// version, longer than maxPayload() or not holding a JSON object ends the connection it
// came on, and only that one. Both ends talk only to a peer of their own user.
//
// The service's end holds a peer that has not signed in to frames of strangerPayload()
// (a sign-in is a name and a password) and cuts it off unless it signs in within
// signInDeadlineMs(). What it received and has not handled yet counts to the connections'
// budget as it arrives, not what a frame's header declares: a peer that has not signed in
// is cut off when the budget has no room for its bytes, a signed-in peer waits for room.
// What waits to be written to the peer counts to the budget as well; past it the
// connection ends. Once signed in, all the connection holds counts to its account's share
// too (past it the account's newest connections end). It holds no more than maxUnread()
// of what its peer has not read: past it the peer is cut off. A frame must arrive whole
// within frameDeadlineMs() of its header: a peer that stalls halfway is cut off.
//
// The service's end greets the session's end with the connection's id before anything
// else. A session's end connects when it is first sent to and again on the next
// message after a loss; each loss is reported with closed().
class SocketTransport : public Transport
{
    Q_OBJECT

public:
    static constexpr quint8 frameVersion = 1;
    static constexpr int headerSize = 5;
    static constexpr qint64 defaultMaxPayload = 16 * 1024 * 1024;
    // The longest payload a frame carries, either way: defaultMaxPayload unless a test
    // lowered it.
    static qint64 maxPayload();
    // 0 or less puts the default back.
    static void setMaxPayload(qint64 bytes);
    static constexpr qint64 defaultStrangerPayload = 64 * 1024;
    // The longest payload the service's end takes before its peer signed in.
    static qint64 strangerPayload();
    static constexpr qint64 defaultMaxUnread = 2 * defaultMaxPayload;
    // The most the service's end holds of messages its peer has not read yet: a peer that
    // lets more pile up is cut off. defaultMaxUnread unless a test lowered it.
    static qint64 maxUnread();
    // 0 or less puts the default back.
    static void setMaxUnread(qint64 bytes);
    static constexpr qint64 defaultFrameDeadlineMs = 30 * 1000;
    // How long the service's end waits for the rest of a frame it made room for:
    // defaultFrameDeadlineMs unless a test lowered it.
    static qint64 frameDeadlineMs();
    // 0 or less puts the default back.
    static void setFrameDeadlineMs(qint64 milliseconds);
    static constexpr qint64 defaultSignInDeadlineMs = 30 * 1000;
    // How long the service's end waits for its peer to sign in: defaultSignInDeadlineMs
    // unless a test lowered it.
    static qint64 signInDeadlineMs();
    // 0 or less puts the default back.
    static void setSignInDeadlineMs(qint64 milliseconds);
    // The most a service's end buffers of a peer that has not signed in: one stranger's frame.
    static qint64 strangerRoom() { return headerSize + strangerPayload(); }

    // The service's end of an accepted connection (the socket is taken over), taking from
    // `budget` what it buffers and writes.
    SocketTransport(QLocalSocket* socket, ConnectionBudget* budget, QObject* parent = nullptr);
    // A session's end, for the service at `path`.
    explicit SocketTransport(const QString& path, QObject* parent = nullptr);
    ~SocketTransport() override;

    void send(const QJsonObject& message) override;
    void trustPeer(const QString& account) override;
    void holdBack(bool held) override;

    // The service's end: sends the greeting that carries the connection's id.
    void greet(int connectionId);
    // The session's end: the id the service greeted it with; 0 before the greeting.
    int connectionId() const { return m_connectionId; }
    QString path() const { return m_path; }

    // Whether the peer of a connected local socket runs as this process's user.
    static bool peerIsOwnUser(qintptr descriptor);
    // The frame of a message; empty when the message is too long for one.
    static QByteArray frame(const QJsonObject& message);

private:
    void watch();
    void connectToService();
    void onConnected();
    void readFrames();
    qint64 frameLimit() const;
    // Takes `bytes` more to be written from the budget; the reason when they do not fit
    // within maxUnread(), the account's share or the budget.
    QString roomToWrite(qint64 bytes);
    // Gives back to the budget what the socket wrote since.
    void settleWritten();
    // Counts bytes to the account's share, once the peer signed in.
    bool takeShare(qint64 bytes);
    void giveShare(qint64 bytes);
    // Gives back all the connection holds, once its socket is gone.
    void giveEverything();
    // The most the socket buffers of its peer's bytes from now on.
    void setRoom(qint64 bytes);
    // Counts what the socket holds of its peer's bytes to the budget, giving back what was
    // handled; false when it cannot count it (the connection is cut, or waits for room).
    bool countReceived();
    // Runs the frame deadline while a frame has its room and waits for its peer's bytes.
    void watchFrame(bool awaitingPeer);
    void handleMessage(const QJsonObject& message);
    // The peer broke the rules: the connection ends with a warning.
    void reject(const QString& reason);
    void lose(const QString& reason);

    QLocalSocket* m_socket;
    QString m_path;
    QPointer<ConnectionBudget> m_budget;
    // The service's end only.
    QTimer* m_frameDeadline = nullptr;
    QTimer* m_signInDeadline = nullptr;
    // The account the peer signed in to, and what of m_received and m_unwritten counts to
    // its share.
    QString m_account;
    qint64 m_accountHeld = 0;
    // The most the socket buffers.
    qint64 m_room = 0;
    // Taken from the budget for what the socket holds of its peer's bytes.
    qint64 m_received = 0;
    // Taken from the budget for what waits to be written.
    qint64 m_unwritten = 0;
    QList<QByteArray> m_pending;
    int m_connectionId = 0;
    bool m_lost = false;
    bool m_trusted = false;
    bool m_held = false;
};

} // namespace nuvv::sim
