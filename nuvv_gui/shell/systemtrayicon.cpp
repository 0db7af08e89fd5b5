/*
 * Keeps one tray icon in step with the session state, the presence, the unread count and the tray
 * host. Each setter stores its value and, when it changed, calls updateIcon(), which works out
 * picture, menu entries and visibility afresh from the stored state. Pictures reach the icon
 * through setPicture(), both from updateIcon() and from each frame of the loading animation. Menu
 * actions and clicks are only passed on as signals.
 */
#include "shell/systemtrayicon.h"

#include "avatar/avatardescriptor.h"
#include "avatar/badgepainter.h"
#include "shell/presencemenu.h"
#include "util/linux/trayhost.h"
#include "widgets/threepointsloadinganimation.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <qpa/qplatformtheme.h>

#include <memory>

namespace {

// The tray's own picture size: 16 logical pixels at every pixel ratio.
constexpr int TrayPictureSize = 16;

// Takes a state in AvatarDescriptor's terms; a presence from the session goes through
// normalizedPresence() first.
QPixmap trayPicture(int presenceState)
{
    AvatarDescriptor descriptor;
    descriptor.presenceState = presenceState;
    descriptor.badgeSize = TrayPictureSize;
    return TrayPresenceIcon(descriptor);
}

// Whether the platform's own tray (notifier items on the session bus) has a host.
bool notifierHostAvailable()
{
    QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    // The icon made here only answers the question and is deleted on return. The platform may have
    // no theme, or a theme without a tray icon; both count as no host.
    const std::unique_ptr<QPlatformSystemTrayIcon> icon(theme ? theme->createPlatformSystemTrayIcon() : nullptr);
    return icon && icon->isSystemTrayAvailable();
}

void drawUnreadBadge(QPixmap* picture, qulonglong count)
{
    // The painter works in logical pixels on a picture with a pixel ratio, so the pixel sizes are
    // divided by it. A picture 32 pixels high at ratio 2 gives the badge int(32 / 2.5) = 12, and
    // its lower right corner lands at (16, 16), the picture's corner.
    const qreal ratio = picture->devicePixelRatio();
    BadgePainter badge(int(picture->height() / (ratio * 1.25)));
    badge.setMargins(QMargins(1, 1, 1, 1));
    badge.setCount(count);
    const QPointF bottomRight = QPointF(picture->width(), picture->height()) / ratio;
    QPainter painter(picture);
    painter.setRenderHint(QPainter::Antialiasing);
    badge.paint(&painter, bottomRight - QPointF(badge.size().width(), badge.size().height()));
}

} // namespace

SystemTrayIcon::SystemTrayIcon(QObject* parent)
    : QObject(parent)
    , m_trayIcon(new QSystemTrayIcon(this))
    , m_menu(new QMenu)
    , m_presenceMenu(new PresenceMenu)
    , m_presenceGroup(new QActionGroup(this))
    , m_animation(new ThreePointsLoadingAnimation(this))
    , m_trayHost(new TrayHost(this))
    , m_notifierHost(notifierHostAvailable())
{
    connect(m_trayHost, &TrayHost::presenceChanged, this, &SystemTrayIcon::updateIcon);
    connect(m_presenceMenu, &PresenceMenu::presenceTriggered, this, &SystemTrayIcon::presenceTriggered);
    // The group serves only to show and hide the presence submenu together with the separator
    // after it, hence not exclusive.
    m_presenceGroup->setExclusive(false);
    m_presenceGroup->addAction(m_menu->addMenu(m_presenceMenu));
    m_presenceGroup->addAction(m_menu->addSeparator());
    m_trayIcon->setContextMenu(m_menu);
    m_trayIcon->setToolTip(QCoreApplication::applicationName());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &SystemTrayIcon::activated);

    const QPixmap offline = trayPicture(AvatarDescriptor::Offline);
    // The animation takes a logical size: 32 pixels at ratio 2 become 16.
    m_animation->setOriginalSize((QSizeF(offline.size()) / offline.devicePixelRatio()).toSize());
    connect(m_animation, &ThreePointsLoadingAnimation::pixmapRotated, this, &SystemTrayIcon::setPicture);

    m_openAction = new QAction(tr("Open %1").arg(QCoreApplication::applicationName()), this);
    m_closeAction = new QAction(tr("Close"), this);
    m_signOutAction = new QAction(tr("Sign Out"), this);
    m_quitAction = new QAction(tr("Quit"), this);
    connect(m_openAction, &QAction::triggered, this, &SystemTrayIcon::openApplication);
    connect(m_closeAction, &QAction::triggered, this, &SystemTrayIcon::closeApplication);
    connect(m_signOutAction, &QAction::triggered, this, &SystemTrayIcon::signOut);
    connect(m_quitAction, &QAction::triggered, this, &SystemTrayIcon::quit);
    m_menu->addAction(m_openAction);
    m_menu->addAction(m_closeAction);
    m_menu->addAction(m_signOutAction);
    m_menu->addSeparator();
    m_menu->addAction(m_quitAction);

    // Comes last because updateIcon() uses the sign-out action, the animation and the presence
    // menu.
    updateIcon();
}

SystemTrayIcon::~SystemTrayIcon()
{
    // Neither menu has a parent, as this object is no widget, and addMenu() does not take over the
    // submenu. Both must be deleted here.
    delete m_presenceMenu;
    delete m_menu;
}

bool SystemTrayIcon::isAnimating() const
{
    return m_animation->isRunning();
}

void SystemTrayIcon::hide()
{
    // The flag makes later updateIcon() calls keep the icon hidden. As the icon is already
    // invisible by then, they do not emit trayLost for a deliberate hide.
    m_hidden = true;
    m_trayIcon->setVisible(false);
}

bool SystemTrayIcon::trayAvailable() const
{
    return m_notifierHost || m_trayHost->isPresent();
}

void SystemTrayIcon::setPresence(nuvv::STATUS_SHOW_TYPE presence)
{
    if (presence == m_presence)
        return;
    // Kept in every session state, so a presence set while connecting shows as soon as the session
    // is signed in.
    m_presence = presence;
    updateIcon();
}

void SystemTrayIcon::setSessionState(SessionManager::SessionState state)
{
    if (state == m_sessionState)
        return;
    m_sessionState = state;
    updateIcon();
}

void SystemTrayIcon::setUnreadCount(qulonglong unreadCount)
{
    if (unreadCount == m_unreadCount)
        return;
    m_unreadCount = unreadCount;
    updateIcon();
}

QPixmap SystemTrayIcon::presencePicture(nuvv::STATUS_SHOW_TYPE presence, qulonglong unreadCount)
{
    QPixmap picture = trayPicture(AvatarDescriptor::normalizedPresence(presence));
    if (unreadCount != 0)
        drawUnreadBadge(&picture, unreadCount);
    return picture;
}

void SystemTrayIcon::updateIcon()
{
    QPixmap picture = trayPicture(AvatarDescriptor::Offline);
    switch (m_sessionState) {
    case SessionManager::CheckingReachability:
    case SessionManager::ReconnectingToJabber:
    case SessionManager::LoggingIn:
        // Moving from one connecting state to the next, say CheckingReachability to LoggingIn,
        // must not start the running animation over.
        if (!m_animation->isRunning())
            m_animation->startRotation();
        picture = m_animation->pixmap();
        break;
    case SessionManager::LoggedIn:
    case SessionManager::Connected:
        m_animation->stopRotation();
        m_presenceMenu->setCurrentPresence(m_presence);
        picture = presencePicture(m_presence, m_unreadCount);
        break;
    default:
        // Also a state this build does not know: the offline picture, nothing moving.
        m_animation->stopRotation();
        break;
    }
    // Narrower than the picture above: LoggedIn already shows the presence and the badge, but the
    // presence menu and sign-out wait for Connected.
    const bool connected = m_sessionState == SessionManager::Connected;
    m_presenceGroup->setVisible(connected);
    m_signOutAction->setVisible(connected);
    m_presenceMenu->setCurrentPresence(m_presence);
    setPicture(picture);
    // Without a tray (no notifier host, a platform other than X11) Qt's fallback icon
    // would only warn about signals its platform lacks; a window closed to a tray that is
    // gone would be left where nothing brings it back (Application::notify).
    const bool shown = !m_hidden && trayAvailable();
    // Must be read before setVisible() changes the answer. The signal follows the hiding, so its
    // receivers find the icon already gone, and an icon that was not showing is never reported as
    // lost.
    const bool lost = m_trayIcon->isVisible() && !shown;
    m_trayIcon->setVisible(shown);
    if (lost)
        emit trayLost();
}

void SystemTrayIcon::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    m_trayIcon->setIcon(QIcon(picture));
}
