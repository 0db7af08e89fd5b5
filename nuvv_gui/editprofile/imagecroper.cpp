/*
 * Puts the cropping view in a widget and gives the zoom an integer scale: the length in pixels of
 * the picture's shorter side. The view holds the picture, the crop size and the position, while
 * the zoom range and the final cut are worked out here. A new best fit or a new widget size is
 * signalled, so that an outside slider can take its range anew through fitZoomSlider.
 */
#include "imagecroper.h"

#include "imagecroppergraphicsview.h"
#include "imagecropperpixmapitem.h"

#include <QAbstractSlider>
#include <QGraphicsTextItem>
#include <QHBoxLayout>

ImageCroper::ImageCroper(QWidget* parent)
    : QWidget(parent)
    , m_view(new ImageCropperGraphicsView(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    connect(m_view, &ImageCropperGraphicsView::bestFitScaleChanged, this, &ImageCroper::bestFitScaleChanged);
}

void ImageCroper::setCropSizeRange(int minimum, int maximum)
{
    m_view->setCropSizeRange(minimum, maximum);
}

int ImageCroper::minimumScale() const
{
    return m_view->cropSize();
}

int ImageCroper::maximumScale() const
{
    const QPixmap pixmap = m_view->pixmap();
    if (pixmap.isNull())
        return m_view->cropSize();
    // With crop sizes from 80 to 350, a 600x400 picture ranges from 350 to 800 and a 40x40 one
    // from 80 to 160.
    return 2 * qMax(qMin(pixmap.width(), pixmap.height()), m_view->cropSize());
}

void ImageCroper::fitZoomSlider(QAbstractSlider* slider)
{
    const int minimum = minimumScale();
    const int maximum = maximumScale();
    slider->setRange(minimum, maximum);
    const int step = (maximum - minimum) / 10;
    slider->setSingleStep(step > 0 ? step : 1);
    slider->setValue(minimum);
    // Called directly because the slider signals only a changed value, and it may already stand at
    // the minimum.
    setScale(slider->value());
}

QPixmap ImageCroper::croppedPixmap() const
{
    const QPixmap pixmap = m_view->pixmap();
    if (pixmap.isNull())
        return QPixmap();
    const QRectF bounds = m_view->pixmapItem()->sceneBoundingRect();
    const QPixmap scaled = pixmap.scaled(bounds.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The cut is made in the scaled copy, so the square is taken relative to the picture's corner:
    // a square at x 50 over a picture at x -100 is cut from x 150.
    QRect crop = QRectF(m_view->cropRect().topLeft() - bounds.topLeft(), m_view->cropRect().size()).toRect();
    // Rounding may put the square a pixel past the scaled picture: it is moved back inside,
    // never cut, so the result stays square.
    crop.moveTo(qBound(0, crop.x(), qMax(0, scaled.width() - crop.width())),
                qBound(0, crop.y(), qMax(0, scaled.height() - crop.height())));
    return scaled.copy(crop);
}

void ImageCroper::setScale(int scale)
{
    m_view->setScale(scale);
}

void ImageCroper::setPixmap(const QPixmap& pixmap)
{
    m_view->setPixmap(pixmap);
    if (m_view->errorTextItem()->isVisible())
        m_view->setErrorMessage(QString());
}

void ImageCroper::setCropEnabled(bool on)
{
    m_view->setCropEnabled(on);
}

void ImageCroper::setErrorMessage(const QString& text)
{
    m_view->setErrorMessage(text);
}

void ImageCroper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit bestFitScaleChanged();
}
