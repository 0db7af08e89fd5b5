#pragma once

#include "storage/event.h"

#include <QString>

namespace nuvv {
class IFileShareInfo;
} // namespace nuvv

namespace EventStorage {

// A file sent peer to peer.
class FileTransferEvent : public Event
{
public:
    // The engine's transfer; without one an empty event of the signed-in user.
    explicit FileTransferEvent(const nuvv::IFileShareInfo* item = nullptr);
    // A view of an event of type 6 (an empty transfer for an event of another class).
    explicit FileTransferEvent(const Event& event);

    QString name() const;
    void setName(const QString& name);
    // Absolute path of the sent file, or where a received file was saved.
    QString localFile() const;
    void setLocalFile(const QString& localFile);
    qint64 size() const;
    void setSize(qint64 size);
    // A FileTransfer::Status number; 0 for none.
    int status() const;
    void setStatus(int status);
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::FileTransferEvent)
