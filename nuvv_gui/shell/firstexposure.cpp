#include "shell/firstexposure.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Watches the native window; a child of it, so it goes with it.
class FirstExposureWatcher : public QObject
{
public:
    FirstExposureWatcher(QWindow* window, QObject* context, std::function<void()> action)
        : QObject(window)
        , m_window(window)
        , m_context(context)
        , m_action(std::move(action))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The widget draws its frame while the exposure is delivered; the action follows.
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->removeEventFilter(this);
            if (m_context)
                QTimer::singleShot(0, m_context, m_action);
            deleteLater();
        }
        return false;
    }

private:
    QWindow* m_window;
    QPointer<QObject> m_context;
    std::function<void()> m_action;
};

} // namespace

void whenFirstExposed(QWidget* window, QObject* context, std::function<void()> action)
{
    // A window object made early (a native widget's) is watched as it is: creating its native
    // window here would fix its surface before the window chose it when shown.
    if (!window->windowHandle())
        window->winId();
    new FirstExposureWatcher(window->windowHandle(), context, std::move(action));
}
