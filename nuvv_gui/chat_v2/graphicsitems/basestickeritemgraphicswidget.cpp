/*
 * Shows a sticker as an animation in a transparent bubble and ends it after a set number of
 * passes. Filling the row stores the event and creates the one QMovie, whose frameChanged signal
 * drives the count of passes. The play button and the automatic start both go through startMovie()
 * and stopMovie(), which also swap the button's icons. setModelIndex() neither gives the movie a
 * file nor starts it, so a caller does that afterwards and then uses playOrShowFirstFrame().
 */
#include "chat_v2/graphicsitems/basestickeritemgraphicswidget.h"

#include "graphics/graphicsbubble.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicsmovie.h"
#include "talk/recordtype.h"

#include <QGraphicsLinearLayout>
#include <QMovie>

BaseStickerItemGraphicsWidget::BaseStickerItemGraphicsWidget(QGraphicsItem* parent)
    : BaseChatItemGraphicsWidget(parent)
    , m_movieWidget(new MovieGraphicsWidget(bubble()))
{
    auto* overlay = new QGraphicsLinearLayout(Qt::Horizontal);
    overlay->setContentsMargins(0, 0, 0, 0);
    overlay->setSpacing(0);
    m_movieWidget->setLayout(overlay);
    bubbleLayout()->addItem(m_movieWidget);
    bubbleLayout()->setContentsMargins(0, 0, 0, 0);
}

void BaseStickerItemGraphicsWidget::updateGrouping(const QModelIndex& index, const EventStorage::Event& event)
{
    // The base call comes first, so the bubble ends up transparent whatever colour that call may
    // give it.
    BaseChatItemGraphicsWidget::updateGrouping(index, event);
    bubble()->setBackgroundColor(Qt::transparent);
}

void BaseStickerItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    updateGrouping(index, event);
    if (event.type() != talk::StickerEventRecord)
        return;
    m_event = EventStorage::StickerEvent(event);
    // The movie is created on the first sticker and kept for later fills. Its signal is therefore
    // connected once; a second connection would count each pass twice.
    if (!m_movie) {
        m_movie = new QMovie(this);
        m_movieWidget->setMovie(m_movie);
        connect(m_movie, &QMovie::frameChanged, this, &BaseStickerItemGraphicsWidget::frameChanged);
    }
}

void BaseStickerItemGraphicsWidget::setLoopCount(int loopCount)
{
    m_loopCount = loopCount;
}

void BaseStickerItemGraphicsWidget::createPlayButton()
{
    if (m_playButton)
        return;
    m_playButton = new GraphicsButton(m_movieWidget);
    m_playButton->setObjectName(QStringLiteral("MoviePlayButton"));
    m_playButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // It covers the picture whatever its size: a small GIF is narrower than the button's own hint.
    m_playButton->setMinimumSize(0, 0);
    m_playButton->setFlat(true);
    m_playButton->setCornerRadius(0);
    m_playButton->setBorderWidth(0);
    m_playButton->setSpacing(0);
    m_playButton->setIconSize(QSize(40, 40));
    m_playButton->setIcon(GraphicsButton::CheckedHovered, chatIcon("pause_hover.svg"));
    m_playButton->setOpacity(0.7);
    m_playButton->setCheckable(true);
    // playsByItself() reads m_event, so the event has to be stored before this call. A sticker
    // that plays by itself starts with a checked button, and the first click then stops it.
    m_playButton->setChecked(playsByItself());
    // The cast relies on the horizontal linear layout that the constructor installed on the movie
    // widget.
    static_cast<QGraphicsLinearLayout*>(m_movieWidget->layout())->addItem(m_playButton);
    connect(m_playButton, &GraphicsButton::clicked, this, [this](bool checked) {
        if (checked)
            startMovie();
        else
            stopMovie();
    });
}

void BaseStickerItemGraphicsWidget::startMovie()
{
    if (!m_movie)
        return;
    // Counting starts afresh, so a click after the movie has run out gives the full number of
    // passes again.
    m_loops = 0;
    m_movie->start();
    if (m_playButton)
        m_playButton->setIcon(GraphicsButton::Normal, QIcon());
}

void BaseStickerItemGraphicsWidget::playOrShowFirstFrame()
{
    if (playsByItself()) {
        startMovie();
    } else if (m_movie) {
        // Jumping decodes the first frame without running the movie; stopMovie() then puts the
        // play icons on the button.
        m_movie->jumpToFrame(0);
        stopMovie();
    }
}

void BaseStickerItemGraphicsWidget::stopMovie()
{
    if (!m_movie)
        return;
    m_movie->stop();
    if (m_playButton) {
        m_playButton->setIcon(GraphicsButton::Normal, chatIcon("play_normal.svg"));
        m_playButton->setIcon(GraphicsButton::Hovered, chatIcon("play_hover.svg"));
    }
}

void BaseStickerItemGraphicsWidget::frameChanged(int frameNumber)
{
    // Only the last frame ends a pass: with 10 frames that is number 9. Where the format gives no
    // frame count, frameCount() is 0 and the comparison is with -1, so no pass is counted.
    if (!m_movie || frameNumber != m_movie->frameCount() - 1)
        return;
    // With the default of 8, passes 1 to 7 return here and the eighth stops the movie.
    if (++m_loops < m_loopCount)
        return;
    // Unchecked here because no click did it; otherwise the next click would uncheck the button
    // and stop a movie that already stands still.
    if (m_playButton)
        m_playButton->setChecked(false);
    stopMovie();
}
