#pragma once

#include <QWidget>

class QSpinBox;

// A developer's form that feeds made-up streak values to the do-good card.
class TestingDoingGoodWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TestingDoingGoodWidget(QWidget* parent = nullptr);

signals:
    void newValues(int counter, int highScore);

private:
    QSpinBox* m_daily;
    QSpinBox* m_highScore;
};
