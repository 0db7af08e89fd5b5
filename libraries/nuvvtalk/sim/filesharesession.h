#pragma once

#include "nuvv/ifilesharesession.h"
#include "sim/jid.h"
#include "sim/object.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace nuvv::sim {

class CallRecord;

// One simulated peer-to-peer file. Its bytes come from a local file and, once
// accepted, move in pieces driven by the media engine; an outgoing file whose peer
// accepted is only read.
class FileShareSession : public IFileShareSession, public Object
{
public:
    enum State { WaitingForAnswer, Moving, Ended };

    // What a peer offers through the service: its id, a name and a size, the bytes to come.
    struct PeerOffer
    {
        QString id;
        QString fileName;
        qint64 size = 0;
    };

    // Records the client's operations into `calls` (the session's). The file goes under
    // `fileName`, or the source's own name when that is empty.
    FileShareSession(const QString& id, const QString& remoteJid, const QString& sourcePath, bool incoming,
                     CallRecord* calls, const QString& fileName = QString());
    // An incoming file routed from a peer.
    FileShareSession(const QString& id, const QString& remoteJid, const PeerOffer& offer, CallRecord* calls);
    ~FileShareSession() override;

    const char* id() const override;
    const IJid* remoteJid() const override;
    const char* fileName() const override;
    bool isIncoming() const override;
    int64_t bytesTransferred() const override;
    int64_t fileSize() const override;
    int accept(const char* localPath) override;
    int reject() override;
    int cancel() override;

    State state() const { return m_state; }
    // The peer accepts an outgoing file.
    bool startMoving();
    enum Step { MoreToMove, AllMoved, MoveFailed };
    // Moves the next piece of at most `chunkSize` bytes.
    Step moveChunk(qint64 chunkSize);
    // The end as the engine reports it. A received file takes its final name when `complete`
    // and goes otherwise; false when a complete file could not take its name.
    bool end(bool complete);
    QString sourcePath() const { return m_source.fileName(); }

    // Routed through the service: the bytes move as pieces between the sessions, not here.
    bool isRouted() const { return m_routed; }
    void setRouted() { m_routed = true; }
    // The sender's next piece of at most `chunkSize` bytes; empty when nothing is left or
    // the file cannot be read.
    QByteArray readPiece(qint64 chunkSize);
    bool hasMoreToRead() const { return m_state == Moving && m_source.pos() < m_size; }
    // The recipient's next piece; false when it does not fit the size or cannot be written.
    bool writePiece(const QByteArray& piece);
    // The bytes the recipient acknowledged, on the sender's side.
    void setTransferred(qint64 bytes) { m_moved = bytes; }

    QVariantMap describe() const override;

    // Ends caused by the client's own operations; the engine announces them later.
    std::function<void(FileShareSession*, FILE_SHARING_HANGUP_REASON)> reportEnd;
    // The client accepted: the engine starts moving the bytes.
    std::function<void()> moveLater;
    // Set while the file may be routed to a peer: the client's answer or cancel goes to
    // the service as a message (a mediaprotocol op with its fields).
    std::function<void(QLatin1String op, const QJsonObject& fields)> toPeer;

private:
    void record(const char* operation, const QVariantList& arguments) const;

    CallRecord* m_calls;
    TextField m_id;
    std::unique_ptr<Jid> m_remoteJid;
    TextField m_fileName;
    QFile m_source;
    // A received file grows under a temporary name until it is whole.
    std::unique_ptr<QTemporaryFile> m_target;
    QString m_targetPath;
    qint64 m_size;
    qint64 m_moved = 0;
    bool m_incoming;
    bool m_routed = false;
    State m_state = WaitingForAnswer;
};

} // namespace nuvv::sim
