#pragma once

#include <QWidget>

// The home page's card frame with and without unread notifications, and streak rings at
// the ends of their range and in between.
class HomeCardsPage : public QWidget
{
    Q_OBJECT

public:
    explicit HomeCardsPage(QWidget* parent = nullptr);
};
