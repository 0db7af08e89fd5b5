#pragma once

#include "storage/cloudfileevent.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ChatMessagesModel;
class FileTransfer;
class ModelReporter;
class QModelIndex;

namespace talk {
class CallInstance;
class MediaEngine;
} // namespace talk

// Follows the client's calls and file transfers and gives a JSON line for each change:
//   {"event": "call", "with", "id", "incoming", "state": talk::CallInstance::State name,
//    "reason": hang-up reason once Ended}
//   {"event": "file", "id", "with", "name", "size", "incoming", "cloud",
//    "state": FileTransfer::TransferState name, "status": FileTransfer::Status name,
//    "progress": bytes moved, and once sent or received the "path" and "md5" on disk}
// Progress is given each time another tenth of the file has moved. A cloud file offered in
// the open chat is described by its chat item until a transfer takes it.
class MediaReporter : public QObject
{
    Q_OBJECT

public:
    MediaReporter(talk::MediaEngine* media, ChatMessagesModel* chat, QObject* parent = nullptr);
    ~MediaReporter() override;

    // The engine's hang-up reason as a word ("normal", "rejected", "busy" ...).
    static QString hangupReasonName(int reason);
    // The event of a chat row that offers a received cloud file.
    static std::optional<EventStorage::CloudFileEvent> cloudOffer(const ChatMessagesModel* chat, const QModelIndex& row);

signals:
    void lineWritten(const QJsonObject& line);

private:
    void followCall(const QString& jid);
    void reportCall(const talk::CallInstance* call);
    void followTransfer(const QString& id);
    void onProgress(FileTransfer* transfer, qint64 progress, qint64 total);
    void reportTransfer(FileTransfer* transfer, bool finished);
    QJsonObject offerLine(const QModelIndex& row) const;
    // Writes the line unless it repeats the last one of its key.
    void write(const QString& key, const QJsonObject& line);

    QPointer<talk::MediaEngine> m_media;
    QPointer<ChatMessagesModel> m_chat;
    ModelReporter* m_offers;
    QHash<QString, QJsonObject> m_written;
    // Bytes moved and the tenth of the size last given, by transfer id.
    QHash<QString, qint64> m_progress;
    QHash<QString, int> m_progressStep;
};
