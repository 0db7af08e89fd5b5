#include "desktop/screenshotkeyfilter.h"

#include <QKeyEvent>
#include <QWindow>

bool ScreenshotKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // One key event passes both the window and the widget; the window's copy counts.
    if (event->type() == QEvent::KeyRelease && qobject_cast<QWindow*>(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Print && !key->isAutoRepeat()) {
            emit screenshotDetected();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
