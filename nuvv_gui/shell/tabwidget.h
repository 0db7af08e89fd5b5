#pragma once

#include <QTabWidget>

class TabBar;

// A tab widget whose tabs are the program's icon tabs with unread counters.
class TabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit TabWidget(QWidget* parent = nullptr);

    TabBar* unreadTabBar() const { return m_tabBar; }
    void setUnreadCount(int index, qint64 count);

private:
    TabBar* m_tabBar;
};
