#pragma once

#include <QMap>
#include <QRect>
#include <QTabBar>

// Flat icon-only tabs: a coloured bar under the current and the hovered tab, separator
// lines in the colour scheme's highlight colour and a red unread counter per tab.
class TabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit TabBar(QWidget* parent = nullptr);

    // Counts stay with the index, not with the tab, when tabs move; an index without a tab
    // shows its count once a tab is there. 0 or a negative count shows no badge.
    void setUnreadCount(int index, qint64 count);
    qint64 unreadCount(int index) const { return m_unreadCounts.value(index); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor lineColor() const;

    QMap<int, qint64> m_unreadCounts;
    QRect m_hoveredRect;
};
