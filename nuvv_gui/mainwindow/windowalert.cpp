/*
 * Keeps one process-wide handler that takes the alerts, and falls back to QApplication::alert for
 * as long as that handler is empty.
 */
#include "mainwindow/windowalert.h"

#include <QApplication>

namespace WindowAlert {
namespace {

Handler& handler()
{
    static Handler current;
    return current;
}

} // namespace

void alert(QWidget* window, int milliseconds)
{
    if (handler())
        handler()(window, milliseconds);
    else
        QApplication::alert(window, milliseconds);
}

void setHandler(Handler replacement)
{
    handler() = std::move(replacement);
}

} // namespace WindowAlert
