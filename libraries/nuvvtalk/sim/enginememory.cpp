/*
 * Allocates the engine's blocks with malloc, counts those still alive and can make chosen
 * allocations fail. failAllocations() sets two countdowns that NuvvTalk_Allocator uses up.
 */
#include "nuvv/exports.h"
#include "nuvv/sim.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<std::size_t> liveBlocks{0};
std::atomic<int> grantedAllocations{0};
std::atomic<int> failingAllocations{0};

// Takes one from a positive counter; false when it was already 0.
bool take(std::atomic<int>& counter)
{
    int value = counter.load();
    while (value > 0) {
        // A failed exchange reloads value, so the loop tests the fresh count and cannot take it
        // below 0.
        if (counter.compare_exchange_weak(value, value - 1))
            return true;
    }
    return false;
}

} // namespace

extern "C" void* NuvvTalk_Allocator(std::size_t size)
{
    // Granted allocations are used up before failing ones. After failAllocations(2, 3), three
    // calls succeed, two return null and later ones go to malloc again.
    if (!take(grantedAllocations) && take(failingAllocations))
        return nullptr;
    void* block = std::malloc(size);
    if (block)
        ++liveBlocks;
    return block;
}

extern "C" void NuvvTalk_Deleter(void* block, std::size_t)
{
    // Null was never counted, so it must not reach the decrement.
    if (!block)
        return;
    --liveBlocks;
    std::free(block);
}

namespace nuvv::sim {

std::size_t liveBlockCount()
{
    return liveBlocks.load();
}

void failAllocations(int count, int after)
{
    grantedAllocations.store(after > 0 ? after : 0);
    failingAllocations.store(count > 0 ? count : 0);
}

} // namespace nuvv::sim
