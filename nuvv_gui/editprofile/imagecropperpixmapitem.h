#pragma once

#include <QGraphicsPixmapItem>

// The picture of the image cropper. Wherever it is dragged or zoomed it keeps the crop
// square covered, or, when smaller than the square, sticks to its left and top edges.
class ImageCropperPixmapItem : public QGraphicsPixmapItem
{
public:
    explicit ImageCropperPixmapItem(QGraphicsItem* parent = nullptr);

    double cropSize() const { return m_cropSize; }
    void setCropSize(double size) { m_cropSize = size; }
    // The square of crop size centred on the scene.
    QRectF cropRect() const;
    void normalizePosition();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    double m_cropSize = 0;
    bool m_adjusting = false;
};
