#pragma once

// Control of the simulated service's privacy lists, beyond what sessions can do.

#include "nuvv/exports.h"

#include <QString>

namespace nuvv::sim {

// Puts an item with any action into an account's privacy list as the service keeps
// it, replacing the contact's item. A session's ITalk::updatePrivacyItems still drops
// an allowed item (action 1); this keeps it, as a service that lists allowed contacts
// would. The list moves to its next version and every session signed in to the account
// receives it whole. Returns that version.
NUVVTALK_EXPORT quint64 putPrivacyItem(const QString& jid, const QString& contact, int action);

} // namespace nuvv::sim
