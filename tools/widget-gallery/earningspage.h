#pragma once

#include <QPointer>
#include <QWidget>

class AnimatedScene;
class QGraphicsView;
class TestingEarningsNetworkWidget;

// The earnings and network counters with both piles (a right click opens the developer
// form that moves them, a click collects a pile) beside the earnings list in both schemes.
class EarningsPage : public QWidget
{
    Q_OBJECT

public:
    explicit EarningsPage(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openForm();
    QWidget* earningsList(int scheme);

    AnimatedScene* m_scene;
    QGraphicsView* m_view;
    QPointer<TestingEarningsNetworkWidget> m_form;
};
