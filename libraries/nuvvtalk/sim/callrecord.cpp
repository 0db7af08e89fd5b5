/*
 * Keeps calls in order while one switch, shared by all records, is on; switching off keeps earlier
 * entries.
 */
#include "sim/callrecord.h"

#include <atomic>

namespace nuvv::sim {

namespace {

std::atomic_bool recording{false};

} // namespace

void CallRecord::add(const char* operation, const QVariantList& arguments)
{
    if (recording)
        m_calls.append({QString::fromLatin1(operation), arguments});
}

void CallRecord::setRecording(bool on)
{
    recording = on;
}

} // namespace nuvv::sim
