#pragma once

#include <QWidget>

class QButtonGroup;
class QComboBox;
class QRadioButton;

// How often a kind of notification comes: at once ("Realtime") or gathered once every
// so many minutes, picked from a fixed list.
class EventSettingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit EventSettingWidget(QWidget* parent = nullptr);

    // Minutes, in order; 1 and 3 lead when the program was started with -hiddenGems.
    // Read from the command line once.
    static const QList<int>& intervals();
    // 0 for "Realtime" and for an interval the list does not have.
    int timeoutInMinutes() const;

public slots:
    // Below 1 is "Realtime"; a value the list lacks leaves the box empty.
    void setTimeoutInMinutes(int value);

private:
    QRadioButton* m_realtimeButton;
    QRadioButton* m_onceEveryButton;
    QComboBox* m_intervalBox;
    QButtonGroup* m_buttons;
};
