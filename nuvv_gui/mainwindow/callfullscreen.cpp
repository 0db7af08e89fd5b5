/*
 * Switches a window in and out of full screen and hides the widgets around a call while it is in
 * front. The two are separate: setFullScreen does not touch the chrome, so updateChrome has to be
 * called when the window state, activation or call changes.
 */
#include "mainwindow/callfullscreen.h"

#include <QWindow>

CallFullScreen::CallFullScreen(QWidget* window, const QList<QWidget*>& chrome, std::function<bool()> callShown,
                               QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_callShown(std::move(callShown))
{
    for (QWidget* part : chrome)
        m_chrome << part;
}

bool CallFullScreen::isFullScreen() const
{
    if (!m_window)
        return false;
    const QWindow* handle = m_window->windowHandle();
    return handle ? handle->windowState() == Qt::WindowFullScreen : m_window->isFullScreen();
}

void CallFullScreen::setFullScreen(bool fullScreen)
{
    if (!m_window || fullScreen == isFullScreen())
        return;
    // Read before the switch, since showFullScreen clears the maximised state.
    if (fullScreen)
        m_maximizedBefore = m_window->isMaximized();
    // The window needs its native handle before its state changes; the border function
    // of full-screen windows exists on no X11 platform, so none is called.
    m_window->winId();
    if (fullScreen)
        m_window->showFullScreen();
    else if (m_maximizedBefore)
        m_window->showMaximized();
    else
        m_window->showNormal();
}

bool CallFullScreen::updateChrome()
{
    const bool callInFront =
        m_window && isFullScreen() && m_window->isActiveWindow() && m_callShown && m_callShown();
    // Parts destroyed in the meantime have become null in their QPointer and are skipped.
    for (const QPointer<QWidget>& part : qAsConst(m_chrome)) {
        if (part)
            part->setVisible(!callInFront);
    }
    return callInFront;
}
