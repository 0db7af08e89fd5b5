#pragma once

#include <QGraphicsItem>
#include <QPixmap>

// The selection band of the screenshot grabber: the undimmed grab inside a red frame.
// The item's position is the selection's top-left corner.
class ScreenshotRubber : public QGraphicsItem
{
public:
    enum { Type = UserType + 1 };

    explicit ScreenshotRubber(QGraphicsItem* parent = nullptr);

    int type() const override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void setRect(const QRectF& rect);
    void setPixmap(const QPixmap& pixmap);

private:
    QSizeF m_size;
    QPixmap m_pixmap;
};
