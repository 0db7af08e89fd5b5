/*
 * Gives the abstract presence store its out-of-line constructor and destructor.
 */
#include "talk/presencestore.h"

namespace talk {

PresenceStore::PresenceStore(QObject* parent)
    : QObject(parent)
{
}

PresenceStore::~PresenceStore() = default;

} // namespace talk
