/*
 * Closes itself on a full left click, one whose press and release both reach the popup, and is
 * deleted by that close, so it must be created with new.
 */
#include "profile/avatarpopup.h"

#include "widgets/windowtranslucency.h"

#include <QMouseEvent>

AvatarPopup::AvatarPopup(QWidget* parent)
    : QLabel(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("AvatarPopup"));
    WindowTranslucency::apply(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void AvatarPopup::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    QLabel::mousePressEvent(event);
}

void AvatarPopup::mouseReleaseEvent(QMouseEvent* event)
{
    // A release alone does not count: the click that opened the popup may still be ending over it.
    if (event->button() == Qt::LeftButton && m_leftPressed) {
        m_leftPressed = false;
        close();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
