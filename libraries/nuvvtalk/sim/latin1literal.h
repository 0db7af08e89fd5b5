#pragma once

#include <QLatin1String>

#include <cstddef>

namespace nuvv::sim {

// A Latin-1 literal whose length is known at compile time: QLatin1String's constructor
// from a pointer counts with strlen, which not every compiler folds into a constant.
constexpr QLatin1String operator""_L1(const char* text, std::size_t size)
{
    return QLatin1String(text, int(size));
}

} // namespace nuvv::sim
