/*
 * Draws a voice message as an action button or ring, a seek slider and a time, and moves it
 * between download, progress, play and error pages. A stored event enters through setModelIndex,
 * is turned into a state or a transfer by the link, and ends in updateFileTransferState, which
 * picks the page from that state and from whether the local file exists. m_event is the row's copy
 * of the record and is refreshed from the transfer before a reported state is shown. The player is
 * built on first use, and a program-wide pointer names the row that plays.
 */
#include "chat_v2/graphicsitems/chatvoicemessageitemgraphicswidget.h"

#include "chat_v2/graphicsitems/chatfiletransferitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "chat_v2/graphicsitems/filetransferlink.h"
#include "factory.h"
#include "filetransfer/filetransfercloud.h"
#include "graphics/graphicsbubble.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicscircularprogress.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicssimpletext.h"
#include "graphics/graphicsslider.h"
#include "graphics/graphicsstack.h"
#include "settings/settings.h"
#include "talk/mediaengine.h"
#include "talk/recordtype.h"
#include "util/fonts.h"
#include "util/logging.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGraphicsLinearLayout>

#include <cmath>

using State = FileTransfer::TransferState;

namespace {


// A QPointer turns null when the row it names is deleted, so playingItem() does not return a
// dangling row.
QPointer<ChatVoiceMessageItemGraphicsWidget>& playingPointer()
{
    static QPointer<ChatVoiceMessageItemGraphicsWidget> pointer;
    return pointer;
}

} // namespace

ChatVoiceMessageItemGraphicsWidget::ChatVoiceMessageItemGraphicsWidget(QGraphicsItem* parent)
    : BaseChatItemGraphicsWidget(parent)
    , m_link(new FileTransferLink(this))
    , m_playPauseButton(ChatFileTransferItemGraphicsWidget::newActionButton("PlayPauseButton", "play.svg", this))
    , m_downloadButton(ChatFileTransferItemGraphicsWidget::newActionButton("DownloadButton", "download.svg", this))
    , m_slider(new GraphicsSliderWidget(bubble()))
    , m_timeText(new SimpleTextGraphicsWidget(bubble()))
    , m_progressRing(ChatFileTransferItemGraphicsWidget::newProgressRing(this))
    , m_errorPicture(new PixmapGraphicsWidget(this))
    , m_actionStack(new StackedGraphicsWidget(bubble()))
{
    auto* row = new QGraphicsLinearLayout(Qt::Horizontal);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    bubbleLayout()->setContentsMargins(0, 0, 0, 0);
    bubbleLayout()->setSpacing(0);
    bubbleLayout()->addItem(row);

    connect(m_playPauseButton, &GraphicsButton::clicked, this, &ChatVoiceMessageItemGraphicsWidget::playPause);
    connect(m_downloadButton, &GraphicsButton::clicked, this, &ChatVoiceMessageItemGraphicsWidget::downloadFile);

    m_slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_slider->setMinimumHeight(18);
    m_slider->setMaximumHeight(18);
    // The slider's range is in milliseconds, so the position goes to the player unconverted.
    // Seeking before the first play builds the player here.
    connect(m_slider, &GraphicsSliderWidget::sliderMoved, this, [this](qint64 position) {
        if (VoicePlayer* player = ensurePlayer())
            player->setPosition(position);
    });

    m_timeText->setElideMode(Qt::ElideNone);
    m_timeText->setTextFont(Fonts::bold9());
    // At least 35, but never narrower than "00:00" in the font at hand: the last digit was cut.
    const qreal timeWidth =
        qMax<qreal>(35, std::ceil(QFontMetricsF(Fonts::bold9()).horizontalAdvance(QStringLiteral("00:00"))) + 1);
    m_timeText->setMinimumWidth(timeWidth);
    m_timeText->setMaximumWidth(timeWidth);

    connect(m_progressRing, &GraphicsCircularProgressBar::clicked, this, &ChatVoiceMessageItemGraphicsWidget::cancelFile);

    m_errorPicture->setPixmap(chatIcon("failedToSend.svg").pixmap(QSize(32, 32)));
    m_errorPicture->setFixedSize(QSizeF(32, 32));

    m_actionStack->setFixedSize(QSizeF(32, 32));
    // The order of the pages must match the Page enum, since showPage passes its values as stack
    // indexes: download 0, progress 1, play 2, error 3.
    m_actionStack->addWidget(m_downloadButton);
    m_actionStack->addWidget(m_progressRing);
    m_actionStack->addWidget(m_playPauseButton);
    m_actionStack->addWidget(m_errorPicture);

    row->addItem(m_actionStack);
    row->addItem(m_slider);
    row->setAlignment(m_slider, Qt::AlignVCenter);
    row->addItem(m_timeText);
    row->setAlignment(m_timeText, Qt::AlignVCenter);
    bubble()->setFixedSize(QSizeF(240, 52));

    connect(m_link, &FileTransferLink::started, this, &ChatVoiceMessageItemGraphicsWidget::setFileTransfer);
    connect(m_link, &FileTransferLink::finished, this, [this](FileTransfer* transfer) {
        m_event = EventStorage::CloudFileEvent(*transfer->event());
    });
    connect(m_link, &FileTransferLink::stateChanged, this, [this](FileTransfer::TransferState state) {
        // The copy comes first: updateFileTransferState reads the path and the direction from
        // m_event, so a stale copy could show the wrong page.
        if (FileTransfer* transfer = fileTransfer())
            m_event = EventStorage::CloudFileEvent(*transfer->event());
        updateFileTransferState(state);
    });
    connect(m_link, &FileTransferLink::progressChanged, this, &ChatVoiceMessageItemGraphicsWidget::updateProgress);
}

ChatVoiceMessageItemGraphicsWidget::~ChatVoiceMessageItemGraphicsWidget()
{
    if (!m_player)
        return;
    // Stopping may report a state change; cut off first, the player cannot call the slots of a row
    // that is being destroyed.
    m_player->disconnect(this);
    m_player->stop();
}

VoicePlayer* ChatVoiceMessageItemGraphicsWidget::ensurePlayer()
{
    if (m_player)
        return m_player;
    QString error;
    m_player = VoicePlayer::create(this, &error);
    if (!m_player) {
        showPlayerError(error);
        return nullptr;
    }
    connect(m_player, &VoicePlayer::stateChanged, this, &ChatVoiceMessageItemGraphicsWidget::playbackStateChanged);
    connect(m_player, &VoicePlayer::positionChanged, this,
            &ChatVoiceMessageItemGraphicsWidget::playbackPositionChanged);
    connect(m_player, &VoicePlayer::failed, this, &ChatVoiceMessageItemGraphicsWidget::showPlayerError);
    // updateMedia did nothing while there was no player, so the file known by now is handed over
    // here, before the caller plays or seeks.
    updateMedia();
    return m_player;
}

int ChatVoiceMessageItemGraphicsWidget::type() const
{
    return ChatItemTypes::VoiceMessage;
}

ChatVoiceMessageItemGraphicsWidget* ChatVoiceMessageItemGraphicsWidget::playingItem()
{
    return playingPointer().data();
}

void ChatVoiceMessageItemGraphicsWidget::joinPlayback(ChatVoiceMessageItemGraphicsWidget* item)
{
    using Item = ChatVoiceMessageItemGraphicsWidget;
    // A player may report its pause after the next row started: only the row named clears it.
    const auto done = [item] {
        if (playingPointer() == item)
            playingPointer() = nullptr;
    };
    // The row is the context of its own connections, so they end with it. The pointer follows what
    // the player reports, not the button press: aboutToBePlaying pauses the other row, and playing
    // then names this one.
    connect(item, &Item::playing, item, [item] { playingPointer() = item; });
    connect(item, &Item::paused, item, done);
    connect(item, &Item::stopped, item, done);
    connect(item, &Item::aboutToBePlaying, item, [item] {
        Item* playing = playingPointer().data();
        if (playing && playing != item)
            playing->pausePlayback();
    });
}

void ChatVoiceMessageItemGraphicsWidget::pausePlayback()
{
    if (m_player && m_player->state() == VoicePlayer::PlayingState)
        m_player->pause();
    else
        emit paused();
}

FileTransfer* ChatVoiceMessageItemGraphicsWidget::fileTransfer() const
{
    return m_link->transfer();
}

void ChatVoiceMessageItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    updateGrouping(index, event);
    if (event.type() != talk::CloudFileEventRecord)
        return;
    setFileTransferEvent(EventStorage::CloudFileEvent(event));
}

void ChatVoiceMessageItemGraphicsWidget::setFileTransferEvent(const EventStorage::CloudFileEvent& event)
{
    if (event.status() == 0)
        return;
    m_event = event;
    m_conversationId = event.conversationId();
    const QString id = event.id();
    qCDebug(lcGui) << "Voice message row" << id << "status" << event.status() << "file" << event.localFile();
    Factory* factory = Factory::instance();
    const bool autoDownload = factory && factory->settings() && factory->settings()->voiceMessagesAutoDownload();
    // follow() runs first, as an argument, so the row hears of the engine's transfers for this id
    // before it may start one. One of the three outcomes below is taken, and an attached transfer
    // leaves fill.state unused.
    const FileTransferLink::CloudFill fill = FileTransferLink::cloudFill(event, m_link->follow(id), autoDownload);
    if (fill.attach)
        setFileTransfer(fill.attach);
    else if (fill.download)
        downloadFile();
    else
        updateFileTransferState(fill.state);
    m_progressRing->setRange(0, m_event.size());
    m_progressRing->setValue(0);
    // duration() counts seconds, the slider and the player milliseconds: 75 gives a range of 0 to
    // 75000 and the time 01:15.
    m_slider->setRange(0, m_event.duration() * 1000);
    m_slider->setValue(0);
    setDuration(m_event.duration() * 1000);
    updateMedia();
}

void ChatVoiceMessageItemGraphicsWidget::setFileTransfer(FileTransfer* transfer)
{
    // A null transfer, or one that arrives while another is attached, is refused and the row stays
    // unchanged. The started signal and downloadFile may both offer the same transfer; the second
    // offer then ends here.
    if (!m_link->attach(transfer))
        return;
    m_event = EventStorage::CloudFileEvent(*transfer->event());
    updateFileTransferState(FileTransferCloud::transferState(transfer->status(), transfer->isIncoming()));
}

void ChatVoiceMessageItemGraphicsWidget::playPause()
{
    VoicePlayer* player = ensurePlayer();
    if (!player)
        return;
    if (player->state() == VoicePlayer::PlayingState) {
        player->pause();
        return;
    }
    // Emitted before play() so that the row playing elsewhere pauses first; in the other order two
    // could sound at once.
    emit aboutToBePlaying();
    player->play();
}

void ChatVoiceMessageItemGraphicsWidget::downloadFile()
{
    FileTransfer* transfer = m_link->registerCloudDownload(m_conversationId, m_event);
    if (!transfer)
        return;
    // Attached before saving, so that the first state and progress reports reach the row. This
    // also refreshes m_event, whose path the next line uses.
    setFileTransfer(transfer);
    transfer->saveFile(m_event.localFile());
}

void ChatVoiceMessageItemGraphicsWidget::updateMedia()
{
    const QString path = m_event.localFile();
    // Fills and state changes call this, often before a player or a file exists. There is nothing
    // to set then; ensurePlayer or a later state change calls again.
    if (!m_player || path.isEmpty() || !QFile::exists(path))
        return;
    const QUrl url = QUrl::fromLocalFile(path);
    if (m_player->source() != url)
        m_player->setSource(url);
}

void ChatVoiceMessageItemGraphicsWidget::setDuration(qint64 duration)
{
    // Whole minutes, then the rest in seconds, fractions dropped: 75900 ms gives 1 and 15, shown
    // as 01:15. There is no hour field, so 3661000 ms reads 61:01.
    const qint64 minutes = duration / 60000;
    const qint64 seconds = (duration - minutes * 60000) / 1000;
    m_timeText->setText(QStringLiteral("%1:%2")
                            .arg(minutes, 2, 10, QLatin1Char('0'))
                            .arg(seconds, 2, 10, QLatin1Char('0')));
}

void ChatVoiceMessageItemGraphicsWidget::playbackStateChanged(VoicePlayer::State state)
{
    switch (state) {
    case VoicePlayer::StoppedState:
        m_playPauseButton->setIcon(chatIcon("play.svg"));
        m_slider->setValue(0);
        setDuration(m_event.duration() * 1000);
        emit stopped();
        break;
    case VoicePlayer::PlayingState:
        m_playPauseButton->setIcon(chatIcon("pause.svg"));
        emit playing();
        break;
    case VoicePlayer::PausedState:
        m_playPauseButton->setIcon(chatIcon("play.svg"));
        emit paused();
        break;
    }
}

void ChatVoiceMessageItemGraphicsWidget::playbackPositionChanged(qint64 position)
{
    m_slider->setValue(position);
    // Elapsed time is shown while playing or paused. A position of 0 reported after the stop would
    // otherwise replace the total, say 01:15, with 00:00.
    if (m_player && m_player->state() != VoicePlayer::StoppedState)
        setDuration(position);
}

void ChatVoiceMessageItemGraphicsWidget::showPlayerError(const QString& error)
{
    qCDebug(lcGui).noquote() << error << m_event.localFile();
    // A file the player cannot play shows as failed rather than as a silent play button.
    showPage(ErrorPage, false);
}

void ChatVoiceMessageItemGraphicsWidget::cancelOrDecline()
{
    m_link->cancelOrDecline();
}

void ChatVoiceMessageItemGraphicsWidget::cancelFile()
{
    m_link->cancel();
}

void ChatVoiceMessageItemGraphicsWidget::updateProgress(qint64 progress, qint64)
{
    // A report past the recorded size is held at the ring's maximum: 1040 of 1000 shows 1000.
    if (fileTransfer() && progress > 0)
        m_progressRing->setValue(qMin(progress, m_progressRing->maximum()));
}

void ChatVoiceMessageItemGraphicsWidget::showPage(int page, bool sliderEnabled)
{
    m_slider->setEnabled(sliderEnabled);
    m_actionStack->setCurrentIndex(page);
}

void ChatVoiceMessageItemGraphicsWidget::updateFileTransferState(FileTransfer::TransferState state)
{
    const QString path = m_event.localFile();
    const bool exists = !path.isEmpty() && QFile::exists(path);
    const bool incoming = m_event.isIncoming();
    switch (state) {
    case State::WaitingIncoming:
        showPage(DownloadPage, false);
        break;
    case State::WaitingOutgoing:
    case State::Transferring:
        showPage(ProgressPage, false);
        break;
    case State::Canceled:
    case State::Failed:
        // Here the state changes the disk: for an outgoing message the local file is deleted along
        // with the switch to the error page. An incoming one offers the download again.
        if (incoming) {
            showPage(DownloadPage, false);
        } else {
            showPage(ErrorPage, false);
            if (exists)
                QFile::remove(path);
        }
        break;
    case State::Received:
        if (!exists)
            return;
        showPage(PlayPage, true);
        // If the file disappears, the row offers the download again. A Sent row re-enters this
        // switch with the same state and gets there through its missing file.
        m_link->watchFile(path, [this] { updateFileTransferState(State::WaitingIncoming); });
        break;
    case State::Sent:
        if (exists) {
            showPage(PlayPage, true);
            m_link->watchFile(path, [this] { updateFileTransferState(State::Sent); });
        } else {
            showPage(DownloadPage, false);
        }
        break;
    // Other states keep the page that is shown.
    default:
        break;
    }
    updateMedia();
}
