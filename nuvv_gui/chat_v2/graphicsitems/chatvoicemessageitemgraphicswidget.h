#pragma once

#include "chat_v2/graphicsitems/basechatitemgraphicswidget.h"
#include "chat_v2/voiceplayer.h"
#include "filetransfer/filetransfer.h"
#include "storage/cloudfileevent.h"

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
    // Made when the message is first played or sought: null before.
    VoicePlayer* player() const { return m_player; }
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
    void playbackStateChanged(VoicePlayer::State state);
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
    // The player, made on first need; null when the media module cannot be loaded.
    VoicePlayer* ensurePlayer();
    void showPlayerError(const QString& error);

    FileTransferLink* m_link;
    QString m_conversationId;
    GraphicsButton* m_playPauseButton;
    GraphicsButton* m_downloadButton;
    GraphicsSliderWidget* m_slider;
    SimpleTextGraphicsWidget* m_timeText;
    VoicePlayer* m_player = nullptr;
    EventStorage::CloudFileEvent m_event;
    GraphicsCircularProgressBar* m_progressRing;
    PixmapGraphicsWidget* m_errorPicture;
    StackedGraphicsWidget* m_actionStack;
};
