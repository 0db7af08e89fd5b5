#pragma once

#include "widgets/abstractpixmapanimation.h"

// A picture turning clockwise round its centre.
class RotatingPixmapAnimation : public AbstractPixmapAnimation
{
    Q_OBJECT

public:
    explicit RotatingPixmapAnimation(const QPixmap& source, QObject* parent = nullptr);

    // The search spinner picture at the size.
    static RotatingPixmapAnimation* createSpinner(const QSize& size, QObject* parent = nullptr);

protected:
    void drawFrame(QPaintDevice* device) override;

private:
    QPixmap m_source;
};
