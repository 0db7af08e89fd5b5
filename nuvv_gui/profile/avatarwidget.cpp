/*
 * Paints an avatar, shades it with an overlay on hover and turns mouse presses into click signals.
 * event() keeps the hover state that paintEvent() reads, while the press handler sets the flag
 * that the release handler checks. overlayRect() and paintEvent() centre the overlay with the same
 * helper, which keeps the click area under the drawn picture.
 */
#include "profile/avatarwidget.h"
#include "util/logicalsize.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

QRectF centeredIn(const QSize& size, const QRectF& outer)
{
    QRectF rect{QPointF(), QSizeF(size)};
    rect.moveCenter(outer.center());
    return rect;
}

} // namespace

AvatarWidget::AvatarWidget(QWidget* parent)
    : QWidget(parent)
{
    // Makes Qt send the HoverEnter and HoverLeave events that event() relies on.
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(0, 0, 0, 0);
}

void AvatarWidget::setAvatar(const QPixmap& pixmap)
{
    m_avatar = pixmap;
    setFixedSize(Util::logicalSize(pixmap));
    update();
}

void AvatarWidget::setOverlayPixmap(const QPixmap& pixmap)
{
    // The same pixmap needs no repaint; cacheKey() tells this without comparing pixels.
    if (pixmap.cacheKey() == m_overlay.cacheKey())
        return;
    m_overlay = pixmap;
    update();
}

void AvatarWidget::setClickable(bool clickable)
{
    // Switching off takes the hand cursor away at once; switching on shows it from the next
    // HoverEnter.
    m_clickable = clickable;
    if (!clickable)
        unsetCursor();
}

void AvatarWidget::setCircleVisible(bool visible)
{
    if (visible == m_circleVisible)
        return;
    m_circleVisible = visible;
    update();
}

QRect AvatarWidget::overlayRect() const
{
    if (m_overlay.isNull())
        return QRect();
    return centeredIn(Util::logicalSize(m_overlay), contentsRect()).toRect();
}

bool AvatarWidget::event(QEvent* event)
{
    if (isEnabled()) {
        switch (event->type()) {
        case QEvent::HoverEnter:
            m_hovered = true;
            if (m_clickable)
                setCursor(Qt::PointingHandCursor);
            update();
            break;
        case QEvent::HoverLeave:
        case QEvent::FocusOut:
            m_hovered = false;
            m_pressed = false;
            unsetCursor();
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void AvatarWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressed = rect().contains(event->pos());
    QWidget::mousePressEvent(event);
}

void AvatarWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the widget before letting go cancels the click.
    const bool click = m_pressed && rect().contains(event->pos());
    m_pressed = false;
    if (click) {
        // The receiver of the first signal may delete the widget.
        const QPointer<AvatarWidget> self(this);
        if (!m_overlay.isNull() && overlayRect().contains(event->pos()))
            emit overlayClicked();
        if (self && m_clickable)
            emit clicked();
        if (!self)
            return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AvatarWidget::paintEvent(QPaintEvent*)
{
    if (m_avatar.isNull())
        return;
    QPixmap picture = m_avatar;
    if (m_hovered && !m_overlay.isNull()) {
        // Paints on a copy: m_avatar stays as it was, so repeated hovers do not darken it further.
        // SourceAtop keeps the avatar's transparency, so clear corners stay clear under the black
        // of alpha 120 (about 47 percent). The block ends this painter before the picture is
        // drawn.
        QPainter overlay(&picture);
        overlay.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        const QRectF area(QPointF(), QSizeF(Util::logicalSize(m_avatar)));
        overlay.fillRect(area, QColor(0, 0, 0, 120));
        overlay.drawPixmap(centeredIn(Util::logicalSize(m_overlay), area), m_overlay, QRectF(m_overlay.rect()));
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target = contentsRect();
    painter.drawPixmap(target, picture);
    if (m_circleVisible) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::transparent);
        painter.setPen(palette().color(backgroundRole()));
        // The half-pixel inset keeps the one-pixel pen inside: a target 100 wide gets a ring from
        // 0.5 to 99.5.
        painter.drawEllipse(QRectF(target).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
