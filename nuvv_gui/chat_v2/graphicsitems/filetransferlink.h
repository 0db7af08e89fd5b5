#pragma once

#include "filetransfer/filetransfer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QFileSystemWatcher;

namespace EventStorage {
class CloudFileEvent;
}

// What every file row shares about its live transfer: the guarded link (the media engine
// owns and deletes transfers), the engine's started and finished reports for the row's
// event, the watch on the shown file and where a received file is saved.
class FileTransferLink : public QObject
{
    Q_OBJECT

public:
    explicit FileTransferLink(QObject* parent = nullptr);

    FileTransfer* transfer() const { return m_transfer.data(); }
    // Attaches `transfer` unless it is null or a live one is attached already; true when
    // it was attached now. Its errors show as a warning box.
    bool attach(FileTransfer* transfer);
    // Follows the engine's transfers of the event `id`: one connection however often a
    // row is filled, always for the last id. Returns the engine's live transfer of the
    // event, null when none runs.
    FileTransfer* follow(const QString& id);

    // The user's actions on the attached transfer; nothing without one.
    void cancel();
    void decline();
    void cancelOrDecline();

    // Runs `gone` once when the file at `path` disappears. A later call replaces the watch.
    void watchFile(const QString& path, const std::function<void()>& gone);
    void stopWatching();

    // What a cloud row does with its stored event: attach the live transfer, start the
    // download, or show a state.
    struct CloudFill
    {
        FileTransfer* attach = nullptr;
        bool download = false;
        FileTransfer::TransferState state = FileTransfer::TransferState::None;
    };
    static CloudFill cloudFill(const EventStorage::CloudFileEvent& event, FileTransfer* live, bool autoDownload);

    // Registers a download of the cloud file `event` with the media engine; null when a
    // transfer is attached already or none was registered.
    FileTransfer* registerCloudDownload(const QString& conversationId, const EventStorage::CloudFileEvent& event);

    // Where a received file of the conversation is saved: the private session's own folder
    // when it keeps its files apart, else the downloads folder. Whatever the peer named the
    // file, the path stays inside that folder; empty when the folder cannot be made.
    static QString savePath(const QString& conversationId, const QString& fileName);

signals:
    // The engine started a transfer for the followed event; the row attaches it.
    void started(FileTransfer* transfer);
    // The engine finished the attached transfer of the followed event.
    void finished(FileTransfer* transfer);
    void stateChanged(FileTransfer::TransferState state);
    void progressChanged(qint64 progress, qint64 total);

private:
    QPointer<FileTransfer> m_transfer;
    QPointer<QFileSystemWatcher> m_watcher;
    QString m_id;
    bool m_following = false;
};
