#pragma once

#include <cstddef>

#define NUVVTALK_EXPORT __attribute__((visibility("default")))

namespace nuvv {
class ITalk;
}

extern "C" {

// Creates the engine session. Returns non-zero and stores the session in *out on
// success; the caller releases it with ITalk::release().
NUVVTALK_EXPORT int CreateNuvvTalk(nuvv::ITalk** out);

// The engine's heap for the nodes both sides add to signal and receiver lists, so
// either side may free a node the other made. The allocator returns null when it
// has no memory; the deleter accepts null.
NUVVTALK_EXPORT void* NuvvTalk_Allocator(std::size_t size);
NUVVTALK_EXPORT void NuvvTalk_Deleter(void* block, std::size_t size);
}
