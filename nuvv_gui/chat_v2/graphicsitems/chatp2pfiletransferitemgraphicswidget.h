#pragma once

#include "chat_v2/graphicsitems/chatfiletransferitemgraphicswidget.h"
#include "storage/filetransferevent.h"

// A file sent to or offered by the other party directly: accept or decline an offer,
// follow and cancel a running transfer, open a finished file or show it in its folder.
class ChatP2PFileTransferItemGraphicsWidget : public ChatFileTransferItemGraphicsWidget
{
    Q_OBJECT

public:
    enum Page { AcceptPage = 0, ProgressPage = 1, OpenPage = 2 };

    explicit ChatP2PFileTransferItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    int type() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
    void setFileTransferEvent(const EventStorage::FileTransferEvent& event);
    void setFileTransfer(FileTransfer* transfer);
    EventStorage::FileTransferEvent event() const { return m_event; }

public slots:
    void acceptFile();
    void declineFile();
    void updateFileTransferState(FileTransfer::TransferState state) override;

protected:
    // The chat-event accessor shares its name with the item's event handler; keep both.
    using ChatFileTransferItemGraphicsWidget::event;
    QString shownFileName() const override { return FileTransfer::shownFileName(m_event.name()); }
    QString shownFilePath() const override { return m_event.localFile(); }
    void fetchFile() override { acceptFile(); }

private:
    void showFinished(FileTransfer* transfer);

    GraphicsButton* m_acceptButton;
    GraphicsButton* m_declineButton;
    GraphicsButton* m_openButton;
    GraphicsButton* m_openLocationButton;
    EventStorage::FileTransferEvent m_event;
};
