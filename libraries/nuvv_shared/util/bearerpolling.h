#pragma once

namespace Util {

// Keeps Qt's generic network bearer from polling the interfaces every ten seconds on a thread
// of its own and reporting to the GUI thread: nothing here asks the bearer whether the machine
// is online, and an idle program should sleep. Call before the first network access manager;
// a value the user set is kept.
void stopBearerPolling();

} // namespace Util
