#pragma once

#include <QWidget>

class AnimatedScene;
class QGraphicsView;
class QPropertyAnimation;

namespace Backend {
class Feather;
}

// The column's strip with the earnings total and the network size, and their delta
// bubbles: the animated scene in a frameless view. The strip's height follows the
// scene's, animated when the scene changes its size.
class EarningsNetworkWidget : public QWidget
{
    Q_OBJECT

public:
    explicit EarningsNetworkWidget(QWidget* parent = nullptr);

    void setEarningsTotal(double total, int precision);
    // A positive delta makes room for its bubble at once.
    void setEarningsDelta(double delta, int precision);
    // -1 after a reset.
    double earningsDelta() const;
    void setNetworkTotal(int total, int precision);
    void setNetworkDelta(int delta, int precision);
    int networkDelta() const;
    void setFeather(const Backend::Feather& feather);
    // Forgets every figure; the next values count as first ones.
    void reset();

    AnimatedScene* scene() const { return m_scene; }

signals:
    void earningsDeltaProcessed();
    void networkDeltaProcessed();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void animateHeight();
    void adjustHeight();
    void showTestForm();
    int sceneHeight() const;

    QGraphicsView* m_view;
    AnimatedScene* m_scene;
    QPropertyAnimation* m_heightAnimation;
};
