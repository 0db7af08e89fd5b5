#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace EventStorage {
class Event;
} // namespace EventStorage

// A file the user sends or receives. The two kinds (peer to peer and through the
// cloud) share the identity, the status with its visible state, the user's actions
// and the file-name and checksum helpers.
class FileTransfer : public QObject
{
    Q_OBJECT

public:
    // Stored as the "status" of the transfer's chat event, so the numbers must not change;
    // an event without a status holds 0.
    enum Status {
        Waiting = 1,
        Accepted = 2,
        Transferring = 3,
        Completed = 4,
        PeerDeclined = 5,
        Declined = 6,
        PeerCanceled = 7,
        CanceledIncoming = 8,
        CanceledOutgoing = 9,
        Failed = 10,
        TransferError = 11,
        AcceptedElsewhere = 12,
    };
    Q_ENUM(Status)

    // What the user is shown. Scoped, as its names repeat those of Status.
    enum class TransferState {
        None = 0,
        WaitingIncoming = 1,
        WaitingOutgoing = 2,
        Canceled = 3,
        Declined = 4,
        AcceptedElsewhere = 5,
        Failed = 6,
        Transferring = 7,
        Received = 8,
        Sent = 9,
        // Left to the chat items: a finished transfer whose file is gone.
        MissingFile = 10,
    };
    Q_ENUM(TransferState)

    explicit FileTransfer(QObject* parent = nullptr);
    ~FileTransfer() override;

    QString filePath() const { return m_filePath; }
    QString id() const { return m_id; }
    QString conversationJid() const { return m_conversationJid; }
    int status() const { return m_status; }
    qint64 size() const { return m_size; }
    bool isIncoming() const { return m_incoming; }
    // Why a failed transfer failed, in a few words for the user; empty when unknown.
    QString failureText() const { return m_failureText; }

    virtual QString fileName() const;
    // The transfer's chat event, kept up to date.
    virtual EventStorage::Event* event() = 0;
    // False once the transfer has ended in any way.
    virtual bool isActive() const = 0;
    // Accepts a received file into `path`.
    virtual bool acceptFile(const QString& path) = 0;
    virtual void rejectFile() = 0;
    virtual void cancelFile() = 0;

    // Announces only a change.
    void setStatus(int status);
    // The author of the transfer's chat event: the other party, or the signed-in user.
    QString authorJid() const;

    // Percent-encodes (each UTF-8 byte as %XX) the characters that local file systems refuse
    // or treat specially, control characters and the marks that turn the direction of text,
    // and cuts a name too long for a file system, keeping its extension: the name a peer's
    // file is saved under. Empty for a name that holds a NUL: such a name is refused.
    static QString escapeFileName(const QString& name);
    // A peer's file name as shown: control characters and direction marks escaped as in the
    // saved name (a NUL too), every other character as typed.
    static QString shownFileName(const QString& name);
    // The path itself when free, else the first free "name (n).suffix" beside it; absolute.
    static QString uniqueFilePath(const QString& path);
    // Gives the whole file at `from` the first free name from `path` on, as uniqueFilePath
    // finds it when the file is moved, never over a file that is there, also one that
    // appears meanwhile. The path taken; empty when the file could take none.
    static QString moveToFreePath(const QString& from, const QString& path);
    // Lower-case hexadecimal MD5; empty when the file cannot be read. Reentrant.
    static QByteArray fileHashsum(const QString& path, qint64* size = nullptr);
    static QByteArray dataHashsum(const QByteArray& data);

signals:
    void started(const QString& id);
    void finished(const QString& id);
    void startedInConversation(const QString& jid);
    void finishedInConversation(const QString& jid);
    void updateProgressChanged(qlonglong progress, qlonglong total);
    void errorOccurred(const QString& title, const QString& text);
    void transferStateChanged(FileTransfer::TransferState state);

public slots:
    void setFilePath(const QString& path);
    // The user chose where to store a received file.
    virtual void saveFile(const QString& fileName) = 0;
    void start();
    void cancel();
    void decline();
    // The one action button of a chat item: declines an offered file, else cancels.
    void cancelOrDecline();

protected:
    // The chat-event accessor above shares its name with QObject's event handler; keep both.
    using QObject::event;
    virtual void startTransfer() = 0;
    // Writes the status into the event and announces the visible state.
    virtual void onStatusChanged(int status) = 0;

    // The state of the statuses both kinds show alike (moving, done, canceled by the
    // user, failed); `otherwise` for the rest.
    static TransferState commonTransferState(int status, bool incoming, TransferState otherwise);

    void setId(const QString& id) { m_id = id; }
    void setConversationJid(const QString& jid) { m_conversationJid = jid; }
    void setSize(qint64 size) { m_size = size; }
    void setIncoming(bool incoming) { m_incoming = incoming; }
    void setFailureText(const QString& text) { m_failureText = text; }

private:
    QString m_filePath;
    QString m_id;
    QString m_conversationJid;
    QString m_failureText;
    int m_status = 0;
    qint64 m_size = 0;
    bool m_incoming = false;
};
