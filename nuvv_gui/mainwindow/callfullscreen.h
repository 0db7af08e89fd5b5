#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Full screen for a call in a window. Leaving it brings back the window as it was, maximised
// or normal; while the window is active and full screen with a call shown, its chrome (the
// columns, bars and lines around the page) makes way.
class CallFullScreen : public QObject
{
    Q_OBJECT

public:
    // `callShown` tells whether the window shows a chat whose conversation has a call.
    CallFullScreen(QWidget* window, const QList<QWidget*>& chrome, std::function<bool()> callShown,
                   QObject* parent = nullptr);

    // The window's state as the window system has it.
    bool isFullScreen() const;
    void setFullScreen(bool fullScreen);
    // Shows or hides the chrome; true when the call is in front and the chrome hidden.
    bool updateChrome();

private:
    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_chrome;
    std::function<bool()> m_callShown;
    bool m_maximizedBefore = false;
};
