#pragma once

#include "widgets/abstractpixmapanimation.h"

// Three dots running round a circle; shown while the client connects.
class ThreePointsLoadingAnimation : public AbstractPixmapAnimation
{
    Q_OBJECT

public:
    explicit ThreePointsLoadingAnimation(QObject* parent = nullptr);

protected:
    void drawFrame(QPaintDevice* device) override;
};
