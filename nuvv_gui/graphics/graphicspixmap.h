#pragma once

#include "graphics/graphicswidget.h"

#include <QPixmap>

// A still picture of the timeline (avatar, status mark, file icon, thumbnail), sized to the
// picture in device-independent pixels; it can act as a click target.
class PixmapGraphicsWidget : public GraphicsWidget
{
    Q_OBJECT

public:
    explicit PixmapGraphicsWidget(QGraphicsItem* parent = nullptr);

    QPixmap pixmap() const;
    void setPixmap(const QPixmap& pixmap);
    bool isClickable() const;
    void setClickable(bool clickable);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

    // The picture's size in device-independent pixels; (0, 0) for a null picture.
    static QSizeF pictureSize(const QPixmap& picture);
    // The picture centred, unscaled, through the application style.
    static void paintPicture(QGraphicsWidget* widget, QPainter* painter, const QPixmap& picture);

signals:
    void clicked();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF& constraint = QSizeF()) const override;

private:
    QPixmap m_pixmap;
    bool m_pressed = false;
    bool m_clickable = false;
};
