#pragma once

#include <functional>

class QWidget;

// Asks the desktop to draw the user's attention to a window for a while (the urgency
// hint on X11). Tests put a recorder in its place.
namespace WindowAlert {

using Handler = std::function<void(QWidget* window, int milliseconds)>;

void alert(QWidget* window, int milliseconds);
// An empty handler puts QApplication::alert back.
void setHandler(Handler handler);

} // namespace WindowAlert
