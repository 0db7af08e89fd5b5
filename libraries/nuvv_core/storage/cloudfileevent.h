#pragma once

#include "storage/event.h"

#include <QString>
#include <QUrl>

namespace nuvv {
class ICloudFile;
} // namespace nuvv

namespace EventStorage {

// A file shared through cloud storage; a voice message is one with the voice-message
// MIME type.
class CloudFileEvent : public Event
{
public:
    // The engine's cloud file (completed); without one an empty event of the signed-in user.
    explicit CloudFileEvent(const nuvv::ICloudFile* item = nullptr);
    // A view of an event of type 12 (an empty cloud file for an event of another class).
    explicit CloudFileEvent(const Event& event);

    // The file in cloud storage: for files the engine announces, the download URL's path
    // without its leading "/".
    QString shareId() const;
    void setShareId(const QString& shareId);
    QString name() const;
    void setName(const QString& name);
    QString mimeType() const;
    void setMimeType(const QString& mimeType);
    QString hash() const;
    void setHash(const QString& hash);
    // Absolute paths on this machine, once uploaded from or downloaded to it.
    QString localFile() const;
    void setLocalFile(const QString& localFile);
    QString thumbnailLocalFile() const;
    void setThumbnailLocalFile(const QString& thumbnailLocalFile);
    QUrl url() const;
    void setUrl(const QUrl& url);
    QUrl thumbnailUrl() const;
    void setThumbnailUrl(const QUrl& thumbnailUrl);
    qint64 size() const;
    void setSize(qint64 size);
    // Seconds of a voice message; 0 for other files.
    qint64 duration() const;
    void setDuration(qint64 duration);
    // Pixels; 0 when the sender gave none.
    int width() const;
    void setWidth(int width);
    int height() const;
    void setHeight(int height);
    // A FileTransfer::Status number; 0 for none.
    int status() const;
    void setStatus(int status);

    bool isVoiceMessage() const;
    static QString voiceMessageMimeType();
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::CloudFileEvent)
