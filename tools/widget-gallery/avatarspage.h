#pragma once

#include <QWidget>

// Pictures of people (with presence, ring and overlay, and the large pop-up) and the icon
// tabs with their unread counters.
class AvatarsPage : public QWidget
{
    Q_OBJECT

public:
    explicit AvatarsPage(QWidget* parent = nullptr);
};
