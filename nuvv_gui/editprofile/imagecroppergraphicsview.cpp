/*
 * Shows a picture zoomed about the middle of a scene as large as the viewport, with the crop
 * square centred there. A picture of another size leads to centerScene, which sets the scene rect
 * and the item's crop size, calls setScale and signals the new best fit. setScale changes the one
 * QGraphicsScale and moves the item, which then corrects its own position against the square.
 * drawForeground paints the mask over the result.
 */
#include "imagecroppergraphicsview.h"

#include "imagecropperpixmapitem.h"

#include "util/fonts.h"

#include <QGraphicsScale>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

ImageCropperGraphicsView::ImageCropperGraphicsView(QWidget* parent)
    : QGraphicsView(parent)
    , m_errorText(new QGraphicsTextItem)
    , m_item(new ImageCropperPixmapItem)
    , m_scale(new QGraphicsScale(this))
{
    m_scene.addItem(m_errorText);
    m_scene.addItem(m_item);
    setScene(&m_scene);
    // Below the error text, which keeps the default z value of 0.
    m_item->setZValue(-1);
    // Without ItemSendsGeometryChanges the item would get no position notices in itemChange and
    // could be dragged off the crop square.
    m_item->setFlags(QGraphicsItem::ItemSendsScenePositionChanges | QGraphicsItem::ItemSendsGeometryChanges
                     | QGraphicsItem::ItemIsMovable);
    // Runs centerScene, which needs the scene and the picture item in place.
    setCropEnabled(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHint(QPainter::Antialiasing);
    m_errorText->setFont(Fonts::normal8());
    m_errorText->setDefaultTextColor(Qt::gray);
    m_errorText->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    setErrorMessage(QString());
    m_cropPen = QPen(QBrush(Qt::white), 1, Qt::DashLine);
    m_item->setTransformations({m_scale});
}

void ImageCropperGraphicsView::setCropSizeRange(int minimum, int maximum)
{
    m_minimumCropSize = minimum;
    m_maximumCropSize = maximum;
}

int ImageCropperGraphicsView::cropSize() const
{
    if (m_pixmap.isNull())
        return m_maximumCropSize;
    // With 80 to 350, a 600x300 picture gives 300, a 1000x800 one 350 and a 40x40 one 80.
    return qBound(m_minimumCropSize, qMin(m_pixmap.width(), m_pixmap.height()), m_maximumCropSize);
}

QRectF ImageCropperGraphicsView::cropRect() const
{
    QRectF square(0, 0, cropSize(), cropSize());
    square.moveCenter(sceneRect().center());
    return square;
}

qreal ImageCropperGraphicsView::bestFitScale() const
{
    if (m_pixmap.width() == 0 || m_pixmap.height() == 0)
        return 1.0;
    return qMin(qreal(width()) / m_pixmap.width(), qreal(height()) / m_pixmap.height());
}

qreal ImageCropperGraphicsView::scaleFactor() const
{
    return m_scale->xScale();
}

void ImageCropperGraphicsView::setPixmap(const QPixmap& pixmap)
{
    // A picture of the same size keeps the current zoom and position. Another size needs the
    // queued centring, which runs from the event loop with the picture held by then.
    const bool resized = pixmap.rect() != m_pixmap.rect();
    m_pixmap = pixmap;
    m_item->setPixmap(pixmap);
    if (resized)
        QMetaObject::invokeMethod(this, &ImageCropperGraphicsView::centerScene, Qt::QueuedConnection);
}

void ImageCropperGraphicsView::setCropEnabled(bool on)
{
    m_cropping = on;
    m_item->setFlag(QGraphicsItem::ItemIsMovable, on);
    setCursor(on ? Qt::OpenHandCursor : Qt::ArrowCursor);
    centerScene();
}

void ImageCropperGraphicsView::centerScene()
{
    // The rect and the crop size come before setScale, whose move makes the item check its
    // position against both.
    m_scene.setSceneRect(0, 0, viewport()->width(), viewport()->height());
    m_item->setCropSize(cropSize());
    m_item->setPixmap(m_pixmap);
    setScale(qRound(bestFitScale()));
    emit bestFitScaleChanged();
}

void ImageCropperGraphicsView::setErrorMessage(const QString& message)
{
    m_errorText->setPlainText(message);
    m_errorText->setVisible(!message.isEmpty());
    if (!message.isEmpty())
        m_errorText->setPos(sceneRect().center() - m_errorText->boundingRect().center());
}

void ImageCropperGraphicsView::setScale(int scale)
{
    // The scale is the shorter side's length on screen: from the crop size on, the picture
    // covers the whole crop square, a picture smaller than the square included. Without a
    // picture the scale is the crop size's, so that the next picture starts at its size.
    const int shorterSide = m_pixmap.isNull() ? cropSize() : qMax(1, qMin(m_pixmap.width(), m_pixmap.height()));
    // A 600x300 picture at scale 450 gets the factor 1.5 and appears as 900x450.
    qreal factor = qreal(scale) / shorterSide;
    // A factor of 0 would shrink the picture to nothing, so scale 0 gives 0.05 instead.
    if (std::abs(factor) < 1e-12)
        factor = 0.05;
    // With cropping off the argument has no effect: the whole picture is fitted.
    if (!m_cropping)
        factor = bestFitScale();
    // The old zoom is taken off first, so that the origin is the unscaled item point under the
    // scene's middle, which then stays put while the factor changes.
    m_item->setTransformations({});
    const QPointF origin = m_item->mapFromScene(sceneRect().center());
    m_scale->setOrigin(QVector3D(float(origin.x()), float(origin.y()), 0));
    m_scale->setXScale(factor);
    m_scale->setYScale(factor);
    m_item->setTransformations({m_scale});
    const QRectF bounds = m_item->sceneBoundingRect();
    QRectF centred = bounds;
    centred.moveCenter(sceneRect().center());
    // Each zoom centres the picture again, dropping the offset of a drag. The move reaches
    // itemChange, where the item may correct it.
    m_item->moveBy(centred.left() - bounds.left(), centred.top() - bounds.top());
}

void ImageCropperGraphicsView::drawForeground(QPainter* painter, const QRectF&)
{
    if (!m_cropping)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The veil is the picture's area less the circle, so the space around the picture is not
    // veiled.
    QPainterPath picture;
    picture.addRect(m_item->sceneBoundingRect());
    QPainterPath circle;
    circle.addEllipse(cropRect());
    painter->setOpacity(0.3);
    painter->fillPath(picture.subtracted(circle), Qt::white);
    painter->setOpacity(1);
    painter->setPen(m_cropPen);
    painter->drawEllipse(cropRect());
    painter->restore();
}
