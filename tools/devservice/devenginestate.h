#pragma once

#include <QString>

class DevDatabase;

// The engine's world in the service's database (table engine_state, one row): the state
// the engine simulation exports, restored at every start and stored again after each
// change.
namespace DevEngineState {

// Puts the engine on the state the database holds. A database without one (new, or from
// before the engine was kept) gets the state the engine makes of `worldFile`, which is
// then restored from what was stored, so that the first start runs as the later ones.
// A stored state that does not read stops with its first bad entry named in `error`,
// and nothing is written.
bool restore(DevDatabase& database, const QString& worldFile, QString* error);
// Stores the engine's state in one transaction; false with the reason in `error`.
bool save(DevDatabase& database, QString* error);
// From now on engine logins are checked against the accounts' salted hashes, and the
// state is stored after every event-loop turn that changed it.
void keep(DevDatabase& database);

} // namespace DevEngineState
