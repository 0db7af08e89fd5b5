/*
 * Installs a TabBar in place of the stock tab bar and forwards unread counts to it.
 */
#include "shell/tabwidget.h"

#include "shell/tabbar.h"

TabWidget::TabWidget(QWidget* parent)
    : QTabWidget(parent)
    , m_tabBar(new TabBar(this))
{
    setObjectName(QStringLiteral("TabWidget"));
    setTabBar(m_tabBar);
}

void TabWidget::setUnreadCount(int index, qint64 count)
{
    m_tabBar->setUnreadCount(index, count);
}
