#pragma once

#include <QWidget>

class Button;
class DoGoodController;
class DoGoodHistoryModel;
class DoGoodHistoryView;
class QHBoxLayout;
class QModelIndex;
class QSpacerItem;

// The strip of daily do-good results under the streak rings: the current day sits in the
// middle, arrows and the wheel step through the days, and older days are asked for when the
// oldest loaded ones come near.
class DoGoodHistoryWidget : public QWidget
{
    Q_OBJECT

public:
    DoGoodHistoryWidget(DoGoodController* controller, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateCurrentDay();
    void stepBy(int rows);
    void showRow(const QModelIndex& index);

    bool m_rightToLeft;
    DoGoodHistoryModel* m_model;
    DoGoodHistoryView* m_view;
    Button* m_previousButton;
    Button* m_nextButton;
    QSpacerItem* m_leftSpacer;
    QSpacerItem* m_rightSpacer;
    QHBoxLayout* m_layout;
};
