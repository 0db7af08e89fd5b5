#pragma once

#include "chat_v2/graphicsitems/basechatitemgraphicswidget.h"
#include "filetransfer/filetransfer.h"
#include "storage/cloudfileevent.h"

#include <QMediaPlayer>
#include <QPointer>

class FileTransferLink;
class GraphicsCircularProgressBar;
class GraphicsSliderWidget;
class PixmapGraphicsWidget;
class SimpleTextGraphicsWidget;
class StackedGraphicsWidget;

// A voice message: downloaded by button or by itself, played with a seek slider and its
// time, one at a time in the whole program.
class ChatVoiceMessageItemGraphicsWidget : public BaseChatItemGraphicsWidget
{
    Q_OBJECT

public:
    enum Page { DownloadPage = 0, ProgressPage = 1, PlayPage = 2, ErrorPage = 3 };

    explicit ChatVoiceMessageItemGraphicsWidget(QGraphicsItem* parent = nullptr);
    ~ChatVoiceMessageItemGraphicsWidget() override;

    int type() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
    void setFileTransferEvent(const EventStorage::CloudFileEvent& event);
    void setFileTransfer(FileTransfer* transfer);

    FileTransfer* fileTransfer() const;
    EventStorage::CloudFileEvent event() const { return m_event; }
    QMediaPlayer* player() const { return m_player; }
    StackedGraphicsWidget* actionStack() const { return m_actionStack; }
    GraphicsSliderWidget* slider() const { return m_slider; }
    SimpleTextGraphicsWidget* timeText() const { return m_timeText; }
    GraphicsCircularProgressBar* progressRing() const { return m_progressRing; }
    GraphicsButton* playPauseButton() const { return m_playPauseButton; }

    // The voice row that plays now, in the whole program; null when none.
    static ChatVoiceMessageItemGraphicsWidget* playingItem();
    // Ties the row into the one-at-a-time rule; the item factory does it for every row.
    static void joinPlayback(ChatVoiceMessageItemGraphicsWidget* item);

public slots:
    void playPause();
    void downloadFile();
    void updateMedia();
    void setDuration(qint64 duration);
    void playbackStateChanged(QMediaPlayer::State state);
    void playbackPositionChanged(qint64 position);
    void cancelOrDecline();
    void cancelFile();
    void updateFileTransferState(FileTransfer::TransferState state);
    void updateProgress(qint64 progress, qint64 total);

signals:
    void stopped();
    void paused();
    void playing();
    void aboutToBePlaying();

protected:
    // The chat-event accessor shares its name with the item's event handler; keep both.
    using BaseChatItemGraphicsWidget::event;

private:
    // Pauses a row that plays; one that named itself playing but no longer does says so.
    void pausePlayback();
    void showPage(int page, bool sliderEnabled);
    void showPlayerError(QMediaPlayer::Error error);

    FileTransferLink* m_link;
    QString m_conversationId;
    GraphicsButton* m_playPauseButton;
    GraphicsButton* m_downloadButton;
    GraphicsSliderWidget* m_slider;
    SimpleTextGraphicsWidget* m_timeText;
    QMediaPlayer* m_player;
    EventStorage::CloudFileEvent m_event;
    GraphicsCircularProgressBar* m_progressRing;
    PixmapGraphicsWidget* m_errorPicture;
    StackedGraphicsWidget* m_actionStack;
};
