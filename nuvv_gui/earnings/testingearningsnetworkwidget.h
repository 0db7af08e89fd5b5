#pragma once

#include <QWidget>

class QPushButton;

// A developer's form that feeds made-up totals, deltas and animation durations to the
// earnings and network scene. It only emits; whoever opens it connects the signals.
class TestingEarningsNetworkWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TestingEarningsNetworkWidget(QWidget* parent = nullptr);

signals:
    void newEarningsTotal(double earningsTotal, int precision);
    void newEarningsDelta(double earningsDelta, int precision);
    void newNetworkTotal(int networkTotal, int precision);
    void newNetworkDelta(int networkDelta, int precision);
    void newAnimationDurations(int animationDuration, int minimizeDuration);
};
