/*
 * Paints the tabs entirely by itself and tracks the hovered tab as a rectangle. Hover events
 * update that rectangle and repaint only the areas concerned; paintEvent() compares it with each
 * tab's rectangle to choose the bar colour. Unread counts are kept by index and drawn as badges.
 */
#include "shell/tabbar.h"

#include "avatar/badgepainter.h"

#include "util/fonts.h"
#include "widgets/applicationstyle.h"
#include "widgets/colorschemeevent.h"

#include <QHoverEvent>
#include <QPainter>
#include <QStyleOptionTab>

namespace {

const QColor currentBarColor("#df0074");
// Non-current tabs start this much lower.
constexpr int lowered = 5;
constexpr int badgeRightGap = 5;

} // namespace

TabBar::TabBar(QWidget* parent)
    : QTabBar(parent)
{
    setObjectName(QStringLiteral("TabBar"));
    setAttribute(Qt::WA_Hover);
}

void TabBar::setUnreadCount(int index, qint64 count)
{
    if (index < 0)
        return;
    // A negative count is stored as 0, so unreadCount() never returns less.
    m_unreadCounts.insert(index, qMax<qint64>(0, count));
    update();
}

QColor TabBar::lineColor() const
{
    // Under any other style there is no scheme to ask, so the Misty colours serve.
    if (auto* appStyle = qobject_cast<ApplicationStyle*>(style()))
        return ApplicationStyle::colorSchemeColor(appStyle->colorScheme(), QPalette::Highlight);
    return ApplicationStyle::colorSchemeColor(ApplicationStyle::Misty, QPalette::Highlight);
}

bool TabBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const auto* hover = static_cast<QHoverEvent*>(event);
        // Movement within the same tab needs no repaint.
        if (m_hoveredRect.contains(hover->pos()))
            return true;
        const QRect old = m_hoveredRect;
        for (int i = 0; i < count(); ++i) {
            if (tabRect(i).contains(hover->pos())) {
                m_hoveredRect = tabRect(i);
                break;
            }
        }
        // An old position of (-1, -1) means the pointer has just entered, so there is no earlier
        // highlight to erase.
        if (hover->oldPos() != QPoint(-1, -1))
            update(old);
        update(m_hoveredRect);
        return true;
    }
    case QEvent::HoverLeave: {
        const QRect old = m_hoveredRect;
        m_hoveredRect = QRect();
        update(old);
        return true;
    }
    // A scheme change alters the line colour, so everything is repainted; the event still goes on
    // to the base class.
    default:
        if (event->type() == ColorSchemeEvent::EventType)
            update();
        return QTabBar::event(event);
    }
}

void TabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor line = lineColor();
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        const bool current = i == currentIndex();
        const int shift = current ? 0 : lowered;
        // The half pixels centre one-pixel lines on the pixel grid. A 60 by 40 tab at the origin
        // spans 0.5 to 39.5 vertically when current, 5.5 to 39.5 otherwise, so its bar is 3.9 or
        // 3.4 high.
        const QRectF r = QRectF(option.rect).adjusted(0.5, shift + 0.5, -0.5, -0.5);

        QColor barColor = Qt::transparent;
        // The current tab keeps its own colour even while hovered.
        if (current)
            barColor = currentBarColor;
        else if (m_hoveredRect == option.rect)
            barColor = line;
        const qreal barHeight = 0.1 * r.height();
        painter.setPen(barColor);
        painter.setBrush(barColor);
        painter.drawRect(QRectF(r.left(), r.bottom() - barHeight, r.width() - 0.5, barHeight));

        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(r.topLeft(), r.topRight());
        // Only even indexes draw a right edge. Taking the shift back off starts it at the full
        // tab's top, also for a lowered tab.
        if (i % 2 == 0)
            painter.drawLine(QPointF(r.right(), r.top() - shift), r.bottomRight());
        painter.drawLine(r.bottomLeft(), r.bottomRight());

        if (const qint64 unread = m_unreadCounts.value(i); unread > 0) {
            BadgePainter badge(option.iconSize.height(), Fonts::normal7());
            badge.setCount(quint64(unread));
            QRectF badgeRect(QPointF(), QSizeF(badge.size()));
            // Centring comes first for the vertical position; moveRight() then changes only the
            // horizontal one.
            badgeRect.moveCenter(r.center());
            badgeRect.moveRight(r.right() - badgeRightGap);
            const QPixmap pixmap = badge.pixmap(badge.size());
            painter.drawPixmap(badgeRect, pixmap, QRectF(pixmap.rect()));
        }

        if (!option.icon.isNull()) {
            const QPixmap icon =
                option.icon.pixmap(option.iconSize, current ? QIcon::Active : QIcon::Disabled, QIcon::Off);
            if (!icon.isNull()) {
                // The pixmap's size is in device pixels, so it is divided by the ratio to keep the
                // icon its logical size on dense screens.
                QRectF iconRect(QPointF(), QSizeF(icon.size()) / icon.devicePixelRatio());
                iconRect.moveCenter(r.center());
                painter.drawPixmap(iconRect, icon, QRectF(icon.rect()));
            }
        }
    }
}
