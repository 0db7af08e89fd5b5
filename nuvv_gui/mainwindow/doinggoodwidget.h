#pragma once

#include "home/homescreenitemwidget.h"

#include <QPointer>

class DoGoodController;
class StreakWidget;

// The do-good card: today's streak beside the high score, and the history strip below.
class DoingGoodWidget : public HomeScreenItemWidget
{
    Q_OBJECT

public:
    DoingGoodWidget(DoGoodController* controller, QWidget* parent = nullptr);

    // A counter of 0 or less still shows 1; the cup replaces the high score when it is reached.
    void setValues(int counter, int highScore);

public slots:
    void clear();

private:
    void onDoGoodChanged();
    void updateHighScoreIcon();

    QPointer<DoGoodController> m_controller;
    StreakWidget* m_streak;
    StreakWidget* m_highScore;
};
