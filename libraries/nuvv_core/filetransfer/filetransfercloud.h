#pragma once

#include "filetransfer/filetransfer.h"
#include "storage/cloudfileevent.h"

#include <QPointer>
#include <QString>

class CloudMediaDownloader;
class CloudMediaUploader;

// A file moved through cloud storage. An upload prepares the file, posts it and its
// thumbnail and then sends the other party a cloud-file event; a download is built
// from such a received event and fetches the file when the user saves it.
class FileTransferCloud : public FileTransfer
{
    Q_OBJECT

public:
    // An upload of `filePath` to `conversationUser`. `requestParent` is the session the
    // requests go through.
    FileTransferCloud(const QString& conversationUser, const QString& filePath, QObject* requestParent,
                      qint64 durationMs, bool voiceMessage, QObject* parent = nullptr);
    // The file of a received event, or of an earlier upload shown from the history.
    FileTransferCloud(const QString& conversationUser, const EventStorage::CloudFileEvent& event,
                      QObject* requestParent, QObject* parent = nullptr);
    ~FileTransferCloud() override;

    QString fileName() const override;
    EventStorage::Event* event() override { return &m_event; }
    bool isActive() const override { return !m_finished; }
    bool acceptFile(const QString& path) override;
    // A declined cloud file stays in the cloud: nothing to tell anyone.
    void rejectFile() override {}
    void cancelFile() override;

    // A declined, canceled-by-peer or waiting cloud file stays offered for download:
    // its cloud copy remains.
    static FileTransfer::TransferState transferState(int status, bool incoming);

public slots:
    void sendFile();
    void saveFile(const QString& localFile) override;
    void handleUpdateProgressChanged(qlonglong bytesSent, qlonglong bytesTotal);
    void handleTransferFailed();
    void handleTransferSucceeded();

protected:
    void startTransfer() override;
    void onStatusChanged(int status) override;

private:
    void startDownload();
    void startUpload();
    void fillUploadedEvent();
    void keepUnsentUpload();
    void emitFinished();

    EventStorage::CloudFileEvent m_event;
    QPointer<CloudMediaUploader> m_uploader;
    QPointer<CloudMediaDownloader> m_downloader;
    QPointer<QObject> m_requestParent;
    qint64 m_durationMs = 0;
    bool m_finished = false;
    bool m_voiceMessage = false;
};
