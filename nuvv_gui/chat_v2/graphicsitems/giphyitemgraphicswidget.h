#pragma once

#include "chat_v2/graphicsitems/basestickeritemgraphicswidget.h"

#include <QUrl>

// A GIF of the public GIF service, played from the GIF manager's cache: a loading picture
// until the file is there, a broken picture when it cannot be had or played.
class GiphyItemGraphicsWidget : public BaseStickerItemGraphicsWidget
{
    Q_OBJECT

public:
    explicit GiphyItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    int type() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
    bool isBroken() const { return m_broken; }
    bool isLoaded() const { return m_loaded; }

    // The broken picture's logical size.
    static QSize brokenSize();

protected slots:
    void startMovie() override;
    void frameChanged(int frameNumber) override;

private slots:
    void setMovieForUrl(const QUrl& originalUrl);
    void setBrokenMovie(const QUrl& originalUrl);

private:
    bool m_broken = false;
    bool m_loaded = false;
};
