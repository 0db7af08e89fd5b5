/*
 * Copies the current frame of a QMovie into a pixmap and shows that. The movie's resized and
 * updated signals lead to updateFrame, which stores the frame and asks for a new layout and a
 * repaint; paint and sizeHint then work from the stored frame through the helpers of
 * PixmapGraphicsWidget. The movie is held by a QPointer, which turns null when its owner deletes
 * it.
 */
#include "graphics/graphicsmovie.h"

#include "graphics/graphicspixmap.h"

#include <QGuiApplication>
#include <QMovie>

MovieGraphicsWidget::MovieGraphicsWidget(QGraphicsItem* parent)
    : GraphicsWidget(parent)
{
}

MovieGraphicsWidget::~MovieGraphicsWidget()
{
    if (m_movie)
        m_movie->disconnect(this);
}

QMovie* MovieGraphicsWidget::movie() const
{
    return m_movie;
}

void MovieGraphicsWidget::setMovie(QMovie* movie)
{
    if (!movie || movie == m_movie)
        return;
    // Otherwise the former movie would go on triggering updateFrame.
    if (m_movie)
        m_movie->disconnect(this);
    m_movie = movie;
    connect(movie, &QMovie::resized, this, &MovieGraphicsWidget::updateFrame);
    connect(movie, &QMovie::updated, this, &MovieGraphicsWidget::updateFrame);
    // A running movie brings its next frame itself.
    if (movie->state() != QMovie::Running)
        updateFrame();
}

QPixmap MovieGraphicsWidget::frame() const
{
    return m_frame;
}

void MovieGraphicsWidget::setFixedSize(const QSizeF& size)
{
    GraphicsWidget::setFixedSize(size);
    if (!m_movie)
        return;
    const qreal ratio = qApp->devicePixelRatio();
    const QSize logical = size.toSize();
    // At a ratio of 1.5 a size of 100 by 50 asks for frames of 150 by 75.
    m_movie->setScaledSize(QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
    updateFrame();
}

void MovieGraphicsWidget::updateFrame()
{
    if (!m_movie)
        return;
    prepareGeometryChange();
    m_frame = m_movie->currentPixmap();
    m_frame.setDevicePixelRatio(qApp->devicePixelRatio());
    updateGeometry();
    update();
}

void MovieGraphicsWidget::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    PixmapGraphicsWidget::paintPicture(this, painter, m_frame);
}

QSizeF MovieGraphicsWidget::sizeHint(Qt::SizeHint, const QSizeF&) const
{
    return PixmapGraphicsWidget::pictureSize(m_frame);
}
