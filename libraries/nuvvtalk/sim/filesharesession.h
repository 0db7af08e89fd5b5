#pragma once

#include "nuvv/ifilesharesession.h"
#include "sim/jid.h"
#include "sim/object.h"

#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace nuvv::sim {

struct EngineCall;

// One simulated peer-to-peer file. Its bytes come from a local file and, once
// accepted, move in pieces driven by the media engine; an outgoing file whose peer
// accepted is only read.
class FileShareSession : public IFileShareSession, public Object
{
public:
    enum State { WaitingForAnswer, Moving, Ended };

    // Records the client's operations into `calls` (the session's).
    FileShareSession(const QString& id, const QString& remoteJid, const QString& sourcePath, bool incoming,
                     QList<EngineCall>* calls);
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
    // The end as the engine reports it; a write target stays as it is.
    void end() { m_state = Ended; m_source.close(); m_target.close(); }
    QString sourcePath() const { return m_source.fileName(); }

    QVariantMap describe() const override;

    // Ends caused by the client's own operations; the engine announces them later.
    std::function<void(FileShareSession*, FILE_SHARING_HANGUP_REASON)> reportEnd;
    // The client accepted: the engine starts moving the bytes.
    std::function<void()> moveLater;

private:
    void record(const char* operation, const QVariantList& arguments) const;

    QList<EngineCall>* m_calls;
    TextField m_id;
    std::unique_ptr<Jid> m_remoteJid;
    TextField m_fileName;
    QFile m_source;
    QFile m_target;
    qint64 m_size;
    qint64 m_moved = 0;
    bool m_incoming;
    State m_state = WaitingForAnswer;
};

} // namespace nuvv::sim
