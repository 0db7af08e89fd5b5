// The main window's screen half: full screen around a call, the print-screen key and
// the developer shortcuts.
#include "mainwindow/mainwindow.h"

#include "mainwindow/callfullscreen.h"
#include "mainwindow/pages/conversationspage.h"
#include "mainwindow/zubbcast/adwebview.h"

#include "factory.h"
#include "storage/privatesessionevent.h"
#include "talk/talk.h"

#include "shell/application.h"
#include "shell/menubar.h"
#include "widgets/widgetutils.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QShortcut>
#include <QStackedLayout>
#include <QWindow>

void MainWindow::toggleFullScreen(bool fullscreen)
{
    if (fullscreen == m_fullScreen->isFullScreen())
        updateFullScreenLayout();
    else
        m_fullScreen->setFullScreen(fullscreen);
}

void MainWindow::updateFullScreenLayout()
{
    setUpdatesEnabled(false);
    m_conversationsPage->setFullScreenCall(m_fullScreen->updateChrome());
    setUpdatesEnabled(true);
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        updateFullScreenLayout();
        // Minimised, the window no longer shows its call: the pop-up does.
        updateCallsPopupWidget();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A page that needs more room never pushes the window past the screen's edge. Only a
    // window its pages grew (it stands at its minimum) is moved back; a size asked for is kept.
    const bool grownByItsPages = width() <= minimumWidth() || height() <= minimumHeight();
    if (isVisible() && windowState() == Qt::WindowNoState && grownByItsPages)
        WidgetUtils::keepOnScreen(this);
}

void MainWindow::fitMinimumToScreen()
{
    const QScreen* shown = screen();
    if (!shown || !layout())
        return;
    // A page that needs more than the screen has (the Call page at twice the scale) gets a
    // little less than it asks: the window, its title bar buttons too, stays on the screen.
    const QSize frame = frameGeometry().size() - size();
    const QSize room = shown->availableGeometry().size() - frame;
    const QSize needed = layout()->totalMinimumSize();
    const QSize least = needed.boundedTo(room);
    if (least.width() > 0 && least.height() > 0 && minimumSize() != least)
        setMinimumSize(least);
    // The layout has already grown the window to what the page asked for; a size the user
    // asked for, larger than the screen, is left as it is.
    const bool grownPastTheScreen = (width() > room.width() && width() <= needed.width())
        || (height() > room.height() && height() <= needed.height());
    if (isVisible() && windowState() == Qt::WindowNoState && grownPastTheScreen)
        WidgetUtils::keepOnScreen(this);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // A title bar above the screen could never be grabbed again; sideways the user may push
    // the window out as far as wanted.
    if (isVisible() && windowState() == Qt::WindowNoState && frameGeometry().top() < screen()->availableGeometry().top())
        WidgetUtils::keepOnScreen(this);
}

void MainWindow::screenshotDetected()
{
    talk::Talk* talk = Factory::instance() ? Factory::instance()->talk() : nullptr;
    if (!talk || currentPageWidget() != m_conversationsPage || !isActiveWindow())
        return;
    const QString jid = m_conversationsPage->currentConversation();
    if (!jid.isEmpty() && talk->privateSession(jid).isActive())
        talk->sendScreenshotNotification(jid);
}

void MainWindow::installDeveloperShortcuts()
{
    auto* logout = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    logout->setContext(Qt::WindowShortcut);
    if (Application* app = Application::instance())
        connect(logout, &QShortcut::activated, app, &Application::logout);

    const struct
    {
        Qt::Key key;
        void (MainWindow::*signal)();
    } chords[] = {
        {Qt::Key_R, &MainWindow::deadlockMe},
        {Qt::Key_Z, &MainWindow::freezeMe},
        {Qt::Key_W, &MainWindow::crashMe},
        {Qt::Key_U, &MainWindow::configureUpdates},
    };
    for (const auto& chord : chords) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | chord.key), this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, chord.signal);
    }
}
