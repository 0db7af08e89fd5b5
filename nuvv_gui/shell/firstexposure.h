#pragma once

#include <functional>

class QObject;
class QWidget;

// Runs `action` once the shown top-level `window` is first on screen and its first frame
// drawn, in a later turn of the event loop; not at all when `context` or the window goes
// first. Work the window does not need waits there instead of delaying its first frame.
void whenFirstExposed(QWidget* window, QObject* context, std::function<void()> action);
