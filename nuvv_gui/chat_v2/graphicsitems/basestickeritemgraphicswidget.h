#pragma once

#include "chat_v2/graphicsitems/basechatitemgraphicswidget.h"
#include "storage/stickerevent.h"

class MovieGraphicsWidget;
class QMovie;

// A sticker or GIF without a visible bubble: an animation with a translucent play button
// over it, stopped after a number of passes. New stickers play by themselves, those from
// the history show their first frame until clicked, and so does a new one whose row is
// filled again after the timeline let it go: it had its start then.
class BaseStickerItemGraphicsWidget : public BaseChatItemGraphicsWidget
{
    Q_OBJECT

public:
    explicit BaseStickerItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
    void updateGrouping(const QModelIndex& index, const EventStorage::Event& event) override;

    QMovie* movie() const { return m_movie; }
    GraphicsButton* playButton() const { return m_playButton; }
    MovieGraphicsWidget* movieWidget() const { return m_movieWidget; }
    EventStorage::StickerEvent stickerEvent() const { return m_event; }
    int loopsPlayed() const { return m_loops; }
    // Set before the first fill; a new sticker that may not start by itself shows its first frame.
    void setPlaysWhenNew(bool plays) { m_playsWhenNew = plays; }

public slots:
    void setLoopCount(int loopCount);

protected slots:
    void stopMovie();
    virtual void startMovie();
    virtual void frameChanged(int frameNumber);

protected:
    void createPlayButton();
    bool playsByItself() const { return m_event.isNew() && m_playsWhenNew; }
    // Starts the movie of a sticker that plays by itself; shows the first frame of another.
    void playOrShowFirstFrame();

private:
    QMovie* m_movie = nullptr;
    GraphicsButton* m_playButton = nullptr;
    MovieGraphicsWidget* m_movieWidget;
    EventStorage::StickerEvent m_event;
    int m_loopCount = 8;
    int m_loops = 0;
    bool m_playsWhenNew = true;
};
