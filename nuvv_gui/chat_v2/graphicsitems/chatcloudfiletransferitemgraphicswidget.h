#pragma once

#include "chat_v2/graphicsitems/chatfiletransferitemgraphicswidget.h"
#include "storage/cloudfileevent.h"

#include <QPointer>

class CloudMediaDownloader;
class PictureLoader;

// A file shared through cloud storage: its thumbnail when it has one, a download by button,
// by a click on the picture or by itself when the user's setting asks, the upload or
// download progress, and opening the downloaded file or its folder.
class ChatCloudFileTransferItemGraphicsWidget : public ChatFileTransferItemGraphicsWidget
{
    Q_OBJECT

public:
    enum Page { DownloadPage = 0, ProgressPage = 1, OpenPage = 2 };

    explicit ChatCloudFileTransferItemGraphicsWidget(QGraphicsItem* parent = nullptr);
    ~ChatCloudFileTransferItemGraphicsWidget() override;

    int type() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
    void setFileTransferEvent(const EventStorage::CloudFileEvent& event);
    void setFileTransfer(FileTransfer* transfer);
    EventStorage::CloudFileEvent event() const { return m_event; }
    bool isDownloadingThumbnail() const;
    bool isReadingThumbnail() const;

public slots:
    void downloadThumbnail();
    void downloadFile();
    void updateThumbnail();
    void downloadThumbnailSuccessful();
    void downloadThumbnailFailed();
    void updateFileTransferState(FileTransfer::TransferState state) override;

protected:
    // The chat-event accessor shares its name with the item's event handler; keep both.
    using ChatFileTransferItemGraphicsWidget::event;
    QString shownFileName() const override { return FileTransfer::shownFileName(m_event.name()); }
    QString shownFilePath() const override { return m_event.localFile(); }
    void fetchFile() override { downloadFile(); }

private:
    void showFinished(FileTransfer* transfer);
    void showPicture(const QPixmap& pixmap, bool thumbnail);
    void showThumbnail(const QString& path, const QImage& image);

    GraphicsButton* m_downloadButton;
    GraphicsButton* m_openButton;
    GraphicsButton* m_openLocationButton;
    EventStorage::CloudFileEvent m_event;
    // Why the last download of the event failed; shown beside the download arrow.
    QString m_failureText;
    QPointer<CloudMediaDownloader> m_thumbnailDownloader;
    // Reads the thumbnail off the window's thread; m_thumbnailPath is the file last asked for.
    PictureLoader* m_thumbnailLoader;
    QString m_thumbnailPath;
};
