#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPen>
#include <QPixmap>

class ImageCropperPixmapItem;
class QGraphicsScale;
class QGraphicsTextItem;

// The image cropper's view: the picture under a circular crop mask, dragged with the
// mouse and zoomed through an integer scale.
class ImageCropperGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit ImageCropperGraphicsView(QWidget* parent = nullptr);

    QPixmap pixmap() const { return m_pixmap; }
    void setCropSizeRange(int minimum, int maximum);
    // The picture's shorter side held to the crop size range; the largest without a picture.
    int cropSize() const;
    QRectF cropRect() const;
    // The factor that fits the whole picture into the view.
    qreal bestFitScale() const;
    // The factor the last setScale applied.
    qreal scaleFactor() const;
    bool isCropEnabled() const { return m_cropping; }
    ImageCropperPixmapItem* pixmapItem() const { return m_item; }
    QGraphicsTextItem* errorTextItem() const { return m_errorText; }

signals:
    void bestFitScaleChanged();

public slots:
    void setPixmap(const QPixmap& pixmap);
    void setCropEnabled(bool on);
    void setErrorMessage(const QString& message);
    void setScale(int scale);

private slots:
    void centerScene();

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    QGraphicsScene m_scene;
    QPixmap m_pixmap;
    QGraphicsTextItem* m_errorText;
    ImageCropperPixmapItem* m_item;
    QGraphicsScale* m_scale;
    QPen m_cropPen;
    int m_minimumCropSize = 80;
    int m_maximumCropSize = 350;
    bool m_cropping = true;
};
