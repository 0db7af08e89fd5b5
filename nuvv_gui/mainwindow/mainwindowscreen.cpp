// The main window's screen half: full screen around a call, the print-screen key and
// the developer shortcuts.
#include "mainwindow/mainwindow.h"

#include "mainwindow/pages/conversationspage.h"
#include "mainwindow/zubbcast/adwebview.h"

#include "factory.h"
#include "storage/privatesessionevent.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"

#include "shell/application.h"
#include "shell/menubar.h"
#include "widgets/widgetutils.h"

#include <QEvent>
#include <QScreen>
#include <QShortcut>
#include <QStackedLayout>
#include <QWindow>

bool MainWindow::isPlatformFullScreen() const
{
    const QWindow* handle = windowHandle();
    return handle ? handle->windowState() == Qt::WindowFullScreen : isFullScreen();
}

void MainWindow::toggleFullScreen(bool fullscreen)
{
    if (fullscreen == isPlatformFullScreen()) {
        updateFullScreenLayout();
        return;
    }
    if (fullscreen)
        m_maximizedBeforeFullScreen = isMaximized();
    // The window needs its native handle before its state changes; the border function
    // of full-screen windows exists on no X11 platform, so none is called.
    winId();
    if (fullscreen)
        showFullScreen();
    else if (m_maximizedBeforeFullScreen)
        showMaximized();
    else
        showNormal();
}

void MainWindow::updateFullScreenLayout()
{
    talk::MediaEngine* media = Factory::instance() ? Factory::instance()->mediaEngine() : nullptr;
    const bool callInFront = isPlatformFullScreen() && currentPageWidget() == m_conversationsPage
        && isActiveWindow() && media && media->hasCall(m_conversationsPage->currentConversation());
    setUpdatesEnabled(false);
    for (QWidget* part : {static_cast<QWidget*>(m_adWebView), m_leftColumn, m_contentLine, m_adLine,
                          static_cast<QWidget*>(m_menuBar)})
        part->setVisible(!callInFront);
    m_conversationsPage->setFullScreenCall(callInFront);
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
