#pragma once

#include "graphics/graphicswidget.h"

#include <QPixmap>
#include <QPointer>

class QMovie;

// Shows the running frames of a movie somebody else owns, starts, stops and deletes
// (stickers, GIFs, the loading animation), sized to the frame in device-independent pixels.
class MovieGraphicsWidget : public GraphicsWidget
{
    Q_OBJECT

public:
    explicit MovieGraphicsWidget(QGraphicsItem* parent = nullptr);
    ~MovieGraphicsWidget() override;

    QMovie* movie() const;
    // Null is ignored: the widget keeps showing the movie it has.
    void setMovie(QMovie* movie);
    QPixmap frame() const;
    // Also scales the movie to the size in device pixels.
    void setFixedSize(const QSizeF& size);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

public slots:
    void updateFrame();

protected:
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF& constraint = QSizeF()) const override;

private:
    QPointer<QMovie> m_movie;
    QPixmap m_frame;
};
