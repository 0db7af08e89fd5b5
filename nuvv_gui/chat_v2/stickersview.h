#pragma once

#include "chat_v2/emoticonview.h"

// The sticker picker's grid: as the emoticon grid, scrolling a third of a sticker per step.
class StickersView : public EmoticonView
{
    Q_OBJECT

public:
    explicit StickersView(QWidget* parent = nullptr);

protected:
    void updateGeometries() override;
};
