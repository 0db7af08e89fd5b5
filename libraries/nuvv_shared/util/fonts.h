#pragma once

#include <QFont>

// The program's font presets: the desktop's message font family at fixed sizes. Each call
// builds a new font, so a change of the desktop font reaches fonts made afterwards.
namespace Fonts {

QFont system();
QFont normal7();
QFont normal8();
QFont bold8();
QFont normal9();
QFont bold9();
QFont normal10();
QFont bold10();
QFont normal11();
QFont bold11();
QFont normal12();
QFont italic12();
QFont bold13();
QFont normal14();
QFont bold14();
QFont bold15();
QFont normal17();
QFont normal22();
QFont bold22();
QFont normal28();
QFont normal30();

// Has fontconfig read its configuration and font caches on a thread of its own, so that
// the first text laid out finds them loaded. The toolkit's own first call takes the loaded
// configuration, or loads one itself if it comes first. The load reads the environment:
// nothing may change it until finishPreparation() returned.
void prepareInBackground();
// Waits for a load prepareInBackground() started; at once when none runs.
void finishPreparation();

} // namespace Fonts
