#pragma once

#include "chat_v2/graphicsitems/basechatitemgraphicswidget.h"
#include "storage/stickerevent.h"

class MovieGraphicsWidget;
class QMovie;

// A sticker or GIF without a visible bubble: an animation with a translucent play button
// over it, stopped after a number of passes. New stickers play by themselves, those from
// the history show their first frame until clicked.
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

public slots:
    void setLoopCount(int loopCount);

protected slots:
    void stopMovie();
    virtual void startMovie();
    virtual void frameChanged(int frameNumber);

protected:
    void createPlayButton();

private:
    QMovie* m_movie = nullptr;
    GraphicsButton* m_playButton = nullptr;
    MovieGraphicsWidget* m_movieWidget;
    EventStorage::StickerEvent m_event;
    int m_loopCount = 8;
    int m_loops = 0;
};
