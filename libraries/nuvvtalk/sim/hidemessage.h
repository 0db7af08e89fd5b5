/*
 * An item with nothing beyond the fields Item keeps, so describeItem() is its whole description.
 */
#pragma once

#include "nuvv/ihidemessage.h"
#include "sim/item.h"

namespace nuvv::sim {

class HideMessage : public Item<IHideMessage>
{
public:
    QVariantMap describe() const override { return describeItem(); }
};

} // namespace nuvv::sim
