#pragma once

#include <cstdint>

namespace nuvv {

// A version of a chat item as the rule below weighs it: whether it deletes the item for
// everyone, and when it was made by the service's clock, in milliseconds since the epoch
// (0 for the item as first sent).
struct ItemVersion
{
    bool removed = false;
    int64_t madeAt = 0;

    bool operator==(const ItemVersion& other) const { return removed == other.removed && madeAt == other.madeAt; }
    bool operator!=(const ItemVersion& other) const { return !(*this == other); }
};

// Whether `version` stands over `held`, the same on the service and on its clients: a
// deletion for everyone is final, whenever it was made, and any version that meets one
// changes nothing; between other versions the one made later stands, and on a tie the one
// that came last.
inline bool standsOver(const ItemVersion& version, const ItemVersion& held)
{
    if (held.removed)
        return false;
    return version.removed || version.madeAt >= held.madeAt;
}

} // namespace nuvv
