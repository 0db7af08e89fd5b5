#pragma once

#include "nuvv/icontactinfo.h"

namespace nuvv {

// A contact the user follows up; read and filled like contact information.
class IFollowup : public IContactInfo
{
};

} // namespace nuvv
