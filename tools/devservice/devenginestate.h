#pragma once

#include <QString>

class DevDatabase;

// The engine's world in the service's database, by parts (tables engine_parts,
// engine_entries, engine_waiting, engine_lists, engine_list_items, engine_conversations,
// engine_chats, engine_items): restored at every start, each change stored as the rows it touches
// before the engine tells a session about it.
namespace DevEngineState {

// Puts the engine on the state the database holds. A whole state in engine_state (from
// before the parts) is taken over into the parts. A database without one (new, or from
// before the engine was kept) gets the state the engine makes of `worldFile`, which is
// then restored from what was stored, so that the first start runs as the later ones.
// A stored state that does not read stops with its first bad entry named in `error`,
// and nothing is written.
bool restore(DevDatabase& database, const QString& worldFile, QString* error);
// Stores the engine's changes since the last call in one transaction (everything after a
// failed one); false with the reason in `error`.
bool save(DevDatabase& database, QString* error);
// From now on engine logins are checked against the accounts' salted hashes, and the
// changes are stored before a message leaves the engine, and after each turn; while they
// cannot be stored, the engine drops the sessions it would tell of them.
void keep(DevDatabase& database);

} // namespace DevEngineState
