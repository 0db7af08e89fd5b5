#pragma once

#include "nuvv/types.h"
#include "sessionmanager.h"

#include <QObject>
#include <QSystemTrayIcon>

class PresenceMenu;
class ThreePointsLoadingAnimation;
class TrayHost;
class QAction;
class QActionGroup;
class QMenu;

// The program's icon in the desktop's tray: three moving dots while connecting, the own
// presence with the unread count while signed in, the offline picture otherwise. Its
// menu entries and clicks become signals for the application object. The icon shows while
// the desktop has a tray, and follows its tray host's coming and going.
class SystemTrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit SystemTrayIcon(QObject* parent = nullptr);
    ~SystemTrayIcon() override;

    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* contextMenu() const { return m_menu; }
    PresenceMenu* presenceMenu() const { return m_presenceMenu; }
    QAction* openAction() const { return m_openAction; }
    QAction* closeAction() const { return m_closeAction; }
    QAction* signOutAction() const { return m_signOutAction; }
    QAction* quitAction() const { return m_quitAction; }
    bool isAnimating() const;
    // The picture last given to the tray icon.
    QPixmap picture() const { return m_picture; }
    // The signed-in picture: the presence, and the unread count in a badge when not 0.
    static QPixmap presencePicture(nuvv::STATUS_SHOW_TYPE presence, qulonglong unreadCount);
    // The number in the badge: unread conversations and unseen birthdays.
    qulonglong unreadCount() const { return m_unreadCount; }

signals:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void openApplication();
    void closeApplication();
    void signOut();
    void quit();
    void presenceTriggered(nuvv::STATUS_SHOW_TYPE presence);
    // The icon went with the desktop's tray: what was hidden to it has nothing left to bring it back.
    void trayLost();

public slots:
    // For good: a tray host that comes later does not bring it back.
    void hide();
    void setPresence(nuvv::STATUS_SHOW_TYPE presence);
    void setSessionState(SessionManager::SessionState state);
    void setUnreadCount(qulonglong unreadCount);
    void updateIcon();

private:
    void setPicture(const QPixmap& picture);
    // Whether the desktop has a tray now: an X11 tray host, or a host of the notifier items
    // of the session bus.
    bool trayAvailable() const;

    QSystemTrayIcon* m_trayIcon;
    QMenu* m_menu;
    PresenceMenu* m_presenceMenu;
    QActionGroup* m_presenceGroup;
    QAction* m_openAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_signOutAction = nullptr;
    QAction* m_quitAction = nullptr;
    ThreePointsLoadingAnimation* m_animation;
    TrayHost* m_trayHost;
    // Known at the start: Qt keeps its first answer.
    bool m_notifierHost;
    bool m_hidden = false;
    QPixmap m_picture;
    nuvv::STATUS_SHOW_TYPE m_presence = nuvv::STATUS_SHOW_TYPE(1);
    SessionManager::SessionState m_sessionState = SessionManager::SessionState(0);
    qulonglong m_unreadCount = 0;
};
