#pragma once

#include "storage/cloudfileevent.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ChatMessagesModel;
class Factory;
class FileTransfer;

// What the user does with calls and files, through the client's media engine as the chat
// page does it. Each action answers an empty text when it was taken, else why it was not.
// A received cloud file is offered by its chat item in the open chat; accepting it makes
// the download transfer, as the item does.
class MediaActions : public QObject
{
    Q_OBJECT

public:
    MediaActions(Factory* factory, ChatMessagesModel* chat, QObject* parent = nullptr);

    QString call(const QString& jid, bool video);
    QString answer(const QString& jid, bool video);
    // Rejects a ringing incoming call, else hangs up.
    QString hangup(const QString& jid);
    QString sendFile(const QString& to, const QString& path, bool cloud);
    // Saves a received file into `path` (a free name beside it when taken).
    QString acceptFile(const QString& id, const QString& path);
    QString declineFile(const QString& id);
    QString cancelFile(const QString& id);

private:
    // The live transfer, or the download of a cloud file the open chat offers when `makeCloud`.
    FileTransfer* transfer(const QString& id, bool makeCloud) const;
    // The received cloud file `id` the open chat offers.
    std::optional<EventStorage::CloudFileEvent> offer(const QString& id) const;
    // Why a received transfer cannot be answered now; empty when it can.
    QString waitingProblem(const QString& id, const FileTransfer* file) const;

    QPointer<Factory> m_factory;
    QPointer<ChatMessagesModel> m_chat;
};
